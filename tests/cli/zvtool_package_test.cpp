// zvtool pack, unpack and list, run as the built program in a temporary folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/scene/package_test_util.h"

namespace {

using namespace zv::test;

// Runs zvtool pack, unpack and list through the shell and checks exit status, messages and the
// files left behind. Scene files are put together byte by byte with SceneFile, and damaged or
// hostile packages are made by compressing a payload directly, since pack would not produce them.
// Zvtool collects each run in a ToolRun and removes its two capture files, so that later folder
// listings show only what the test and the tool made.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// env goes unquoted in front of the program, so it can be a variable setting such as
// ZV_MAX_PAYLOAD=64K or shell commands ending in &&. The capture files are named through dir, so a
// cd in env does not move them, and the redirections apply to zvtool alone.
ToolRun Zvtool(const TempDir& dir, const std::string& args, const std::string& env = "") {
    const std::string cmd = "cd '" + dir.Path().string() + "' && " + env +
                            " '" ZV_BINARY_DIR "/cli/zvtool' " + args + " >'" + (dir / ".out") + "' 2>'" +
                            (dir / ".err") + "'";
    ToolRun r;
    const int raw = std::system(cmd.c_str());
    // -1 marks a run that did not exit by itself, so it matches none of the expected statuses.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(dir / ".out");
    r.err = ReadFile(dir / ".err");
    std::filesystem::remove(dir / ".out");
    std::filesystem::remove(dir / ".err");
    return r;
}

// The length takes one byte, so a name can have at most 255: "cube.x" is written as 06 and its six
// letters, an empty name as a single zero byte.
void PutString(Bytes& b, const std::string& s) {
    b += static_cast<char>(s.size());  // short names only
    b += s;
}

struct Object {
    std::string mesh, texture;
};

// A scene file: version 4 (or the legacy form, without a version) with the
// given background image and objects; the numbers do not matter here.
Bytes SceneFile(const std::string& background, const std::vector<Object>& objects, bool legacy = false) {
    Bytes b;
    // Without this word the file starts with the colour, which is how the legacy form begins.
    if (!legacy) AppendLe32(b, 4);
    AppendLe32(b, 0xFF000000u);  // background colour
    if (!legacy)
        for (int i = 0; i < 6 + 2 + 6; ++i) AppendLe32(b, 0);  // shadow plane, rotation, camera
    PutString(b, background);
    // The count is taken from the list, so it agrees with the records unless a test cuts the bytes
    // afterwards.
    AppendLe32(b, static_cast<std::uint32_t>(objects.size()));
    for (const auto& o : objects) {
        for (int i = 0; i < 3; ++i) AppendLe32(b, 0);
        PutString(b, o.mesh);
        PutString(b, o.texture);
        // The legacy record is three words shorter: it has no shadow flag, motion or velocity.
        for (int i = 0; i < (legacy ? 29 : 32); ++i) AppendLe32(b, 0x3F800000u);
    }
    return b;
}

TEST(ZvtoolPackage, PackListUnpack) {
    TempDir dir;
    fs::create_directory(dir / "scenes");
    WriteFile(dir / "scenes/my.scene.zvw",
              SceneFile("sky.bmp", {{"cube.x", ""}, {"Ball.X", "wood.bmp"}, {"cube.x", "sky.bmp"}}));
    WriteFile(dir / "scenes/cube.x", "cube");
    // The scene asks for Ball.X, so on a file system that heeds letter case pack has to find the
    // file regardless of it, and store it under the scene's spelling.
    WriteFile(dir / "scenes/ball.x", "a ball, stored as Ball.X");
    WriteFile(dir / "scenes/wood.bmp", RandomBytes(5000, 9));
    WriteFile(dir / "scenes/sky.bmp", "sky");

    ToolRun r = Zvtool(dir, "pack scenes/my.scene.zvw");
    ASSERT_EQ(r.status, 0) << r.err;
    // The package name ends at the first dot of the scene name: my.scene.zvw gives my.zvp.
    EXPECT_EQ(r.out, "File Successfully Packed as scenes/my.zvp\n");

    r = Zvtool(dir, "list scenes/my.zvp");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string sceneSize = std::to_string(fs::file_size(dir / "scenes/my.scene.zvw"));
    // The scene comes first, then the background, then each object's mesh and texture. cube.x and
    // sky.bmp are both named twice but stored once.
    EXPECT_EQ(r.out, sceneSize + "\tmy.scene.zvw\n3\tsky.bmp\n4\tcube.x\n24\tBall.X\n5000\twood.bmp\n");

    // The folder is made first because unpack refuses a -C folder that does not exist.
    r = Zvtool(dir, "unpack scenes/my.zvp -C out", "mkdir out &&");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Listing(dir / "out"),
              (std::vector<std::string>{"Ball.X", "cube.x", "my.scene.zvw", "sky.bmp", "wood.bmp"}));
    EXPECT_EQ(ReadFile(dir / "out/Ball.X"), "a ball, stored as Ball.X");
    EXPECT_EQ(ReadFile(dir / "out/wood.bmp"), ReadFile(dir / "scenes/wood.bmp"));

    // Legacy scene files name their files the same way.
    WriteFile(dir / "old.zvw", SceneFile("", {{"cube.x", "tex.bmp"}}, true));
    WriteFile(dir / "cube.x", "c");
    WriteFile(dir / "tex.bmp", "t");
    r = Zvtool(dir, "pack old.zvw");
    ASSERT_EQ(r.status, 0) << r.err;
    // Without -C the files go to the current folder, here the new one, not to the folder of the
    // package.
    r = Zvtool(dir, "unpack ../old.zvp", "mkdir here && cd here &&");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Listing(dir / "here"), (std::vector<std::string>{"cube.x", "old.zvw", "tex.bmp"}));
}

TEST(ZvtoolPackage, FailuresExitNonZeroWithOneLine) {
    TempDir dir;
    WriteFile(dir / "s.zvw", SceneFile("", {{"missing.x", ""}}));
    WriteFile(dir / "empty.zvw", SceneFile("", {}));
    // The header and count take 69 bytes and the position 12 more, so 80 bytes end one byte short
    // of the first object's position.
    WriteFile(dir / "short.zvw", SceneFile("", {{"a.x", ""}}).substr(0, 80));
    // The compressed file is small; it is the unpacked 100000 bytes that pass the 64K limit, which
    // is 65536.
    WriteFile(dir / "big.zvp", ZlibCompress(MakePayload({{"big.x", Bytes(100000, 'b')}})));
    WriteFile(dir / "bad.zvp", ZlibCompress(MakePayload({{"../up.x", "x"}})));
    struct Case {
        std::string args, env;
        int status;
        std::string errStart;
    };
    // Status 2 is for a wrong command line or setting, 1 for work that failed. The value ' -1' is
    // quoted to keep its blank: strtoul would skip the blank and turn the minus into a huge
    // number, so a plain conversion would not refuse it.
    const std::vector<Case> cases = {
        {"", "", 2, "usage: zvtool"},
        {"frobnicate", "", 2, "zvtool: unknown command"},
        {"pack", "", 2, "zvtool pack: expects"},
        {"pack nothing.zvw", "", 1, "zvtool pack: cannot open"},
        {"pack s.zvw", "", 1, "zvtool pack: cannot find \"missing.x\""},
        {"pack empty.zvw", "", 1, "zvtool pack: No objects loaded."},
        {"pack short.zvw", "", 1, "zvtool pack: not a whole scene file: short.zvw"},
        {"unpack", "", 2, "zvtool unpack: expects"},
        {"unpack nothing.zvp", "", 1, "zvtool unpack: cannot open nothing.zvp: No such file or directory"},
        {"unpack bad.zvp", "", 1, "zvtool unpack: Error unpacking bad.zvp: Unsafe file name"},
        {"unpack big.zvp", "ZV_MAX_PAYLOAD=64K", 1,
         "zvtool unpack: Error unpacking big.zvp: Package payload exceeds"},
        {"list big.zvp", "ZV_MAX_PAYLOAD=lots", 2, "zvtool list: ZV_MAX_PAYLOAD is not a byte count"},
        {"unpack big.zvp", "ZV_MAX_PAYLOAD=' -1'", 2, "zvtool unpack: ZV_MAX_PAYLOAD is not a byte count"},
        {"list s.zvw", "", 1, "zvtool list: s.zvw: Damaged package"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = Zvtool(dir, c.args, c.env);
        EXPECT_EQ(r.status, c.status);
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
        // Only failed work is held to one line; a usage message may take more.
        if (c.status == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
    // No failed run may leave a package or an unpacked file. The unpack below succeeds and adds
    // big.x, so it has to come after this check.
    EXPECT_EQ(Listing(dir.Path()),
              (std::vector<std::string>{"bad.zvp", "big.zvp", "empty.zvw", "s.zvw", "short.zvw"}));

    // The big payload unpacks under the default limit.
    EXPECT_EQ(Zvtool(dir, "unpack big.zvp").status, 0);
}

TEST(ZvtoolPackage, ListEscapesNamesAndPackRefusesFilesFromOutsideTheFolder) {
    TempDir dir;
    // Names that would move the cursor, clear the screen or start a new line.
    WriteFile(dir / "p.zvp", ZlibCompress(MakePayload({{"a\x1b[2Jb.x", "1"}, {"line\nfeed.x", "22"}})));
    const ToolRun list = Zvtool(dir, "list p.zvp");
    EXPECT_EQ(list.status, 0) << list.err;
    // The control bytes 0x1B and 0x0A have to come out as visible text, which also keeps each
    // entry on one line.
    EXPECT_EQ(list.out, "1\ta\\x1B[2Jb.x\n2\tline\\x0Afeed.x\n");

    // A mesh that is a link to a file outside the scene's folder.
    TempDir outside;
    WriteFile(outside / "secret", "not for a package");
    std::filesystem::create_directory(dir / "scene");
    WriteFile(dir / "scene/s.zvw", SceneFile("", {{"cube.x", ""}}));
    std::filesystem::create_symlink(outside / "secret", dir / "scene/cube.x");
    const ToolRun pack = Zvtool(dir, "pack scene/s.zvw");
    EXPECT_EQ(pack.status, 1);
    EXPECT_EQ(pack.err, "zvtool pack: Error creating package: File outside the scene's folder: cube.x\n");
    // The refused pack must not leave a started s.zvp behind.
    EXPECT_EQ(Listing(dir / "scene"), (std::vector<std::string>{"cube.x", "s.zvw"}));

    // A link that stays inside the folder packs the file it names.
    std::filesystem::remove(dir / "scene/cube.x");
    WriteFile(dir / "scene/real.x", "mesh");
    // A relative target is resolved from the folder of the link, so this one leads to
    // scene/real.x.
    std::filesystem::create_symlink("real.x", dir / "scene/cube.x");
    ASSERT_EQ(Zvtool(dir, "pack scene/s.zvw").status, 0);
    Bytes payload;
    ASSERT_TRUE(ZlibDecompress(ReadFile(dir / "scene/s.zvp"), payload));
    // Neither the scene nor the file names contain "mesh", so it can only come from the content of
    // real.x.
    EXPECT_NE(payload.find("mesh"), std::string::npos);
}

// The package code says only "Unable to open file" or "Unable to create
// file"; zvtool names the path and the reason.
TEST(ZvtoolPackage, UnpackAndListNameThePathAndTheReason) {
    TempDir dir;
    WriteFile(dir / "p.zvp", ZlibCompress(MakePayload({{"cube.x", "c"}, {"sky.bmp", "s"}})));
    WriteFile(dir / "file.txt", "not a folder");
    // A folder in the place of the second entry makes its creation fail after cube.x has had its
    // turn.
    fs::create_directories(dir / "out/sky.bmp");
    const struct {
        const char* args;
        std::string err;
    } cases[] = {
        {"unpack nothing.zvp", "zvtool unpack: cannot open nothing.zvp: No such file or directory\n"},
        {"unpack out", "zvtool unpack: cannot open out: a folder, not a package\n"},
        {"unpack p.zvp -C no/such/dir",
         "zvtool unpack: cannot unpack into no/such/dir: No such file or directory\n"},
        {"unpack p.zvp -C file.txt", "zvtool unpack: cannot unpack into file.txt: not a folder\n"},
        {"unpack p.zvp -C out",
         "zvtool unpack: Error unpacking p.zvp: Unable to create file (out/sky.bmp is a folder)\n"},
        {"list nothing.zvp", "zvtool list: cannot open nothing.zvp: No such file or directory\n"},
        {"list out", "zvtool list: cannot open out: a folder, not a package\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = Zvtool(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
    // cube.x comes before the entry that fails, yet it must not remain: a failed unpack leaves the
    // folder as it was.
    EXPECT_EQ(Listing(dir / "out"), std::vector<std::string>{"sky.bmp"});
}

TEST(ZvtoolPackage, Help) {
    TempDir dir;
    const ToolRun all = Zvtool(dir, "--help");
    EXPECT_EQ(all.status, 0);
    for (const char* name : {"pack", "unpack", "list"}) {
        // The two blanks in front keep "pack" from matching inside the line for "unpack".
        EXPECT_NE(all.out.find(std::string("  ") + name + " "), std::string::npos) << name;
        const ToolRun one = Zvtool(dir, std::string(name) + " --help");
        EXPECT_EQ(one.status, 0);
        EXPECT_EQ(one.out.rfind(std::string("usage: zvtool ") + name, 0), 0u) << one.out;
    }
}

}  // namespace
