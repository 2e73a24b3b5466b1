// A device drawing into memory handed in (a window system's shared image):
// the same pixels as in its own memory, nothing written there before the
// present wait has let the last frame go, and the changed area it reports
// covering every pixel that changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/aligned_allocator.h"
#include "tests/engine/raster_scene_fixture.h"

namespace rm {
namespace {

using namespace rm::testing;

constexpr int kSize = 300;  // 3 x 3 tiles of 128, the last ones partial

// A fixture whose device draws into `memory`, a small quad moving frame to frame.
struct MovingQuad {
    SceneFixture s;
    std::shared_ptr<Frame> frame;
    explicit MovingQuad(ColorMemory memory) : s(1) {
        s.device = s.engine->CreateDevice(kSize, kSize, std::move(memory));
        s.viewport = s.engine->CreateViewport(s.device, s.camera, 0, 0, kSize, kSize);
        s.root->SetSceneBackground(kBlue);
        frame = s.engine->CreateFrame(s.root);
        frame->AddVisual(FacingQuad(-0.5f, -0.5f, 0.5f, 0.5f, 10, kRed));
    }
    void Show(int i) {
        frame->SetPosition(s.root.get(), -4.0f + 0.9f * static_cast<float>(i), 0.3f * static_cast<float>(i),
                           0);
        s.Draw();
        s.device->Update();
    }
};

ColorMemory OutsideMemory() {
    auto pixels = std::make_shared<CacheAlignedVector<std::uint32_t>>(kSize * kSize, 0x12345678u);
    return {pixels->data(), pixels};
}

TEST(DevicePresentTest, MemoryHandedInGetsTheSamePixelsAndIsReadOnlyAfterTheWait) {
    MovingQuad own({});
    ColorMemory memory = OutsideMemory();
    const std::uint32_t* outside = memory.pixels;
    MovingQuad shared(std::move(memory));
    ASSERT_EQ(shared.s.device->Framebuffer(), outside);
    EXPECT_EQ(shared.s.At(0, 0), kBlack);  // opaque black before the first frame, as its own

    // Whoever shows the frame holds it until the wait: the frame presented
    // must still be there, untouched, when the device asks.
    std::vector<std::uint32_t> presented;
    int waits = 0, stale = 0;
    shared.s.device->SetPresentHook(
        [&](const Device& d) { presented.assign(d.Framebuffer(), d.Framebuffer() + kSize * kSize); });
    shared.s.device->SetPresentWait([&] {
        ++waits;
        if (!presented.empty() && !std::equal(presented.begin(), presented.end(), outside)) ++stale;
    });
    for (int i = 0; i < 8; ++i) {
        own.Show(i);
        shared.Show(i);
        EXPECT_EQ(shared.s.Pixels(), own.s.Pixels()) << "frame " << i;
    }
    EXPECT_GE(waits, 7);
    EXPECT_EQ(stale, 0);
}

TEST(DevicePresentTest, TheChangedAreaCoversEveryChangedPixelAndLittleMore) {
    MovingQuad m({});
    std::vector<std::uint32_t> last;
    for (int i = 0; i < 10; ++i) {
        m.Show(i);
        const std::vector<DeviceRect>& changed = m.s.device->GetChangedArea();
        std::vector<std::uint8_t> covered(kSize * kSize, 0);
        long area = 0;
        for (const DeviceRect& r : changed) {
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.width, kSize);
            ASSERT_LE(r.y + r.height, kSize);
            area += long{r.width} * r.height;
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x) covered[static_cast<size_t>(y) * kSize + x] = 1;
        }
        // Read only: a writable framebuffer makes all of the next frame changed.
        const Device& device = *m.s.device;
        const std::vector<std::uint32_t> now(device.Framebuffer(), device.Framebuffer() + kSize * kSize);
        if (i == 0) {
            EXPECT_EQ(area, long{kSize} * kSize);  // the first frame: all of it
        } else {
            // No rectangle overlaps another, and every pixel that changed is in one.
            EXPECT_EQ(area, std::count(covered.begin(), covered.end(), 1));
            for (int p = 0; p < kSize * kSize; ++p) {
                if (now[static_cast<size_t>(p)] != last[static_cast<size_t>(p)]) {
                    ASSERT_TRUE(covered[static_cast<size_t>(p)]) << "frame " << i << " pixel " << p;
                }
            }
            // About the quad's place in both frames (30 x 30 pixels, moved
            // 27 across and 9 down): far less than the tiles it touches.
            EXPECT_LE(area, 3000) << "frame " << i;
            EXPECT_GT(area, 0) << "frame " << i;
        }
        last = now;
    }
    // A write through the framebuffer: everything may have changed.
    m.s.device->Framebuffer()[0] = kWhite;
    m.s.device->Update();
    ASSERT_EQ(m.s.device->GetChangedArea().size(), 1u);
    EXPECT_EQ(m.s.device->GetChangedArea()[0].width, kSize);
    EXPECT_EQ(m.s.device->GetChangedArea()[0].height, kSize);
}

}  // namespace
}  // namespace rm
