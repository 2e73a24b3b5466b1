/*
 * Checks the byte layout that Archive writes and that the same values come back, first over byte
 * vectors and then over real files. The memory tests compare exact bytes, including string
 * prefixes that Archive itself would not choose. The file tests give each test its own temporary
 * folder and write more data than one small buffer would hold. Damaged or exhausted input has to
 * end in ArchiveEndOfFile, while failed writes are reported through Close and HasWriteError.
 */
#include "scene/archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scene_bytes.h"

namespace zv {
namespace {

using test::Bytes;

TEST(Archive, NumbersAreLittleEndian) {
    std::vector<std::uint8_t> out;
    {
        // The inner scope destroys the writer before out is examined, so everything written has
        // arrived by then.
        Archive ar(&out);
        ar.WriteInt32(0x01020304);
        ar.WriteInt32(-2);
        ar.WriteUInt32(0xFF000000u);
        ar.WriteFloat(1.0f);
    }
    // -2 is stored in two's complement as FE FF FF FF, and 1.0f is 0x3F800000, lowest byte first.
    std::vector<std::uint8_t> expected = {4, 3, 2, 1,    0xFE, 0xFF, 0xFF, 0xFF,
                                          0, 0, 0, 0xFF, 0,    0,    0x80, 0x3F};
    EXPECT_EQ(out, expected);

    Archive in(out);
    EXPECT_EQ(in.ReadInt32(), 0x01020304);
    EXPECT_EQ(in.ReadInt32(), -2);
    EXPECT_EQ(in.ReadUInt32(), 0xFF000000u);
    EXPECT_EQ(in.ReadFloat(), 1.0f);
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_THROW(in.ReadInt32(), ArchiveEndOfFile);
}

TEST(Archive, StringLengthPrefixForms) {
    struct Case {
        std::size_t length;
        std::vector<std::uint8_t> prefix;
    };
    // Lengths up to 254 take one byte. From 255 on, 0xFF announces a 16-bit length: 300 is 0x012C,
    // stored as 2C 01. 65534 would be 0xFFFE, which marks UTF-16 text, so the 32-bit form already
    // starts there, after 0xFF and 0xFFFF. 70000 is 0x00011170.
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        // A different last character reveals text that was cut short or shifted.
        if (c.length > 0) text.back() = 'y';
        std::vector<std::uint8_t> out;
        {
            Archive ar(&out);
            ar.WriteString(text);
        }
        ASSERT_EQ(out.size(), c.prefix.size() + c.length);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), out.begin()));
        Archive in(out);
        EXPECT_EQ(in.ReadString(), text);
        EXPECT_EQ(in.BytesLeft(), 0u);
    }
}

TEST(Archive, ReadsOtherWritersStringForms) {
    // A long prefix for a short string, and a UTF-16 string after the 0xFFFE marker.
    Bytes b;
    b.U8(0xFF).U16(5).Raw("abcde");
    b.U8(0xFF).U16(0xFFFF).U32(2).Raw("hi");
    // After the marker the length starts afresh in the same prefix form and counts 16-bit units.
    // Reading converts to UTF-8, so these three units become 1 + 2 + 3 bytes.
    b.U8(0xFF).U16(0xFFFE).U8(3).U16('Z').U16(0xE9).U16(0x20AC);
    // The two units are a surrogate pair, which must be joined into one four-byte UTF-8 character.
    b.U8(0xFF).U16(0xFFFE).U8(2).U16(0xD83D).U16(0xDE00);  // one character outside the BMP
    Archive in(b.Data());
    EXPECT_EQ(in.ReadString(), "abcde");
    EXPECT_EQ(in.ReadString(), "hi");
    EXPECT_EQ(in.ReadString(), "Z\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(in.ReadString(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(Archive, DamagedLengthsEndTheReadWithoutAllocating) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each announced length is larger than what follows it. 0x80000000 UTF-16 units are 2^32
    // bytes, a count that would wrap to 0 in 32 bits and seem to fit.
    Case cases[] = {
        {"4 GiB string", Bytes().U8(0xFF).U16(0xFFFF).U32(0xFFFFFFFFu).Raw("abc")},
        {"uint16 length past the end", Bytes().U8(0xFF).U16(1000).Raw("abc")},
        {"byte length past the end", Bytes().U8(10).Raw("abc")},
        {"UTF-16 length past the end", Bytes().U8(0xFF).U16(0xFFFE).U8(0xFF).U16(0xFFFF).U32(0x80000000u)},
        {"prefix cut short", Bytes().U8(0xFF).U8(0x01)},
        {"empty input", Bytes()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Archive in(c.bytes.Data());
        EXPECT_THROW(in.ReadString(), ArchiveEndOfFile);
    }
}

class ArchiveFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps runs of other builds on the same machine apart
        // (the random seed is 0 unless asked for).
        m_dir = std::filesystem::temp_directory_path() /
                ("zv_archive_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }
    std::filesystem::path m_dir;
};

TEST_F(ArchiveFileTest, BufferedFileRoundTripAcrossBufferBoundaries) {
    const std::string big(10000, 'q');
    {
        File f;
        ASSERT_TRUE(f.Open(Path("a.bin"), File::Mode::Write));
        Archive ar(f, Archive::Mode::Store);
        for (int i = 0; i < 1500; ++i) ar.WriteInt32(i);
        ar.WriteString(big);
        ar.WriteFloat(-0.5f);
        // The archive closes before its file, so that whatever it still holds can be written.
        EXPECT_TRUE(ar.Close());
        EXPECT_TRUE(f.Close());
    }
    // 6000 bytes of integers, a 3-byte prefix for the length 10000, the text and the float: 16007
    // bytes.
    EXPECT_EQ(std::filesystem::file_size(Path("a.bin")), 1500u * 4 + 3 + 10000 + 4);
    File f;
    ASSERT_TRUE(f.Open(Path("a.bin"), File::Mode::Read));
    Archive ar(f, Archive::Mode::Load);
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(ar.ReadInt32(), i);
    EXPECT_EQ(ar.ReadString(), big);
    EXPECT_EQ(ar.ReadFloat(), -0.5f);
    EXPECT_EQ(ar.BytesLeft(), 0u);
    // Caught by hand because the message is checked too: it must name the file.
    try {
        ar.ReadUInt32();
        FAIL() << "no end-of-file error";
    } catch (const ArchiveEndOfFile& eof) {
        EXPECT_NE(std::string(eof.what()).find("a.bin"), std::string::npos);
    }
}

TEST_F(ArchiveFileTest, StringLongerThanTheFileEndsTheRead) {
    {
        // Declared before the archive and so destroyed after it, which keeps the file open while
        // the archive finishes.
        File f;
        ASSERT_TRUE(f.Open(Path("b.bin"), File::Mode::Write));
        Archive ar(f, Archive::Mode::Store);
        ar.WriteBytes("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7);  // 0x7FFFFFFF characters announced
        ar.WriteString("tail");
    }
    File f;
    ASSERT_TRUE(f.Open(Path("b.bin"), File::Mode::Read));
    Archive ar(f, Archive::Mode::Load);
    EXPECT_THROW(ar.ReadString(), ArchiveEndOfFile);
}

TEST(ArchiveWriteErrors, AFailedWriteIsReported) {
    // This device can be opened, but writes to it fail as if the disk were full.
    File f;
    if (!f.Open("/dev/full", File::Mode::Write)) GTEST_SKIP() << "no /dev/full";
    Archive ar(f, Archive::Mode::Store);
    ar.WriteString(std::string(5000, 'z'));
    ar.WriteInt32(1);
    EXPECT_FALSE(ar.Close());
    EXPECT_TRUE(ar.HasWriteError());

    // The file is not opened at all, and Close has to report that as well.
    File closed;
    Archive onClosed(closed, Archive::Mode::Store);
    onClosed.WriteInt32(7);
    EXPECT_FALSE(onClosed.Close());
}

}  // namespace
}  // namespace zv
