/*
 * Converts 32-bit framebuffers to 24-bit BMP data and reads such data back into a BmpFrame. Both
 * writing paths share the header makers and PackRow, one filling a frame in memory and the other
 * streaming to a sink. The three readers take memory, a path or a descriptor, and each passes
 * CheckHeaders before it sizes a block or touches a pixel. Pixels in a frame stay as the file
 * stores them: bottom row first, blue-green-red, padded.
 */
#include "export/bmp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace zv {

namespace {

// The reason is optional, so callers may pass null. Failing paths use it before a comma operator,
// which sets the text and returns false in one statement.
void SetReason(std::string* reason, const char* text) {
    if (reason) *reason = text;
}

// Checks what the reader relies on before it allocates or reads a pixel.
bool CheckHeaders(const BmpFileHeader& fileHeader, const BmpInfoHeader& info, std::uint64_t fileSize,
                  std::string* reason) {
    if (fileHeader.bfType != kBmpType)
        return SetReason(reason, "not a BMP file (no \"BM\" signature)"), false;
    // A longer information header is accepted: just the leading part is read, and the offset test
    // below allows for its full biSize.
    if (info.biSize < sizeof(BmpInfoHeader))
        return SetReason(reason, "unsupported BMP information header"), false;
    if (info.biBitCount != 24) return SetReason(reason, "not a 24-bit BMP"), false;
    if (info.biCompression != 0) return SetReason(reason, "compressed BMP"), false;
    // Negative heights, which mean top-down rows, are refused here. The limit also bounds the
    // allocation: 16384 by 16384 takes 49152 x 16384 = 805306368 bytes.
    if (info.biWidth <= 0 || info.biWidth > kBmpMaxSide || info.biHeight <= 0 || info.biHeight > kBmpMaxSide)
        return SetReason(reason, "BMP width or height outside 1 to 16384 (or rows stored top-down)"), false;
    const std::uint64_t blockSize =
        static_cast<std::uint64_t>(BmpRowSize(info.biWidth)) * static_cast<std::uint64_t>(info.biHeight);
    // The offset is compared with the file size before the subtraction, which would otherwise wrap
    // round. A 2 by 2 picture has two 8-byte rows, so with offset 54 a 70-byte file passes and a
    // 69-byte one fails. A gap between headers and pixels is allowed.
    if (fileHeader.bfOffBits < sizeof(BmpFileHeader) + info.biSize || fileHeader.bfOffBits > fileSize ||
        blockSize > fileSize - fileHeader.bfOffBits)
        return SetReason(reason, "BMP pixel rows do not fit in the file"), false;
    return true;
}

// Expects dimensions that CheckHeaders has accepted. The frame's size and header are set only once
// the allocation has succeeded.
bool AllocateBlock(BmpFrame& frame, const BmpInfoHeader& info, std::string* reason) {
    try {
        frame.pixels.assign(BmpRowSize(info.biWidth) * static_cast<std::size_t>(info.biHeight), 0);
    } catch (const std::bad_alloc&) {
        return SetReason(reason, "out of memory for the BMP pixels"), false;
    }
    frame.width = info.biWidth;
    frame.height = info.biHeight;
    frame.header = info;
    return true;
}

// Lets a unique_ptr close the file on every return path; unique_ptr does not call its deleter for
// a null pointer.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// The size covers headers plus padded rows, and the reserved fields stay zero.
BmpFileHeader MakeBmpFileHeader(int width, int height) {
    BmpFileHeader header{};
    header.bfType = kBmpType;
    header.bfSize = static_cast<std::uint32_t>(kBmpHeadersSize + BmpRowSize(width) * height);
    header.bfOffBits = kBmpHeadersSize;
    return header;
}

// A positive height marks the rows as bottom-up, the order in which both writers store them. The
// zeroed compression field means plain pixels, as CheckHeaders demands.
BmpInfoHeader MakeBmpInfoHeader(int width, int height) {
    BmpInfoHeader info{};
    info.biSize = sizeof(BmpInfoHeader);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    return info;
}

namespace {

// Stores framebuffer row `sourceRow` as one blue-green-red row with zeroed padding.
void PackRow(const std::uint32_t* framebuffer, int width, int sourceRow, std::uint8_t* out,
             std::size_t rowSize) {
    // Framebuffer rows lie end to end without gaps. The cast comes before the multiplication, so
    // the offset is computed in size_t rather than int.
    const std::uint32_t* pixel = framebuffer + static_cast<std::size_t>(sourceRow) * width;
    std::uint8_t* byte = out;
    for (int x = 0; x < width; ++x) {
        // Each cast keeps the low 8 bits, so 0xFF102030 is stored as 30, 20, 10 in hex and the
        // alpha is dropped.
        const std::uint32_t argb = pixel[x];
        byte[0] = static_cast<std::uint8_t>(argb);
        byte[1] = static_cast<std::uint8_t>(argb >> 8);
        byte[2] = static_cast<std::uint8_t>(argb >> 16);
        byte += 3;
    }
    // For width 5 the pixels fill 15 of 16 bytes and one is cleared; for width 4 there is nothing
    // to clear.
    std::memset(byte, 0, rowSize - static_cast<std::size_t>(width) * 3);
}

}  // namespace

// Width and height must be positive and match the framebuffer; unlike WriteBmp, this does not
// check them.
BmpFrame MakeBmpFrame(const std::uint32_t* framebuffer, int width, int height) {
    BmpFrame frame;
    frame.width = width;
    frame.height = height;
    frame.header = MakeBmpInfoHeader(width, height);
    const std::size_t rowSize = BmpRowSize(width);
    frame.pixels.resize(rowSize * static_cast<std::size_t>(height));
    // Stored rows run bottom-up: stored row y is picture row h - 1 - y.
    for (int y = 0; y < height; ++y)
        PackRow(framebuffer, width, height - 1 - y, frame.pixels.data() + rowSize * y, rowSize);
    return frame;
}

// Needs memory for a single row only. On false the sink may already have taken the headers and
// some rows.
bool WriteBmp(ByteSink& sink, const std::uint32_t* framebuffer, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    const BmpFileHeader fileHeader = MakeBmpFileHeader(width, height);
    const BmpInfoHeader info = MakeBmpInfoHeader(width, height);
    // The structs go out as they lie in memory, so their layout has to equal the file's.
    if (!sink.Write(&fileHeader, sizeof fileHeader) || !sink.Write(&info, sizeof info)) return false;
    const std::size_t rowSize = BmpRowSize(width);
    std::vector<std::uint8_t> row(rowSize);
    // Counting down yields the bottom-up order without a second buffer.
    for (int y = height - 1; y >= 0; --y) {
        PackRow(framebuffer, width, y, row.data(), rowSize);
        if (!sink.Write(row.data(), rowSize)) return false;
    }
    return true;
}

// The size is checked before the path is opened, so a refused size does not touch the file.
bool SaveBmpFile(const std::string& path, const std::uint32_t* framebuffer, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    FileSink sink;
    if (!sink.Open(path)) return false;
    const bool written = WriteBmp(sink, framebuffer, width, height);
    // Close comes first in the expression so that it runs even after a failed write; success needs
    // both.
    return sink.Close() && written;
}

// The caller's frame is replaced only on success, because the work is done in a local one.
bool ParseBmpFrame(const std::uint8_t* data, std::size_t size, BmpFrame& frame, std::string* reason) {
    if (size < kBmpHeadersSize) return SetReason(reason, "file too short for BMP headers"), false;
    BmpFileHeader fileHeader;
    BmpInfoHeader info;
    // Copying into structs avoids any alignment demand on data.
    std::memcpy(&fileHeader, data, sizeof fileHeader);
    std::memcpy(&info, data + sizeof fileHeader, sizeof info);
    BmpFrame read;
    if (!CheckHeaders(fileHeader, info, size, reason) || !AllocateBlock(read, info, reason)) return false;
    // CheckHeaders has already shown that this many bytes follow the offset.
    std::memcpy(read.pixels.data(), data + fileHeader.bfOffBits, read.pixels.size());
    frame = std::move(read);
    return true;
}

bool ReadBmpFrame(const std::string& path, BmpFrame& frame, std::string* reason) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return SetReason(reason, "cannot open the file"), false;
    // The length is found by seeking to the end, so the file must be seekable; CheckHeaders needs
    // it before any pixel is read.
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return SetReason(reason, "cannot read the file"), false;
    const long fileSize = std::ftell(file.get());
    if (fileSize < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return SetReason(reason, "cannot read the file"), false;
    if (static_cast<std::uint64_t>(fileSize) < kBmpHeadersSize)
        return SetReason(reason, "file too short for BMP headers"), false;

    BmpFileHeader fileHeader;
    BmpInfoHeader info;
    if (std::fread(&fileHeader, sizeof fileHeader, 1, file.get()) != 1 ||
        std::fread(&info, sizeof info, 1, file.get()) != 1)
        return SetReason(reason, "cannot read the BMP headers"), false;
    if (!CheckHeaders(fileHeader, info, static_cast<std::uint64_t>(fileSize), reason)) return false;
    BmpFrame read;
    if (!AllocateBlock(read, info, reason)) return false;
    // Seeks explicitly because the pixels need not follow the headers directly. A short read
    // counts as failure.
    if (std::fseek(file.get(), static_cast<long>(fileHeader.bfOffBits), SEEK_SET) != 0 ||
        std::fread(read.pixels.data(), 1, read.pixels.size(), file.get()) != read.pixels.size())
        return SetReason(reason, "cannot read the BMP pixel rows"), false;
    frame = std::move(read);
    return true;
}

// Reads exactly size bytes or fails. The loop carries on after short reads and interrupted calls,
// and a return of 0, the end of the file, is a failure. pread leaves the descriptor's own position
// alone.
bool ReadFileAt(int fd, std::uint64_t at, void* out, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(out);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads straight into the caller's frame, so repeated reads of equal-sized pictures reuse its
// block. The price is that a failed read can leave new pixels under the old width and height: do
// not use the frame after false.
bool ReadBmpFrame(int fd, BmpFrame& frame, std::uint64_t& pixelsAt, std::string* reason) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return SetReason(reason, "cannot read the file"), false;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    if (fileSize < kBmpHeadersSize) return SetReason(reason, "file too short for BMP headers"), false;
    BmpFileHeader fileHeader;
    BmpInfoHeader info;
    if (!ReadFileAt(fd, 0, &fileHeader, sizeof fileHeader) ||
        !ReadFileAt(fd, sizeof fileHeader, &info, sizeof info))
        return SetReason(reason, "cannot read the BMP headers"), false;
    if (!CheckHeaders(fileHeader, info, fileSize, reason)) return false;
    const std::size_t blockSize = BmpRowSize(info.biWidth) * static_cast<std::size_t>(info.biHeight);
    // Only the byte count matters here: 5 by 2 and 10 by 1 both take 32 bytes and share a block,
    // with the dimensions set afterwards.
    if (frame.pixels.size() != blockSize) {
        try {
            frame.pixels.assign(blockSize, 0);
        } catch (const std::bad_alloc&) {
            return SetReason(reason, "out of memory for the BMP pixels"), false;
        }
    }
    if (!ReadFileAt(fd, fileHeader.bfOffBits, frame.pixels.data(), blockSize))
        return SetReason(reason, "cannot read the BMP pixel rows"), false;
    frame.width = info.biWidth;
    frame.height = info.biHeight;
    frame.header = info;
    // Set on success only; it is the file offset of the first stored row, which is the bottom of
    // the picture.
    pixelsAt = fileHeader.bfOffBits;
    return true;
}

}  // namespace zv
