// zvtool render, run as the built program on scene files made here.
#include <gtest/gtest.h>

#include "tests/cli/zvtool_scene_support.h"

namespace zv::cli_test {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// A textured cube in the middle, turned so that three faces show, casting its
// shadow on the plane below.
std::string CubeScene(std::uint32_t background = 0xFFFFFFFF) {
    SceneHeader h;
    h.background = background;
    SceneRecord cube = Sample("cube.x", "checker.bmp", 6.0f);
    cube.orientDir = {0.5f, 0.3f, 0.8f};
    return SceneBytes(h, {cube});
}

bool IsBlack(std::uint32_t p) {
    return p == 0;
}

TEST(ZvtoolRender, ShowsTheSceneAsOpenedFromItsOwnFolder) {
    TempDir dir;
    // The scene names its files bare: they are found in the scene's folder,
    // and the picture lands where the command was started.
    CopySamples(dir.File("scenes"), {"cube.x", "checker.bmp"});
    Spill(dir.File("scenes/cube.zvw"), CubeScene());

    const ToolRun run = Zvtool(dir, "render scenes/cube.zvw -o out.bmp");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Picture pic;
    ASSERT_TRUE(ReadBmp(dir.File("out.bmp"), pic));
    ASSERT_EQ(pic.width, 640);
    ASSERT_EQ(pic.height, 480);
    for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 40}})
        EXPECT_EQ(pic.At(x, y), kWhite) << x << "," << y;
    EXPECT_NE(pic.At(320, 240), kWhite);
    // The shadow: black on the plane below the cube, nowhere above it.
    int shadowBelow = 0, shadowAbove = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            if (IsBlack(pic.At(x, y))) ++(y > 300 ? shadowBelow : shadowAbove);
    EXPECT_GT(shadowBelow, 100);
    EXPECT_EQ(shadowAbove, 0);
}

TEST(ZvtoolRender, PngHoldsTheSamePictureAsBmp) {
    TempDir dir;
    CopySamples(dir.File(""), {"cube.x", "checker.bmp"});
    Spill(dir.File("cube.zvw"), CubeScene(0xFF3366CC));
    ASSERT_EQ(Zvtool(dir, "render cube.zvw -o out.bmp --size 161x97").status, 0);
    const ToolRun run = Zvtool(dir, "render cube.zvw -o OUT.PNG --size 161x97");
    ASSERT_EQ(run.status, 0) << run.err;
    Picture bmp, png;
    ASSERT_TRUE(ReadBmp(dir.File("out.bmp"), bmp));
    ASSERT_TRUE(DecodePng(dir.File("OUT.PNG"), png));
    EXPECT_EQ(png.width, 161);
    EXPECT_EQ(png.height, 97);
    EXPECT_EQ(png.pixels, bmp.pixels);
    EXPECT_EQ(png.At(0, 0), 0x3366CCu);  // the file's background colour
}

TEST(ZvtoolRender, DroppedObjectsAndCutFilesWarnButRender) {
    TempDir dir;
    CopySamples(dir.File(""), {"cube.x", "checker.bmp"});
    SceneHeader h;
    SceneRecord cube = Sample("cube.x", "checker.bmp", 6.0f);
    cube.orientDir = {0.5f, 0.3f, 0.8f};
    const std::string scene = SceneBytes(h, {Sample("missing.x", "", 6.0f), cube});
    Spill(dir.File("s.zvw"), scene);
    ToolRun run = Zvtool(dir, "render s.zvw -o s.bmp --size 64x48");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Unable to Load Mesh"), std::string::npos) << run.err;
    Picture pic;
    ASSERT_TRUE(ReadBmp(dir.File("s.bmp"), pic));
    EXPECT_NE(pic.At(32, 24), kWhite);  // the cube that did load

    // Cut inside the second record: the first one's missing mesh is all there
    // was, so the picture is empty and the tool says where the file ended.
    Spill(dir.File("cut.zvw"), scene.substr(0, scene.size() - 10));
    run = Zvtool(dir, "render cut.zvw -o cut.bmp --size 64x48");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning"), std::string::npos) << run.err;
    ASSERT_TRUE(ReadBmp(dir.File("cut.bmp"), pic));
    EXPECT_EQ(pic.At(32, 24), kWhite);
}

TEST(ZvtoolRender, RefusesBadCommandLinesAndFiles) {
    TempDir dir;
    struct Case {
        const char* args;
        int status;
    };
    const Case cases[] = {
        {"render", 2},
        {"render s.zvw", 2},
        {"render -o x.bmp", 2},
        {"render s.zvw -o", 2},
        {"render s.zvw -o x.bmp --size 0x10", 2},
        {"render s.zvw -o x.bmp --size 10x", 2},
        {"render s.zvw -o x.bmp --size -5x10", 2},
        {"render s.zvw -o x.bmp --size 10x10x", 2},
        {"render s.zvw -o x.bmp --size 9000x10", 2},
        {"render s.zvw -o x.bmp --bogus", 2},
        {"render a.zvw b.zvw -o x.bmp", 2},
        {"render nothere.zvw -o x.bmp", 1},
        {"render folder -o x.bmp", 1},
        {"render folder/nothere.zvw -o x.bmp", 1},
        {"render s.zvw -o no/such/folder/x.bmp", 1},
        // Only the formats it writes, whatever the letter case.
        {"render s.zvw -o x.jpg", 2},
        {"render s.zvw -o x", 2},
        {"render s.zvw -o x.bmp.txt", 2},
        {"render s.zvw -o x.gif", 2},
    };
    CopySamples(dir.File(""), {"cube.x"});
    fs::create_directory(dir.File("folder"));
    Spill(dir.File("s.zvw"), SceneBytes(SceneHeader{}, {Sample("cube.x", "", 1.0f)}));
    for (const Case& c : cases) {
        const ToolRun run = Zvtool(dir, c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        // One line, naming the command.
        EXPECT_EQ(run.err.rfind("zvtool render: ", 0), 0u) << c.args << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.args << ": " << run.err;
    }
    for (const char* name : {"x.bmp", "x.jpg", "x", "x.bmp.txt", "x.gif"})
        EXPECT_FALSE(fs::exists(dir.File(name)));
    EXPECT_EQ(Zvtool(dir, "render s.zvw -o X.BMP --size 8x8").status, 0);
    EXPECT_EQ(Zvtool(dir, "render --help").status, 0);
}

}  // namespace
}  // namespace zv::cli_test
