// Helpers shared by the export tests: a temporary folder, the asymmetric "F"
// picture, a GIF block walker and a second decoder (giflib) for what the
// encoder writes.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "export/byte_sink.h"

namespace zv::test {

// A sink that takes a fixed number of bytes and then refuses.
class ShortSink final : public ByteSink {
  public:
    // `room` is the number of bytes accepted over the sink's whole life, not per call.
    explicit ShortSink(std::size_t room) : m_room(room) {}
    // A write is taken whole or refused whole. A refusal leaves the room as it was, so with room
    // 10, writes of 6, 5 and 4 bytes give true, false and true. The bytes themselves are dropped.
    bool Write(const void*, std::size_t size) override {
        if (size > m_room) return false;
        m_room -= size;
        return true;
    }

  private:
    std::size_t m_room;
};

// Each object owns a folder of its own, so tests running side by side don't meet in one. The
// folder goes with the object, along with whatever was put in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zv-export-XXXXXX").string();
        // mkdtemp replaces the six X's in the buffer it is given, which is why the path is built
        // in a string that can be changed. ASSERT_* can't be used in a constructor because it
        // returns a value-less `return` from a function, so the failure is only recorded.
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        m_path = pattern;
    }
    ~TempDir() {
        // With an error code remove_all reports failure instead of throwing; an exception leaving
        // a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // Only joins the path. The file need not exist, and tests use this for missing files too.
    std::string File(const std::string& name) const { return (m_path / name).string(); }

  private:
    std::filesystem::path m_path;
};

// Pixels are 0xAARRGGBB with full alpha, the order in which the tests take them apart again.
inline constexpr std::uint32_t kRed = 0xFFFF0000u;
inline constexpr std::uint32_t kBlue = 0xFF0000FFu;

// A red "F" on blue, 5 wide (odd: rows need padding) and 7 high. Mirrored,
// flipped or channel-swapped, it no longer looks the same.
inline std::vector<std::uint32_t> MakeFImage(int& width, int& height) {
    // The letter covers columns 1 to 3 of rows 1 to 5: 8 red pixels against 27 blue ones. Tests of
    // the palette order rely on blue being the more frequent.
    static const char* const rows[] = {
        ".....", ".###.", ".#...", ".##..", ".#...", ".#...", ".....",
    };
    // Must agree with `rows`, since the loop below reads `width` characters of each row. At 24
    // bits a row takes 15 bytes, padded to 16 in a BMP.
    width = 5;
    height = 7;
    std::vector<std::uint32_t> pixels;
    for (const char* row : rows)
        for (int x = 0; x < width; ++x) pixels.push_back(row[x] == '#' ? kRed : kBlue);
    return pixels;
}

// The blocks of a GIF file, as its grammar lays them out.
struct GifImageBlocks {
    // `flags` is the descriptor's packed byte; 0 means no colour table of its own and no
    // interlacing.
    int left = 0, top = 0, width = 0, height = 0, flags = 0;
    int minCodeSize = 0;
    // The length byte of each sub-block in file order, without the closing 0.
    std::vector<int> subBlockSizes;
    std::vector<std::uint8_t> data;  // the sub-blocks' bytes joined
};
struct GifBlocks {
    // Set only when the trailer is the file's last byte. Otherwise `error` says why, and the other
    // fields hold what was read up to that point.
    bool ok = false;
    std::string error;
    std::vector<std::uint8_t> screen;  // the 7 bytes after "GIF89a"
    std::vector<std::uint8_t> colourTable;
    std::vector<GifImageBlocks> images;
    // Extensions in file order: label and the joined sub-block data.
    std::vector<std::pair<int, std::vector<std::uint8_t>>> extensions;
    // Runs parallel to `extensions`: entry i holds the sub-block lengths of extension i.
    std::vector<std::vector<int>> extensionSubBlockSizes;
    int extensionsBeforeFirstImage = 0;
};

// Reads the header and the global table, then takes one block per turn by its introducer byte
// until the trailer. It checks structure only; the LZW data is collected but not decoded.
inline GifBlocks WalkGif(const std::vector<std::uint8_t>& file) {
    GifBlocks out;
    std::size_t at = 0;
    // Asked before bytes are read, so that `at` never passes the end of the file.
    auto need = [&](std::size_t n) { return at + n <= file.size(); };
    // Little-endian, low byte first: 0x80 0x00 gives 128. The caller has already checked that both
    // bytes are there.
    auto word = [&](std::size_t p) { return file[p] | (file[p + 1] << 8); };
    // Collects length-prefixed pieces up to a 0 length. The bytes 3 a b c 0 give the data abc and
    // the sizes {3}; a file that ends before the 0 gives false.
    auto subBlocks = [&](std::vector<std::uint8_t>& data, std::vector<int>& sizes) {
        while (need(1)) {
            const int size = file[at++];
            if (size == 0) return true;
            if (!need(static_cast<std::size_t>(size))) return false;
            sizes.push_back(size);
            data.insert(data.end(), file.begin() + static_cast<long>(at),
                        file.begin() + static_cast<long>(at + size));
            at += static_cast<std::size_t>(size);
        }
        return false;
    };
    // 13 bytes are the signature and the screen descriptor. The comma stores the text first and
    // then returns `out`, whose `ok` is still false.
    if (!need(13) || std::memcmp(file.data(), "GIF89a", 6) != 0) return out.error = "no GIF89a header", out;
    out.screen.assign(file.begin() + 6, file.begin() + 13);
    at = 13;
    if (file[10] & 0x80) {
        // The low three bits n stand for 2^(n+1) entries of 3 bytes: n = 7 gives 3 << 8 = 768.
        const std::size_t tableSize = 3u << ((file[10] & 7) + 1);
        if (!need(tableSize)) return out.error = "short colour table", out;
        out.colourTable.assign(file.begin() + 13, file.begin() + 13 + static_cast<long>(tableSize));
        at += tableSize;
    }
    while (need(1)) {
        const int introducer = file[at++];
        if (introducer == 0x3B) {
            // `at` is already past the trailer here, so equality means that nothing follows it.
            out.ok = at == file.size();
            if (!out.ok) out.error = "bytes after the trailer";
            return out;
        }
        if (introducer == 0x21 && need(1)) {
            const int label = file[at++];
            std::vector<std::uint8_t> data;
            std::vector<int> sizes;
            if (!subBlocks(data, sizes)) return out.error = "broken extension", out;
            out.extensions.emplace_back(label, data);
            out.extensionSubBlockSizes.push_back(sizes);
            if (out.images.empty()) ++out.extensionsBeforeFirstImage;
        } else if (introducer == 0x2C && need(10)) {
            // Ten bytes: nine of the descriptor and the minimum code size. The latter is taken
            // straight after the flags, so an image is expected to have no colour table of its
            // own.
            GifImageBlocks image;
            image.left = word(at);
            image.top = word(at + 2);
            image.width = word(at + 4);
            image.height = word(at + 6);
            image.flags = file[at + 8];
            image.minCodeSize = file[at + 9];
            at += 10;
            if (!subBlocks(image.data, image.subBlockSizes)) return out.error = "broken image data", out;
            out.images.push_back(std::move(image));
        } else {
            return out.error = "unknown block", out;
        }
    }
    out.error = "no trailer";
    return out;
}

// A whole GIF decoded by giflib: the global table and each image's pixels as
// 0xRRGGBB.
struct DecodedGif {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<std::uint32_t> colourTable;
    struct Image {
        int width = 0, height = 0;
        // Palette indices as decoded, one per pixel, row by row; `colours` holds the same pixels
        // looked up in the global table.
        std::vector<std::uint8_t> indices;
        std::vector<std::uint32_t> colours;
    };
    std::vector<Image> images;
};

inline DecodedGif DecodeWithGiflib(const std::vector<std::uint8_t>& file) {
    struct Reader {
        const std::vector<std::uint8_t>* file;
        std::size_t at;
    } reader{&file, 0};
    // giflib takes a plain function pointer, so the lambda captures nothing and finds its position
    // through UserData. Near the end it returns fewer bytes than asked for, which giflib sees as a
    // failed read.
    auto read = [](GifFileType* gif, GifByteType* buffer, int size) -> int {
        auto* r = static_cast<Reader*>(gif->UserData);
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), r->file->size() - r->at);
        std::memcpy(buffer, r->file->data() + r->at, n);
        r->at += n;
        return static_cast<int>(n);
    };
    DecodedGif out;
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, read, &error);
    if (!gif) return out;
    // DGifSlurp decodes every image at once. A file without a global table leaves `ok` false, as
    // the colours below are looked up there.
    if (DGifSlurp(gif) == GIF_OK && gif->SColorMap) {
        out.ok = true;
        out.width = gif->SWidth;
        out.height = gif->SHeight;
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            out.colourTable.push_back((c.Red << 16) | (c.Green << 8) | c.Blue);
        }
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& saved = gif->SavedImages[i];
            DecodedGif::Image image;
            image.width = saved.ImageDesc.Width;
            image.height = saved.ImageDesc.Height;
            image.indices.assign(saved.RasterBits, saved.RasterBits + image.width * image.height);
            for (std::uint8_t index : image.indices) image.colours.push_back(out.colourTable[index]);
            out.images.push_back(std::move(image));
        }
    }
    // Closing frees the saved images, so everything needed has been copied into `out` by now.
    DGifCloseFile(gif, &error);
    return out;
}

// A valid 24-bit BMP of the "F" picture and damaged files cut from it, each
// of which a reader must refuse.
struct BmpCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// Overwrites four bytes, low byte first: 16385 (0x4001) becomes 01 40 00 00. The vector is not
// enlarged, so `at` + 3 must lie inside it.
inline void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::vector<BmpCase> DamagedBmpFiles(const std::vector<std::uint8_t>& valid) {
    // Each case starts from a fresh copy of the valid file, so it carries one fault and a refusal
    // can't come from another.
    auto with = [&](auto change) {
        std::vector<std::uint8_t> b = valid;
        change(b);
        return b;
    };
    // The offsets are those of the BMP headers: 10 pixel offset, 14 header size, 18 width, 22
    // height, 28 bits per pixel, 30 compression. The headers take 54 bytes, hence the cut at 53.
    // 0xFFFFFFFB is -5 and 0xFFFFFFF9 is -7, the picture's own size negated; height 8 asks for one
    // row more than the 7 present.
    return {
        {"empty file", {}},
        {"header cut short", std::vector<std::uint8_t>(valid.begin(), valid.begin() + 53)},
        {"last pixel row cut short", std::vector<std::uint8_t>(valid.begin(), valid.end() - 1)},
        {"no BM signature", with([](auto& b) { b[0] = 'P'; })},
        {"32 bits per pixel", with([](auto& b) { b[28] = 32; })},
        {"8 bits per pixel", with([](auto& b) { b[28] = 8; })},
        {"run-length compressed", with([](auto& b) { Put32(b, 30, 1); })},
        {"bit fields", with([](auto& b) { Put32(b, 30, 3); })},
        {"width 0", with([](auto& b) { Put32(b, 18, 0); })},
        {"negative width", with([](auto& b) { Put32(b, 18, 0xFFFFFFFBu); })},
        {"top-down rows (negative height)", with([](auto& b) { Put32(b, 22, 0xFFFFFFF9u); })},
        {"width 16385", with([](auto& b) { Put32(b, 18, 16385); })},
        {"huge height", with([](auto& b) { Put32(b, 22, 0x7FFFFFFF); })},
        {"height larger than the file holds", with([](auto& b) { Put32(b, 22, 8); })},
        {"pixel offset past the end", with([](auto& b) { Put32(b, 10, 0xFFFFFFF0u); })},
        {"pixel offset inside the headers", with([](auto& b) { Put32(b, 10, 20); })},
        {"information header of 12 bytes", with([](auto& b) { Put32(b, 14, 12); })},
    };
}

}  // namespace zv::test
