#include "cli/picture_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "export/bmp_file.h"

namespace zv::cli {

// stb_image_write.cpp
bool EncodePng(const std::uint8_t* rgb, int width, int height, std::vector<std::uint8_t>& out);

namespace {

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int writeErrno = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        writeErrno = errno;
    }
    if (!ok) {
        if (error) *error = path + ": " + std::strerror(writeErrno);
        std::remove(path.c_str());
    }
    return ok;
}

}  // namespace

bool IsPngName(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".png";
}

bool WritePicture(const std::string& path, const std::uint32_t* framebuffer, int width, int height,
                  std::string* error) {
    if (!IsPngName(path)) {
        if (SaveBmpFile(path, framebuffer, width, height)) return true;
        if (error) *error = path + ": the bitmap could not be written";
        return false;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t p = framebuffer[i];
        rgb[3 * i] = static_cast<std::uint8_t>(p >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(p >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(p);
    }
    std::vector<std::uint8_t> png;
    if (!EncodePng(rgb.data(), width, height, png)) {
        if (error) *error = path + ": the PNG could not be encoded";
        return false;
    }
    return WriteWholeFile(path, png, error);
}

}  // namespace zv::cli
