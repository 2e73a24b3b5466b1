/*
 * Writes a framebuffer as a PNG or a BMP, choosing by the file name alone. The PNG is encoded
 * completely in memory before any file is touched, so a failed encode leaves an existing picture
 * as it was.
 */
#include "cli/picture_file.h"

#include <vector>

#include "common/atomic_file.h"
#include "export/bmp_file.h"
#include "export/byte_sink.h"

namespace zv::cli {

// stb_image_write.cpp
bool EncodePng(const std::uint8_t* rgb, int width, int height, std::vector<std::uint8_t>& out);

bool IsPngName(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".png";
}

bool WritePicture(const std::string& path, const std::uint32_t* framebuffer, int width, int height,
                  std::string* error) {
    if (!IsPngName(path)) {
        FileSink sink;
        // Closing can fail as well, so success is reported only after Close. The sink's own error
        // is preferred to the general text.
        const bool written = sink.Open(path) && WriteBmp(sink, framebuffer, width, height);
        if (written && sink.Close()) return true;
        if (error) *error = sink.Error().empty() ? path + ": the bitmap could not be written" : sink.Error();
        return false;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgb(pixels * 3);
    // Drops the alpha byte and puts red first, as the encoder expects: 0xFF102030 becomes the
    // bytes 10, 20, 30.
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
    return WriteFileAtomically(path, png, error);
}

}  // namespace zv::cli
