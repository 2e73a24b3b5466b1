/*
 * Checks the BMP writer byte by byte against the 24-bit layout, then the reader against files the
 * writer made and against altered or damaged copies. Most tests build a picture of 32-bit pixels,
 * top row first, and write it to memory or to a temporary folder. The expected offsets all rest on
 * 54 bytes of headers followed by rows padded to a multiple of 4 bytes.
 */
#include "export/bmp_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/export/export_test_support.h"

namespace zv {
namespace {

// Reads a little-endian value; the caller makes sure that at + 3 is inside b. The top byte is cast
// before the shift because it would otherwise be promoted to int, where 0x80 << 24 does not fit.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::vector<std::uint8_t> WriteToMemory(const std::vector<std::uint32_t>& pixels, int width, int height) {
    MemorySink sink;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failed write the caller still gets whatever the sink
    // holds, so tests check the size before indexing.
    EXPECT_TRUE(WriteBmp(sink, pixels.data(), width, height));
    return sink.TakeBytes();
}

TEST(BmpFile, HeadersAndSizesFollowTheLayout) {
    struct Case {
        int width, height;
        std::size_t rowSize;
        std::uint32_t fileSize;
    };
    // File size is 54 + rowSize * height: for 2 x 3, 6 bytes of pixels are padded to 8, and 54 + 8
    // * 3 = 78.
    const Case cases[] = {
        {101, 50, 304, 15254},   // 303 bytes of pixels, one of padding
        {128, 128, 384, 49206},  // a multiple of 4 wide: no padding
        {1, 1, 4, 58},          {2, 3, 8, 78}, {3, 1, 12, 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(BmpRowSize(c.width), c.rowSize);
        const std::vector<std::uint8_t> file = WriteToMemory(
            std::vector<std::uint32_t>(std::size_t(c.width) * c.height, 0xFF123456u), c.width, c.height);
        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(U32(file, 2), c.fileSize);
        EXPECT_EQ(U32(file, 6), 0u);  // both reserved words
        // The pixels start after the 14-byte file header and the 40-byte info header, whose own
        // size comes next.
        EXPECT_EQ(U32(file, 10), 54u);
        EXPECT_EQ(U32(file, 14), 40u);
        EXPECT_EQ(U32(file, 18), std::uint32_t(c.width));
        // A positive height is what marks the rows as stored bottom-up.
        EXPECT_EQ(U32(file, 22), std::uint32_t(c.height));
        EXPECT_EQ(U16(file, 26), 1);
        EXPECT_EQ(U16(file, 28), 24);
        // The last six header fields stay 0, among them the compression (none) and the image size,
        // which may be 0 for uncompressed pixels.
        for (std::size_t at = 30; at < 54; at += 4) EXPECT_EQ(U32(file, at), 0u) << "offset " << at;
        for (int y = 0; y < c.height; ++y)
            for (std::size_t pad = std::size_t(c.width) * 3; pad < c.rowSize; ++pad)
                EXPECT_EQ(file[54 + y * c.rowSize + pad], 0) << "padding of row " << y;
    }
}

TEST(BmpFile, StoresRowsBottomUpInBlueGreenRedOrder) {
    int width = 0, height = 0;
    std::vector<std::uint32_t> picture = test::MakeFImage(width, height);
    picture[0] = 0x00102030u;  // top-left corner, alpha 0: alpha is dropped
    const std::vector<std::uint8_t> file = WriteToMemory(picture, width, height);
    const std::size_t rowSize = BmpRowSize(width);
    ASSERT_EQ(file.size(), 54 + rowSize * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = picture[std::size_t(y) * width + x];
            // Picture row 0 is the last stored row: with a height of 7 it starts at 54 + 6 *
            // rowSize.
            const std::size_t at = 54 + (height - 1 - y) * rowSize + 3 * x;
            EXPECT_EQ(file[at], argb & 0xFF) << x << "," << y;
            EXPECT_EQ(file[at + 1], (argb >> 8) & 0xFF) << x << "," << y;
            EXPECT_EQ(file[at + 2], (argb >> 16) & 0xFF) << x << "," << y;
        }
    }
    // The "F"'s top bar is picture row 1, so stored row 5: red at x = 1..3.
    const std::size_t bar = 54 + 5 * rowSize;
    // Red is the third byte of a pixel. These literal values hold the order down without relying
    // on the shifts used in the loop.
    EXPECT_EQ(file[bar + 3 * 1 + 2], 0xFF);
    EXPECT_EQ(file[bar + 3 * 1 + 0], 0x00);
}

TEST(BmpFile, FileRoundTripsThroughTheReader) {
    test::TempDir dir;
    int width = 0, height = 0;
    const std::vector<std::uint32_t> picture = test::MakeFImage(width, height);
    const std::string path = dir.File("f.bmp");
    ASSERT_TRUE(SaveBmpFile(path, picture.data(), width, height));

    BmpFrame frame;
    std::string reason;
    ASSERT_TRUE(ReadBmpFrame(path, frame, &reason)) << reason;
    // The expected frame is built straight from the picture, without going through a file.
    const BmpFrame expected = MakeBmpFrame(picture.data(), width, height);
    EXPECT_EQ(frame.width, width);
    EXPECT_EQ(frame.height, height);
    EXPECT_EQ(frame.header.biBitCount, 24);
    EXPECT_EQ(frame.pixels, expected.pixels);
    // The frame keeps its rows padded as in the file, so headers and pixels together account for
    // every byte.
    EXPECT_EQ(std::filesystem::file_size(path), 54 + frame.pixels.size());
}

TEST(BmpFile, SaveReportsAFileThatCannotBeCreated) {
    test::TempDir dir;
    const std::uint32_t pixel = 0xFFFFFFFFu;
    const std::string path = dir.File("missing-folder/out.bmp");
    EXPECT_FALSE(SaveBmpFile(path, &pixel, 1, 1));
    EXPECT_FALSE(std::filesystem::exists(path));
    // A width of 0 is refused even though the folder exists.
    EXPECT_FALSE(SaveBmpFile(dir.File("zero.bmp"), &pixel, 0, 1));
}

TEST(BmpFile, WriteReportsASinkThatRefusesBytes) {
    const std::vector<std::uint32_t> picture(4 * 4, 0xFF000000u);
    // A 4 x 4 picture takes 54 + 4 * 12 = 102 bytes. The sizes run out at the start, after the
    // file header, after both headers and after three of the four rows, so a refusal at each stage
    // has to reach the caller.
    for (std::size_t room : {std::size_t{0}, std::size_t{14}, std::size_t{54}, std::size_t{54 + 12 * 3}}) {
        test::ShortSink sink(room);
        EXPECT_FALSE(WriteBmp(sink, picture.data(), 4, 4)) << room;
    }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

std::vector<std::uint8_t> FFile() {
    int width = 0, height = 0;
    const std::vector<std::uint32_t> picture = test::MakeFImage(width, height);
    return WriteToMemory(picture, width, height);
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // An empty vector may have a null data(), so nothing is written for it and the file is just
    // created.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may only fail to reach the disk here.
    return std::fclose(file) == 0 && ok;
}

TEST(BmpFile, ReaderRefusesDamagedFiles) {
    test::TempDir dir;
    for (const test::BmpCase& c : test::DamagedBmpFiles(FFile())) {
        SCOPED_TRACE(c.name);
        BmpFrame frame;
        std::string reason;
        // Each case goes through both the memory parser and the file reader; a refusal must give a
        // reason and leave no pixels in the fresh frame.
        EXPECT_FALSE(ParseBmpFrame(c.bytes.data(), c.bytes.size(), frame, &reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_TRUE(frame.pixels.empty());
        const std::string path = dir.File("damaged.bmp");
        ASSERT_TRUE(WriteFile(path, c.bytes));
        // Cleared so that the text left by the parser cannot pass for the file reader's own
        // reason.
        reason.clear();
        EXPECT_FALSE(ReadBmpFrame(path, frame, &reason));
        EXPECT_FALSE(reason.empty());
    }
    BmpFrame frame;
    // The reason argument can be left out.
    EXPECT_FALSE(ReadBmpFrame(dir.File("no-such.bmp"), frame));
}

TEST(BmpFile, ReaderTakesPixelsFromTheirOffset) {
    // Other writers put more between the headers and the rows, or trailing
    // bytes after them; the rows are read from where the header says.
    const std::vector<std::uint8_t> plain = FFile();
    std::vector<std::uint8_t> gapped(plain.begin(), plain.begin() + 54);
    // Eight filler bytes move the rows from 54 to 62, the offset set below. A reader that assumed
    // 54 would take the filler as pixels and shift every row.
    gapped.insert(gapped.end(), 8, 0xEE);
    gapped.insert(gapped.end(), plain.begin() + 54, plain.end());
    gapped.insert(gapped.end(), 3, 0xEE);
    test::Put32(gapped, 10, 62);
    test::Put32(gapped, 2, 0);  // a wrong file size field is not held against it

    BmpFrame expected, frame;
    ASSERT_TRUE(ParseBmpFrame(plain.data(), plain.size(), expected));
    std::string reason;
    ASSERT_TRUE(ParseBmpFrame(gapped.data(), gapped.size(), frame, &reason)) << reason;
    EXPECT_EQ(frame.pixels, expected.pixels);

    test::TempDir dir;
    ASSERT_TRUE(WriteFile(dir.File("gapped.bmp"), gapped));
    ASSERT_TRUE(ReadBmpFrame(dir.File("gapped.bmp"), frame, &reason)) << reason;
    EXPECT_EQ(frame.pixels, expected.pixels);
}

}  // namespace
}  // namespace zv
