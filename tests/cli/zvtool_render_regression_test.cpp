// Rendering regression: each line of the table renders one scene with zvtool
// and compares the picture with its baseline in tests/fixtures/render/ under a
// largest and a mean per-channel difference. A failing picture is kept as
// <build dir>/tests/render-actual/<name>.png for a look.
//
// The baselines are our renderer's own output, checked by eye when they were
// made. After a deliberate change to the renderer, rerun the test with
// ZV_UPDATE_RENDER_BASELINES=1 to write new ones, and look at them before
// committing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "scene/scene_file_info.h"
#include "tests/cli/zvtool_scene_support.h"

namespace zv::cli_test {
namespace {

// Scenes made here, beside the sample scene of examples/demo. They name the
// sample files, which the test copies next to them.

// Two textured objects over a white background, their shadows on the plane.
std::string TexturedShadows() {
    SceneHeader h;
    SceneRecord cube = Sample("cube.x", "checker.bmp", 3.5f, {-8.0f, 3.0f, 0.0f});
    cube.orientDir = {0.5f, 0.3f, 0.8f};
    SceneRecord sphere = Sample("sphere.x", "marble.bmp", 5.0f, {9.0f, -1.0f, 4.0f});
    return SceneBytes(h, {cube, sphere});
}

// A version 3 file: the camera turned and looking down, a coloured
// background, a mesh colour, an emissive material and an object without shadow.
std::string TurnedCameraAndMaterials() {
    SceneHeader h;
    h.background = 0xFF203040;
    h.cameraDir = {0.4f, -0.35f, 0.85f};
    h.cameraUp = {0.0f, 1.0f, 0.0f};
    SceneRecord cone = Sample("cone.x", "", 2.0f, {-9.0f, 0.0f, 0.0f});
    cone.color = 0xFF30C060;
    SceneRecord torus = Sample("torus.x", "wood.bmp", 2.0f, {8.0f, 4.0f, 0.0f});
    torus.orientDir = {0.0f, 0.8f, 0.6f};
    torus.emissiveR = 0.4f;
    SceneRecord cube = Sample("cube.x", "checker.bmp", 3.0f, {2.0f, -6.0f, -6.0f});
    cube.shadow = 0;
    return SceneBytes(h, {cone, torus, cube}, 3);
}

struct SceneSource {
    const char* file;       // relative to the source root, or null
    std::string (*make)();  // when file is null
};

struct RenderCase {
    const char* name;  // baseline tests/fixtures/render/<name>.png
    SceneSource scene;
    const char* size;
    int maxDiff;      // largest difference of one channel of one pixel, 0 to 255
    double meanDiff;  // mean difference over every channel of every pixel
};

const RenderCase kCases[] = {
    {"demo", {"examples/demo/demo.zvw", nullptr}, "320x240", 48, 0.5},
    {"demo_portrait", {"examples/demo/demo.zvw", nullptr}, "150x200", 48, 0.5},
    {"textured_shadows", {nullptr, TexturedShadows}, "320x240", 48, 0.5},
    {"turned_camera_materials", {nullptr, TurnedCameraAndMaterials}, "320x240", 48, 0.5},
};

std::string SceneBytesOf(const SceneSource& source) {
    return source.file ? Slurp(std::string(ZV_SOURCE_DIR "/") + source.file) : source.make();
}

// The scene and every file it names, from beside the scene file or from the samples.
void StageScene(const SceneSource& source, const std::string& bytes, const fs::path& folder) {
    Spill((folder / "scene.zvw").string(), bytes);
    const fs::path from = source.file ? (fs::path(ZV_SOURCE_DIR) / source.file).parent_path()
                                      : fs::path(ZV_SOURCE_DIR) / "examples/demo";
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const SceneFileInfo info = ReadSceneFileInfo(std::span<const std::uint8_t>(data, bytes.size()));
    ASSERT_TRUE(info.complete) << info.error;
    for (const std::string& name : SceneFileReferences(info))
        fs::copy_file(from / name, folder / name, fs::copy_options::overwrite_existing);
}

struct Difference {
    int max = 0;
    double mean = 0;
};

Difference Compare(const Picture& a, const Picture& b) {
    Difference d;
    long long sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int ca = static_cast<int>(a.pixels[i] >> shift & 0xFF);
            const int cb = static_cast<int>(b.pixels[i] >> shift & 0xFF);
            d.max = std::max(d.max, std::abs(ca - cb));
            sum += std::abs(ca - cb);
        }
    d.mean = a.pixels.empty() ? 0.0 : static_cast<double>(sum) / (3.0 * static_cast<double>(a.pixels.size()));
    return d;
}

class RenderRegression : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderRegression, MatchesBaseline) {
    const RenderCase& c = GetParam();
    TempDir dir;
    StageScene(c.scene, SceneBytesOf(c.scene), dir.File(""));
    if (HasFatalFailure()) return;
    const ToolRun run = Zvtool(dir, std::string("render scene.zvw -o actual.png --size ") + c.size);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const fs::path baseline = fs::path(ZV_FIXTURES_DIR) / "render" / (std::string(c.name) + ".png");
    const char* update = std::getenv("ZV_UPDATE_RENDER_BASELINES");
    if (update && std::string(update) == "1") {
        fs::create_directories(baseline.parent_path());
        fs::copy_file(dir.File("actual.png"), baseline, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << baseline;
    }

    Picture actual, expected;
    ASSERT_TRUE(DecodePng(dir.File("actual.png"), actual));
    ASSERT_TRUE(DecodePng(baseline.string(), expected)) << "no baseline " << baseline;
    bool same = actual.width == expected.width && actual.height == expected.height;
    EXPECT_TRUE(same) << c.name << ": " << actual.width << "x" << actual.height << ", the baseline is "
                      << expected.width << "x" << expected.height;
    if (same) {
        const Difference d = Compare(actual, expected);
        EXPECT_LE(d.max, c.maxDiff) << c.name;
        EXPECT_LE(d.mean, c.meanDiff) << c.name;
        same = d.max <= c.maxDiff && d.mean <= c.meanDiff;
    }
    if (!same) {
        const fs::path kept =
            fs::path(ZV_BINARY_DIR) / "tests/render-actual" / (std::string(c.name) + ".png");
        fs::create_directories(kept.parent_path());
        fs::copy_file(dir.File("actual.png"), kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << "the picture rendered is kept as " << kept;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, RenderRegression, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RenderCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zv::cli_test
