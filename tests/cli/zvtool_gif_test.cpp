// zvtool gif, run as the built program; giflib reads back what it wrote.
#include <gtest/gtest.h>

#include <cstdlib>

#include "scene/visual_object.h"
#include "tests/cli/zvtool_scene_support.h"

namespace zv::cli_test {
namespace {

test::DecodedGif DecodeGifFile(const std::string& path) {
    const std::string bytes = Slurp(path);
    return test::DecodeWithGiflib(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Summed channel differences between a decoded frame and a picture.
long long Distance(const std::vector<std::uint32_t>& frame, const Picture& picture) {
    long long sum = 0;
    for (std::size_t i = 0; i < frame.size() && i < picture.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs(static_cast<int>(frame[i] >> shift & 0xFF) -
                            static_cast<int>(picture.pixels[i] >> shift & 0xFF));
    return sum;
}

// Frames follow the animation: a spinning object or the scene rotation
// changes the picture from one frame to the next; a scene at rest with the
// rotation off gives the same picture every time. The first frame is the
// scene as opened: the picture render makes.
TEST(ZvtoolGif, CapturesOneFramePerMotionStep) {
    struct Case {
        const char* name;
        std::int32_t motion;
        std::int32_t sceneRotation;
        bool framesDiffer;
    };
    const Case cases[] = {
        {"spin", kMotionSpinY, 0, true},
        {"scene rotation", kMotionNone, 1, true},
        {"at rest", kMotionNone, 0, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        CopySamples(dir.File(""), {"cube.x", "checker.bmp"});
        SceneHeader h;
        h.sceneRotation = c.sceneRotation;
        h.rotationSpeed = 0.3f;
        SceneRecord cube = Sample("cube.x", "checker.bmp", 6.0f);
        cube.motion = c.motion;
        cube.velocity = 0.3f;
        Spill(dir.File("s.zvw"), SceneBytes(h, {cube}));

        const ToolRun run = Zvtool(dir, "gif s.zvw -o s.gif --frames 3 --size 64x48");
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name;  // no progress line off a terminal
        const test::DecodedGif gif = DecodeGifFile(dir.File("s.gif"));
        ASSERT_TRUE(gif.ok) << c.name;
        EXPECT_EQ(gif.width, 64);
        EXPECT_EQ(gif.height, 48);
        ASSERT_EQ(gif.images.size(), 3u) << c.name;
        for (const auto& image : gif.images) {
            EXPECT_EQ(image.width, 64);
            EXPECT_EQ(image.height, 48);
        }
        EXPECT_EQ(gif.images[0].colours != gif.images[1].colours, c.framesDiffer) << c.name;
        EXPECT_EQ(gif.images[1].colours != gif.images[2].colours, c.framesDiffer) << c.name;

        ASSERT_EQ(Zvtool(dir, "render s.zvw -o s.bmp --size 64x48").status, 0);
        Picture opened;
        ASSERT_TRUE(ReadBmp(dir.File("s.bmp"), opened));
        // The first frame differs from that picture by the colour reduction
        // alone, the second by one step of the motion too.
        if (c.framesDiffer) {
            EXPECT_LT(3 * Distance(gif.images[0].colours, opened), Distance(gif.images[1].colours, opened))
                << c.name;
        }
    }
}

TEST(ZvtoolGif, TwoFramesOfTheDefaultSize) {
    TempDir dir;
    CopySamples(dir.File(""), {"cube.x"});
    Spill(dir.File("s.zvw"), SceneBytes(SceneHeader{}, {Sample("cube.x", "", 6.0f)}));
    const ToolRun run = Zvtool(dir, "gif s.zvw -o s.gif --frames 2");
    ASSERT_EQ(run.status, 0) << run.err;
    const test::DecodedGif gif = DecodeGifFile(dir.File("s.gif"));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.images.size(), 2u);
    EXPECT_EQ(gif.width, 128);
    EXPECT_EQ(gif.height, 128);
}

TEST(ZvtoolGif, RefusesFrameCountsAndSizesOutOfRange) {
    TempDir dir;
    CopySamples(dir.File(""), {"cube.x"});
    Spill(dir.File("s.zvw"), SceneBytes(SceneHeader{}, {Sample("cube.x", "", 6.0f)}));
    for (const char* args :
         {"--frames 1", "--frames 501", "--frames 0", "--frames -3", "--frames 12x", "--frames 99999999999",
          "--frames", "--size 64", "--frames 500 --size 4096x4096"}) {
        const ToolRun run = Zvtool(dir, std::string("gif s.zvw -o s.gif ") + args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.err.rfind("zvtool gif: ", 0), 0u) << args << ": " << run.err;
    }
    // Only GIF is written, whatever the letter case.
    for (const char* output : {"s.bmp", "s.gif.png", "s"}) {
        const ToolRun run = Zvtool(dir, std::string("gif s.zvw -o ") + output);
        EXPECT_EQ(run.status, 2) << output;
        EXPECT_EQ(run.err,
                  std::string("zvtool gif: -o expects a name ending in .gif, not \"") + output + "\"\n");
    }
    for (const char* name : {"s.gif", "s.bmp", "s.gif.png", "s"}) EXPECT_FALSE(fs::exists(dir.File(name)));
    EXPECT_EQ(Zvtool(dir, "gif s.zvw -o S.GIF --frames 2 --size 8x8").status, 0);
    EXPECT_EQ(Zvtool(dir, "gif nothere.zvw -o s.gif").status, 1);
}

}  // namespace
}  // namespace zv::cli_test
