// The 24-bit BMP file of Save Bitmap and of the GIF frames ("tmp.bmp").
//
// Layout, little-endian: a 14-byte file header, a 40-byte information header,
// then the pixel rows from the bottom of the picture up. A row holds w pixels
// of blue, green, red bytes, zero-padded to BmpRowSize(w) = 3 * w rounded up
// to a multiple of 4. The writer takes a framebuffer as the engine's device
// holds it: w * h pixels 0xAARRGGBB, top row first, no stride; alpha is
// dropped.
//
// The reader takes back the files the writer makes and any other 24-bit
// uncompressed bottom-up BMP whose pixel block lies inside the file; anything
// else is refused with a reason, never read past its end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/byte_sink.h"

namespace zv {

static_assert(std::endian::native == std::endian::little,
              "the BMP headers are copied to and from the file as they lie in memory");

#pragma pack(push, 1)
struct BmpFileHeader {
    std::uint16_t bfType;  // "BM"
    std::uint32_t bfSize;  // the size of the whole file
    std::uint16_t bfReserved1;
    std::uint16_t bfReserved2;
    std::uint32_t bfOffBits;  // where the pixel rows start
};

struct BmpInfoHeader {
    std::uint32_t biSize;  // 40
    std::int32_t biWidth;
    std::int32_t biHeight;  // positive: rows stored bottom-up
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;  // 0: uncompressed (BI_RGB)
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
#pragma pack(pop)

static_assert(sizeof(BmpFileHeader) == 14);
static_assert(sizeof(BmpInfoHeader) == 40);

inline constexpr std::uint16_t kBmpType = 0x4D42;  // "BM" read as a little-endian word
inline constexpr std::uint32_t kBmpHeadersSize = sizeof(BmpFileHeader) + sizeof(BmpInfoHeader);
// The largest width and height the reader accepts.
inline constexpr int kBmpMaxSide = 16384;

// Bytes per stored row of a 24-bit picture w pixels wide.
constexpr std::size_t BmpRowSize(int width) {
    return ((static_cast<std::size_t>(width) * 24 + 31) / 32) * 4;
}

// The headers the writer stores for a w by h picture.
BmpFileHeader MakeBmpFileHeader(int width, int height);
BmpInfoHeader MakeBmpInfoHeader(int width, int height);

// One picture as a 24-bit BMP stores it: the pixel block holds `height` rows of
// BmpRowSize(width) bytes, bottom row first, blue-green-red, padding zeroed.
struct BmpFrame {
    int width = 0;
    int height = 0;
    BmpInfoHeader header{};
    std::vector<std::uint8_t> pixels;

    std::size_t RowSize() const { return BmpRowSize(width); }
};

// Converts a framebuffer (see above) into the stored form. width and height
// must be positive.
BmpFrame MakeBmpFrame(const std::uint32_t* framebuffer, int width, int height);

// Writes the whole file for a framebuffer; false when the sink refused bytes
// or the size is not positive.
bool WriteBmp(ByteSink& sink, const std::uint32_t* framebuffer, int width, int height);
// The same into a file, created or truncated; false when it cannot be
// created or written.
bool SaveBmpFile(const std::string& path, const std::uint32_t* framebuffer, int width, int height);

// Reads a 24-bit uncompressed bottom-up BMP. On failure returns false and, when
// reason is given, says what was wrong.
bool ReadBmpFrame(const std::string& path, BmpFrame& frame, std::string* reason = nullptr);
// The same from an open file, read with pread (its offset is left as it was);
// pixelsAt receives where the pixel block starts in the file. The block goes
// into frame.pixels' own storage when that is the right size already; on
// failure frame.pixels may have been written to.
bool ReadBmpFrame(int fd, BmpFrame& frame, std::uint64_t& pixelsAt, std::string* reason = nullptr);
// The same from a whole file held in memory.
bool ParseBmpFrame(const std::uint8_t* data, std::size_t size, BmpFrame& frame,
                   std::string* reason = nullptr);
// Reads size bytes at offset at of an open file with pread, going on after
// short reads and interruptions; safe on several threads. False at the end of
// the file or on an error.
bool ReadFileAt(int fd, std::uint64_t at, void* out, std::size_t size);

}  // namespace zv
