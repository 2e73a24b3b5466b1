#include <gtest/gtest.h>

#include "engine/device.h"
#include "engine/frame.h"
#include "engine/light.h"
#include "engine/mesh_builder.h"
#include "engine/shadow.h"
#include "engine/viewport.h"

namespace rm {
namespace {

// A quad over [x0, x1] x [y0, y1] at depth z, facing the camera (-z) unless flipped.
std::shared_ptr<MeshBuilder> Quad(float x0, float x1, float y0, float y1, float z, bool flipped = false) {
    auto m = std::make_shared<MeshBuilder>();
    for (Vector3 p : {Vector3{x0, y0, z}, Vector3{x0, y1, z}, Vector3{x1, y1, z}, Vector3{x1, y0, z}}) {
        MeshVertex v;
        v.position = p;
        m->AddVertex(v);
    }
    if (flipped)
        m->AddFace({3, 2, 1, 0});
    else
        m->AddFace({0, 1, 2, 3});
    return m;
}

// A 64 x 64 viewport; the camera at (0, 0, -5) looks along +z, so the pixel
// centre (32.5, 32.5) looks along world x = y = 1/128 of the depth.
struct PickScene {
    std::shared_ptr<Frame> root = std::make_shared<Frame>();
    std::shared_ptr<Frame> group = std::make_shared<Frame>();
    std::shared_ptr<Frame> nearFrame = std::make_shared<Frame>();
    std::shared_ptr<Frame> farFrame = std::make_shared<Frame>();
    std::shared_ptr<Frame> camera = std::make_shared<Frame>();
    Viewport viewport{nullptr, camera, 0, 0, 64, 64};
    PickScene() {
        root->AddChild(group);
        group->AddChild(nearFrame);
        root->AddChild(farFrame);
        root->AddChild(camera);
        camera->SetPosition(nullptr, 0, 0, -5);
    }
};

TEST(PickTest, OverlappingMeshesComeNearestFirstWithTheirFramePaths) {
    PickScene s;
    auto nearMesh = Quad(-1, 1, -1, 1, 0);
    auto farMesh = Quad(-2, 2, -2, 2, 0);
    s.nearFrame->AddVisual(nearMesh);
    s.farFrame->SetPosition(nullptr, 0, 0, 3);
    s.farFrame->AddVisual(farMesh);
    // Added first but farther: the order must come from depth.
    s.root->DeleteChild(s.group.get());
    s.root->AddChild(s.group);

    const auto hits = s.viewport.Pick(32, 32);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].visual, nearMesh);
    EXPECT_EQ(hits[0].frames, (std::vector<std::shared_ptr<Frame>>{s.root, s.group, s.nearFrame}));
    EXPECT_EQ(hits[1].visual, farMesh);
    EXPECT_EQ(hits[1].frames, (std::vector<std::shared_ptr<Frame>>{s.root, s.farFrame}));
    EXPECT_EQ(hits[0].faceIndex, 0u);
    EXPECT_NEAR(hits[0].position.z, 100.0f * 4.0f / (99.0f * 5.0f), 1e-5f);
    EXPECT_NEAR(hits[1].position.z, 100.0f * 7.0f / (99.0f * 8.0f), 1e-5f);
    EXPECT_NEAR(hits[0].position.x, 32.5f, 1e-6f);

    // Pixel (17, 32) looks at x = -1.13 at the near quad's depth and -1.81 at
    // the far one's: only the far quad is under it.
    const auto side = s.viewport.Pick(17, 32);
    ASSERT_EQ(side.size(), 1u);
    EXPECT_EQ(side[0].visual, farMesh);
    EXPECT_TRUE(s.viewport.Pick(0, 0).empty());    // off both meshes
    EXPECT_TRUE(s.viewport.Pick(64, 32).empty());  // outside the viewport
}

TEST(PickTest, BackFacesShadowsAndThingsBehindTheCameraAreNotPicked) {
    PickScene s;
    s.nearFrame->AddVisual(Quad(-1, 1, -1, 1, 0, /*flipped=*/true));
    s.farFrame->AddVisual(Quad(-1, 1, -1, 1, -8));  // behind the camera
    auto light = std::make_shared<Light>(LightType::Directional, ColorRGB{1, 1, 1});
    s.root->AddLight(light);
    s.nearFrame->AddVisual(
        std::make_shared<Shadow>(Quad(-1, 1, -1, 1, 1), light, Vector3{0, 0, 2}, Vector3{0, 0, -1}));
    EXPECT_TRUE(s.viewport.Pick(32, 32).empty());

    // Turning the camera round shows the front of the flipped quad.
    s.camera->SetPosition(nullptr, 0, 0, 5);
    s.camera->SetOrientation(nullptr, {0, 0, -1}, {0, 1, 0});
    EXPECT_EQ(s.viewport.Pick(32, 32).size(), 1u);
}

TEST(PickTest, AMeshCrossingTheFrontPlaneIsClippedNotLost) {
    PickScene s;
    // A floor-like quad reaching from behind the camera to far ahead, under the eye.
    auto floor = std::make_shared<MeshBuilder>();
    for (Vector3 p : {Vector3{-5, -1, -10}, Vector3{-5, -1, 20}, Vector3{5, -1, 20}, Vector3{5, -1, -10}}) {
        MeshVertex v;
        v.position = p;
        floor->AddVertex(v);
    }
    floor->AddFace({0, 1, 2, 3});  // seen from above
    s.nearFrame->AddVisual(floor);
    const auto hits = s.viewport.Pick(32, 60);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_GE(hits[0].position.z, 0.0f);
    EXPECT_LE(hits[0].position.z, 1.0f);
}

TEST(PickTest, OneEntryPerInstanceAndSharedEdgesBelongToOneSide) {
    PickScene s;
    auto mesh = Quad(-1, 1, -1, 1, 0);
    s.nearFrame->AddVisual(mesh);
    s.farFrame->AddVisual(mesh);
    s.farFrame->SetPosition(nullptr, 0, 0, 1);
    const auto twice = s.viewport.Pick(32, 32);
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0].frames.back(), s.nearFrame);
    EXPECT_EQ(twice[1].frames.back(), s.farFrame);

    // Two quads meeting exactly on the pixel centre's column x = 5/128 (at depth 5):
    // the centre on the shared edge goes to exactly one of them, the one on the right.
    PickScene e;
    const float edge = 5.0f / 128.0f;
    auto left = Quad(-1, edge, -1, 1, 0), right = Quad(edge, 1, -1, 1, 0);
    e.nearFrame->AddVisual(left);
    e.nearFrame->AddVisual(right);
    const auto hits = e.viewport.Pick(32, 40);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].visual, right);
}

}  // namespace
}  // namespace rm

namespace rm {
namespace {

// Picking and drawing must agree pixel for pixel, edges included.
TEST(PickTest, PicksExactlyThePixelsTheRendererDraws) {
    auto device = std::make_shared<Device>(40, 30);
    device->SetQuality(kRenderUnlitFlat);  // raw face colour: white on the black background
    auto root = std::make_shared<Frame>(), camera = std::make_shared<Frame>(),
         holder = std::make_shared<Frame>();
    root->AddChild(camera);
    root->AddChild(holder);
    camera->SetPosition(nullptr, 0.3f, -0.2f, -4);
    holder->AddRotation(CombineType::Replace, 0.2f, 0.5f, 1, 0.4f);
    auto mesh = std::make_shared<MeshBuilder>();
    for (Vector3 p : {Vector3{-1, -0.7f, 0}, Vector3{-0.6f, 0.9f, 0.3f}, Vector3{0.8f, 0.5f, -0.2f},
                      Vector3{0.9f, -0.8f, 0.1f}, Vector3{0.1f, -1.2f, 1.5f}}) {
        MeshVertex v;
        v.position = p;
        mesh->AddVertex(v);
    }
    mesh->AddFace({0, 1, 2, 3});
    mesh->AddFace({0, 3, 4});
    mesh->AddFace({4, 3, 0});  // its back, never drawn
    holder->AddVisual(mesh);
    Viewport viewport(device, camera, 3, 2, 34, 26);
    ASSERT_TRUE(viewport.Clear());
    ASSERT_TRUE(viewport.Render(*root));

    int covered = 0;
    for (int y = 2; y < 28; ++y)
        for (int x = 3; x < 37; ++x) {
            const bool drawn = (device->Framebuffer()[y * 40 + x] & 0xFFFFFF) != 0;
            const auto hits = viewport.Pick(x, y);
            EXPECT_EQ(drawn, !hits.empty()) << "pixel " << x << ", " << y;
            if (!hits.empty()) {
                EXPECT_NE(hits[0].faceIndex, 2u);
            }
            covered += drawn;
        }
    EXPECT_GT(covered, 100);
}

}  // namespace
}  // namespace rm
