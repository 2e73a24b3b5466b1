// A steady scene renders without touching the heap: every buffer of the
// geometry stage, the shadows and the rasterizer is kept from one frame to the next.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/engine/raster_scene_fixture.h"

// The replacement pair below is malloc and free on both sides; GCC cannot see
// that once the calls are inlined into gtest's factories.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// Counts allocations only while a test asks for it; otherwise plain malloc.
void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace rm {
namespace {

using namespace rm::testing;

// One thread draws as the batches fill, several bin and draw by tiles: both
// keep their memory.
TEST(RasterAllocTest, SteadySceneRendersWithoutAllocating) {
    for (int threads : {1, 3}) {
        SceneFixture s(160, threads);
        s.device->SetQuality(kRenderGouraud);
        s.root->SetSceneBackgroundImage(
            std::make_shared<Texture>(2, 2, std::vector<std::uint32_t>{kRed, kBlue, kWhite, kBlack}));
        auto light = s.engine->CreateFrame(s.root);
        light->SetOrientation(nullptr, {0.2f, -0.5f, 1}, {0, 1, 0});
        auto sun = s.engine->CreateLightRGB(LightType::Directional, 1, 1, 1);
        light->AddLight(sun);
        auto texture = std::make_shared<Texture>(1, 1, std::vector<std::uint32_t>{kWhite});
        // A textured quad, a polygon of many corners and a face crossing the camera plane.
        s.AddMesh(FacingQuad(-2, -2, 2, 2, 10))->SetTexture(texture);
        auto polygon = std::make_shared<MeshBuilder>();
        std::vector<std::uint32_t> ring;
        for (int i = 0; i < 12; ++i) {
            MeshVertex v;
            const float a = -static_cast<float>(i) / 12 * 6.2831853f;
            v.position = {3 + std::cos(a), std::sin(a), 12};
            v.normal = {0, 0, -1};
            ring.push_back(polygon->AddVertex(v));
        }
        polygon->AddFace(std::span<const std::uint32_t>(ring.data(), ring.size()));
        s.AddMesh(polygon);
        // The polygon casts a shadow onto the floor below, as every scene object does.
        s.root->GetChildren().back()->AddVisual(s.engine->CreateShadow(polygon, sun, 0, -1, 0, 0, 1, 0));
        s.AddMesh(Quad({-20, -1, 40}, {20, -1, 40}, {20, -1, -10}, {-20, -1, -10}, kRed));
        for (int i = 0; i < 3; ++i) s.Draw();
        g_allocations = 0;
        g_counting = true;
        for (int i = 0; i < 3; ++i) {
            s.root->GetChildren().back()->AddRotation(CombineType::Before, 0, 1, 0, 0.01f);
            s.Draw();
        }
        g_counting = false;
        EXPECT_EQ(g_allocations.load(), 0) << threads << " threads";
        // The lit grey quad is really there.
        const std::uint32_t centre = s.At(80, 80);
        EXPECT_EQ(centre & 0xFF, (centre >> 8) & 0xFF);
        EXPECT_GT(centre & 0xFF, 150u);
    }
}

}  // namespace
}  // namespace rm
