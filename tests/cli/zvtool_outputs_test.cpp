// What zvtool leaves on a full disk: every picture it writes either appears
// whole or not at all, and the file that stood under the name before stays.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cli/zvtool_scene_support.h"
#include "tests/support/directx_grid.h"
#include "tests/support/file_size_limit.h"

namespace zv::cli_test {
namespace {

// Runs zvtool short of disk space and short of memory, and checks what it reports and what it
// leaves behind. In the disk test a file size limit makes the writing of each picture fail, and
// sorted folder listings from before and after the run are compared; the sorting matters because
// directory iteration has no fixed order. The memory test runs the tool under an address space
// limit and expects the oversized mesh to be reported while the rest of the scene is still drawn.
std::vector<std::string> Listing(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.File(""))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ZvtoolOutputs, AFullDiskKeepsThePreviousFileAndLeavesNoTemporary) {
    TempDir dir;
    CopySamples(dir.File(""), {"cube.x", "checker.bmp"});
    Spill(dir.File("s.zvw"), SceneBytes({}, {Sample("cube.x", "checker.bmp", 6.0f)}));
    // The inputs for encode-gif are made now, while files can still grow to full size.
    ASSERT_EQ(Zvtool(dir, "render s.zvw -o a.bmp --size 320x240").status, 0);
    ASSERT_EQ(Zvtool(dir, "render s.zvw -o b.bmp --size 320x240").status, 0);
    const struct {
        const char* output;
        const char* command;
    } cases[] = {
        {"out.bmp", "render s.zvw -o out.bmp"},
        {"out.png", "render s.zvw -o out.png"},
        {"out.gif", "gif s.zvw -o out.gif --frames 2"},
        {"out.gif", "encode-gif -o out.gif a.bmp b.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Spill(dir.File(c.output), "the previous file");
        // Taken after the old file is in place, so a leftover temporary would show as an extra
        // name.
        const std::vector<std::string> before = Listing(dir);
        ToolRun run;
        {
            // Room for zvtool's messages, not for a picture.
            test::FileSizeLimit full(2000);
            // The block ends the limit as soon as the tool is done, before the test writes files
            // for the next case.
            run = Zvtool(dir, c.command);
        }
        EXPECT_EQ(run.status, 1);
        // "File too large" is the system's text for EFBIG, the error for a write past the file
        // size limit.
        EXPECT_NE(run.err.find(std::string(c.output) + ": File too large"), std::string::npos) << run.err;
        EXPECT_EQ(Slurp(dir.File(c.output)), "the previous file");
        EXPECT_EQ(Listing(dir), before);
        // Two cases write out.gif, so each one starts without the file of the case before.
        fs::remove(dir.File(c.output));
    }
}

}  // namespace
}  // namespace zv::cli_test

namespace zv::cli_test {
namespace {

using zv::test::DirectXGrid;

TEST(ZvtoolMemory, AMeshThatDoesNotFitIsNamedAndThePictureStillWritten) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    TempDir dir;
    // 512 Ki triangles: about 330 MB at the peak of its load, more than half of what 600 MB leave.
    Spill(dir.File("grid.x"), DirectXGrid(512));
    CopySamples(dir.File(""), {"cube.x"});
    Spill(dir.File("s.zvw"), SceneBytes({}, {Sample("grid.x", "", 1.0f), Sample("cube.x", "", 6.0f)}));
    // The limit is set in the shell that std::system starts, so zvtool inherits it and the test
    // process keeps its own. ulimit -v counts in units of 1024 bytes.
    const std::string cmd = "cd '" + dir.File("") +
                            "' && ulimit -v 600000 && '" ZV_BINARY_DIR
                            "/cli/zvtool' render s.zvw -o out.bmp --size 64x48 2>err.txt";
    const int status = std::system(cmd.c_str());
    ToolRun run;
    // A shell ended by a signal has no exit status; -1 stands for that and fails the check below.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = Slurp(dir.File("err.txt"));
    EXPECT_EQ(run.status, 0) << run.err;
    // The lack of memory has to be reported for the mesh, not for the picture.
    EXPECT_EQ(run.err.find("picture"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not enough memory for grid.x: the scene would need "), std::string::npos)
        << run.err;
    Picture pic;
    EXPECT_TRUE(ReadBmp(dir.File("out.bmp"), pic));
#endif
}

}  // namespace
}  // namespace zv::cli_test
