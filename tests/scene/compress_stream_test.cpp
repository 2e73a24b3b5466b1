/*
 * Checks CCompressStream through files in a temporary folder: what it compresses must inflate with
 * zlib, and what zlib compressed must come back unchanged. RecordingStream overrides the progress
 * and status callbacks, so that a test can compare the reports afterwards or abort from inside
 * one. The rest covers the percentage arithmetic, aborting, and damaged input or failing files. A
 * run ends with one status text, and its result is 0 only on success.
 */
#include "scene/compress_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/scene/package_test_util.h"

namespace zv {
namespace {

using namespace zv::test;

class RecordingStream : public CCompressStream {
  public:
    void OnProgress(int percent) override {
        m_progress.push_back(percent);
        // Raises the abort flag from within the report numbered m_abortAt, counting from 1; 0 lets
        // the run finish.
        if (m_abortAt > 0 && static_cast<int>(m_progress.size()) == m_abortAt) m_bAbort = 1;
    }
    void OnStatus(const std::string& status) override { m_status.push_back(status); }
    std::vector<int> m_progress;
    std::vector<std::string> m_status;
    int m_abortAt = 0;
};

TEST(CompressStream, RoundTripsAndWritesStandardZlib) {
    TempDir dir;
    // The sizes lie around the 4096-byte input block: nothing, a single byte, exactly one block
    // and one byte more. The random data hardly compresses, while the text does so well.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", ""},
        {"one byte", "x"},
        {"one block", Bytes(4096, 'a')},
        {"block and one", RandomBytes(4097, 1)},
        {"random 300k", RandomBytes(300000, 2)},
        {"text 1M",
         [] {
             Bytes t;
             while (t.size() < 1000000)
                 t += "Mesh { 4; 0.0; 1.0; -1.0;; } // " + std::to_string(t.size()) + "\n";
             return t;
         }()},
    };
    for (const auto& [what, data] : cases) {
        SCOPED_TRACE(what);
        WriteFile(dir / "in", data);
        RecordingStream stream;
        ASSERT_EQ(stream.Compress(dir / "in", dir / "z"), 0);
        EXPECT_EQ(stream.m_status, std::vector<std::string>{"Success"});
        const Bytes z = ReadFile(dir / "z");
        // Level 6, 32 KB window: the header any zlib writes for the default stream.
        ASSERT_GE(z.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(z[0]), 0x78);
        EXPECT_EQ(static_cast<unsigned char>(z[1]), 0x9C);
        Bytes inflated;
        ASSERT_TRUE(ZlibDecompress(z, inflated));
        EXPECT_EQ(inflated, data);

        // And back, from what zlib itself wrote.
        WriteFile(dir / "z2", ZlibCompress(data, 9));
        // A new stream, since the recorded lists grow with each run and the check below expects
        // one status.
        RecordingStream back;
        ASSERT_EQ(back.Decompress(dir / "z2", dir / "out"), 0);
        EXPECT_EQ(back.m_status, std::vector<std::string>{"Success"});
        EXPECT_EQ(ReadFile(dir / "out"), data);
    }
}

TEST(CompressStream, ProgressPercentages) {
    struct Case {
        std::int64_t consumed, size;
        int percent;
    };
    // Up to 10 000 000 the product comes first: 4096 * 100 / 10000 = 40. Above that the size is
    // divided first: 19999999 / 100 = 199999, and 19999900 / 199999 = 100.
    const Case cases[] = {
        {0, 0, 100},  // empty input
        {0, 10, 0},
        {4096, 10000, 40},          // consumed * 100 / size
        {9999999, 10000000, 99},    // 10 000 000 still uses the exact form
        {19999900, 19999999, 100},  // above: consumed / (size / 100); the exact form gives 99
        {5000000, 10000001, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCompressStream::ProgressPercent(c.consumed, c.size), c.percent)
            << c.consumed << "/" << c.size;

    // One report per input block, then one at the end.
    TempDir dir;
    // Blocks of 4096, 4096 and 1808 bytes: 4096 gives 40, 8192 gives 81, 10000 gives 100, and the
    // final report repeats 100.
    WriteFile(dir / "in", Bytes(10000, '\0'));
    RecordingStream stream;
    ASSERT_EQ(stream.Compress(dir / "in", dir / "z"), 0);
    EXPECT_EQ(stream.m_progress, (std::vector<int>{40, 81, 100, 100}));
    EXPECT_EQ(stream.m_nInLength, 10000);

    WriteFile(dir / "empty", "");
    RecordingStream empty;
    ASSERT_EQ(empty.Compress(dir / "empty", dir / "z"), 0);
    // Without any input block only the final report remains.
    EXPECT_EQ(empty.m_progress, std::vector<int>{100});
}

TEST(CompressStream, AbortStopsWithUserAbort) {
    TempDir dir;
    WriteFile(dir / "in", RandomBytes(50000, 3));
    for (bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compress" : "decompress");
        // Random data stays close to 50000 bytes when compressed, so decompression also has more
        // than two input blocks and the abort comes in mid-run.
        if (!compress) WriteFile(dir / "in", ZlibCompress(RandomBytes(50000, 3)));
        RecordingStream stream;
        stream.m_abortAt = 2;
        const int result =
            compress ? stream.Compress(dir / "in", dir / "out") : stream.Decompress(dir / "in", dir / "out");
        EXPECT_EQ(result, -7);
        EXPECT_EQ(stream.m_status, std::vector<std::string>{"User Abort"});
        EXPECT_EQ(stream.m_progress.size(), 3u);  // two blocks, then the final report
    }
}

TEST(CompressStream, FailuresGiveZlibError) {
    TempDir dir;
    const Bytes data = RandomBytes(20000, 4);
    const Bytes z = ZlibCompress(data);
    Bytes flipped = z;
    flipped[z.size() / 2] = static_cast<char>(flipped[z.size() / 2] ^ 0x55);
    Bytes badCheck = z;
    // A zlib stream ends with a four-byte checksum. Changing its last byte leaves the data intact,
    // so only the final comparison can notice.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
    // Cutting 2 bytes hits only the checksum, while cutting 10 also removes the end of the
    // compressed data.
    const std::vector<std::pair<std::string, Bytes>> damaged = {
        {"empty file", ""},
        {"not zlib", "hello, world"},
        {"truncated", z.substr(0, z.size() - 10)},
        {"missing check", z.substr(0, z.size() - 2)},
        {"flipped byte", flipped},
        {"bad check", badCheck},
    };
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        WriteFile(dir / "in", bytes);
        RecordingStream stream;
        const int result = stream.Decompress(dir / "in", dir / "out");
        EXPECT_NE(result, 0);
        // 1 is zlib's Z_STREAM_END, which must not come back as the result of a failed run.
        EXPECT_NE(result, 1);
        EXPECT_EQ(stream.m_status, std::vector<std::string>{"Zlib Error"});
    }

    // The loop above may have left this file, which would spoil the check below that no output
    // appears.
    std::filesystem::remove(dir / "out");
    RecordingStream missing;  // and no output is made for a missing input
    EXPECT_NE(missing.Compress(dir / "no such file", dir / "out"), 0);
    EXPECT_NE(missing.Decompress(dir / "no such file", dir / "out"), 0);
    WriteFile(dir / "in", data);
    // The input is fine this time, but the folder for the output does not exist.
    EXPECT_NE(missing.Compress(dir / "in", dir / "no/such/folder"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));

    // A write that fails is never finished into a success.
    if (std::filesystem::exists("/dev/full")) {
        RecordingStream full;
        // -1 is zlib's Z_ERRNO, the code for a file error.
        EXPECT_EQ(full.Compress(dir / "in", "/dev/full"), -1);
        EXPECT_EQ(full.m_status, std::vector<std::string>{"Zlib Error"});
        WriteFile(dir / "z", z);
        EXPECT_EQ(full.Decompress(dir / "z", "/dev/full"), -1);
    }
}

}  // namespace
}  // namespace zv
