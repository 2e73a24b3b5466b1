// zvtool encode-gif, run as the built program in a temporary folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "export/gif_encoder.h"
#include "tests/export/export_test_support.h"

namespace zv {
namespace {

// A status of -1 means the command did not exit normally.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Reads in binary so that bytes compare exactly; a file that cannot be opened gives an empty
// string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shell splits args into words, so one string can carry several options and names. The cd
// makes relative names resolve in the temporary folder, and each run overwrites the captured
// output of the last.
ToolRun EncodeGif(const test::TempDir& dir, const std::string& args) {
    const std::string cmd = "cd '" + dir.File("") + "' && '" ZV_BINARY_DIR "/cli/zvtool' encode-gif " + args +
                            " >'" + dir.File(".out") + "' 2>'" + dir.File(".err") + "'";
    const int raw = std::system(cmd.c_str());
    ToolRun run;
    // std::system returns a wait status, not the exit code: on Linux an exit code of 2 arrives as
    // 512.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(dir.File(".out"));
    run.err = Slurp(dir.File(".err"));
    return run;
}

// The encoder called in-process supplies the expected bytes, so this checks that the tool adds or
// changes nothing.
TEST(ZvtoolEncodeGif, WritesTheFileTheEncoderWrites) {
    test::TempDir dir;
    int width = 0, height = 0;
    std::vector<std::uint32_t> picture = test::MakeFImage(width, height);
    ASSERT_TRUE(SaveBmpFile(dir.File("a.bmp"), picture.data(), width, height));
    picture[3] = 0xFF00FF00u;
    ASSERT_TRUE(SaveBmpFile(dir.File("b.bmp"), picture.data(), width, height));

    const ToolRun run = EncodeGif(dir, "-o out.gif a.bmp b.bmp");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The same frames with a set thread count must give identical bytes.
    ASSERT_EQ(EncodeGif(dir, "--threads 3 -o three.gif a.bmp b.bmp").status, 0);
    EXPECT_EQ(Slurp(dir.File("three.gif")), Slurp(dir.File("out.gif")));

    CGifEncoder encoder;
    ASSERT_TRUE(encoder.AddFrame(dir.File("a.bmp")));
    ASSERT_TRUE(encoder.AddFrame(dir.File("b.bmp")));
    MemorySink expected;
    ASSERT_TRUE(encoder.Write(expected));
    const std::string written = Slurp(dir.File("out.gif"));
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), expected.Bytes());
}

// Status 2 stands for a command line that is refused, 1 for frames or an output file that fail
// once the line is accepted.
TEST(ZvtoolEncodeGif, BadCommandLinesAndFramesGiveOneLine) {
    test::TempDir dir;
    const std::uint32_t pixel = 0xFF102030u;
    ASSERT_TRUE(SaveBmpFile(dir.File("ok.bmp"), &pixel, 1, 1));
    std::ofstream(dir.File("bad.bmp")) << "BM not really";
    struct Case {
        const char* args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"", 2, "expects -o"},
        {"ok.bmp", 2, "expects -o"},
        {"-o", 2, "-o needs a file name"},
        {"-o out.gif", 2, "at least one frame"},
        {"-o a.gif -o b.gif ok.bmp", 2, "-o given twice"},
        {"--loop -o out.gif ok.bmp", 2, "unknown option --loop"},
        {"--threads 0 -o out.gif ok.bmp", 2, "--threads needs a number from 1 to 256"},
        {"-o out.gif ok.bmp --threads 4x", 2, "--threads needs a number from 1 to 256"},
        {"-o out.gif ok.bmp --threads", 2, "--threads needs a number from 1 to 256"},
        {"-o out.bmp ok.bmp", 2, "-o expects a name ending in .gif, not \"out.bmp\""},
        {"-o out ok.bmp", 2, "-o expects a name ending in .gif"},
        {"-o out.gif ok.bmp bad.bmp", 1, "cannot read frame bad.bmp: "},
        {"-o out.gif missing.bmp", 1, "cannot read frame missing.bmp: cannot open the file"},
        {"-o no-folder/out.gif ok.bmp", 1, "Can't open GIF for writing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = EncodeGif(dir, c.args);
        EXPECT_EQ(run.status, c.status);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(run.err.rfind("zvtool encode-gif: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // The first newline must also be the last character, which allows exactly one line. Empty
        // text would pass here, as npos equals size() - 1 when the size is 0, but the prefix test
        // above rejects it.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    // Frames that together would hold more than the cap are refused from
    // their headers, before anything is read: these two claim 16384 x 16384.
    std::string header(54, '\0');
    // A BMP starts with a 14-byte file header and a 40-byte info header, 54 in all. Its fields are
    // little-endian, so setting the low byte is enough for header size 40, one plane and 24 bits
    // per pixel.
    header[0] = 'B', header[1] = 'M', header[14] = 40, header[26] = 1, header[28] = 24;
    // Width starts at byte 18 and height at 22; 0x40 in the second byte of each gives 0x4000.
    header[19] = header[23] = 0x40;  // width and height 0x4000
    std::ofstream(dir.File("huge.bmp"), std::ios::binary) << header;
    // One such frame holds 268435456 pixels, exactly the cap, so it takes the same name twice to
    // go over it.
    const ToolRun huge = EncodeGif(dir, "-o out.gif huge.bmp huge.bmp");
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(
        huge.err,
        "zvtool encode-gif: the frames hold 536870912 pixels, more than 268435456; use fewer or smaller "
        "frames\n");

    // The loop includes kMaxFrames itself, so the line names one frame more than that.
    std::string many = "-o out.gif";
    for (int i = 0; i <= CGifEncoder::kMaxFrames; ++i) many += " ok.bmp";
    EXPECT_EQ(EncodeGif(dir, many).status, 2);

    // Help is asked for, so it goes to standard output with status 0.
    const ToolRun help = EncodeGif(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: zvtool encode-gif -o OUT.gif FRAME.bmp..."), std::string::npos);
}

}  // namespace
}  // namespace zv
