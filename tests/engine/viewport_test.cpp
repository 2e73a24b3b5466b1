/*
 * Checks how a viewport maps world and camera points to pixels and depth and back, and which
 * settings it refuses. Each test makes its own View, so changed settings do not leak from one test
 * to another. The last test carries one viewport through a chain of settings, so its steps depend
 * on their order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/device.h"
#include "engine/frame.h"
#include "engine/viewport.h"

namespace rm {
namespace {

// A 640 x 480 viewport whose camera sits at (0,0,-5) looking along +z.
struct View {
    std::shared_ptr<Frame> scene = std::make_shared<Frame>();
    std::shared_ptr<Frame> camera = std::make_shared<Frame>();
    // Must stay declared after camera: members are initialised in declaration order, and the
    // viewport takes the camera here.
    Viewport viewport{nullptr, camera, 0, 0, 640, 480};
    View() {
        scene->AddChild(camera);
        camera->SetPosition(nullptr, 0, 0, -5);
    }
};

TEST(ViewportTest, DefaultsAndValidation) {
    View v;
    EXPECT_EQ(v.viewport.GetField(), 0.5f);
    EXPECT_EQ(v.viewport.GetFront(), 1.0f);
    EXPECT_EQ(v.viewport.GetBack(), 100.0f);
    EXPECT_EQ(v.viewport.GetProjection(), ProjectionType::Perspective);
    // Front has to lie strictly between 0 and back: 100 equals the default back and is refused, as
    // is a back of 1, the default front.
    EXPECT_FALSE(v.viewport.SetFront(0.0f));
    EXPECT_FALSE(v.viewport.SetFront(100.0f));
    EXPECT_FALSE(v.viewport.SetBack(1.0f));
    EXPECT_FALSE(v.viewport.SetField(-1.0f));
    EXPECT_EQ(v.viewport.GetFront(), 1.0f);
    EXPECT_TRUE(v.viewport.SetBack(50.0f));
    EXPECT_TRUE(v.viewport.SetFront(2.0f));
}

TEST(ViewportTest, ProjectsAsTheCameraConventionSays) {
    struct Case {
        const char* name;
        Vector3 world;
        Vector3 screen;  // sx, sy, zb
    };
    // s = 320; a point at camera depth 1 and x = 0.5 lands on the right edge.
    const Case cases[] = {
        {"centre on the front plane", {0, 0, -4}, {320, 240, 0}},
        {"right edge at depth 1", {0.5f, 0, -4}, {640, 240, 0}},
        {"vertical half extent 0.375", {0, 0.375f, -4}, {320, 0, 0}},
        {"depth 2 halves the offset", {0.5f, -0.5f, -3}, {480, 400, 100.0f * 1.0f / (99.0f * 2.0f)}},
        {"back plane", {0, 0, 95}, {320, 240, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View v;
        const Vector4 t = v.viewport.Transform(c.world);
        EXPECT_NEAR(t.x / t.w, c.screen.x, 1e-3f);
        EXPECT_NEAR(t.y / t.w, c.screen.y, 1e-3f);
        EXPECT_NEAR(t.z / t.w, c.screen.z, 1e-5f);
        // w carries the camera depth: with the camera at z = -5, world z = -3 gives 2.
        EXPECT_NEAR(t.w, c.world.z + 5.0f, 1e-5f);
        const Vector3 back = v.viewport.InverseTransform(t);
        EXPECT_NEAR(back.x, c.world.x, 1e-3f);
        EXPECT_NEAR(back.y, c.world.y, 1e-3f);
        // Looser than x and y because depth is squeezed near the back plane: at depth 100 a change
        // of 1e-6 in z/w moves z by about 0.01.
        EXPECT_NEAR(back.z, c.world.z, 1e-2f);
    }
}

TEST(ViewportTest, FrontZoomsAndPlaneMovesTheWindow) {
    View v;
    v.viewport.SetFront(2.0f);  // h stays on the front plane: twice the magnification
    Vector3 s = v.viewport.ProjectCameraPoint({0.25f, 0, 2});
    EXPECT_NEAR(s.x, 480.0f, 1e-3f);
    v.viewport.SetFront(1.0f);
    // An off-centre window [0, 1] x [0, 0.75] puts camera point (0.5, 0.375, 1) in the centre.
    v.viewport.SetPlane(0, 1, 0, 0.75f);
    s = v.viewport.ProjectCameraPoint({0.5f, 0.375f, 1});
    EXPECT_NEAR(s.x, 320.0f, 1e-3f);
    EXPECT_NEAR(s.y, 240.0f, 1e-3f);
    v.viewport.SetPlane(1, 0, 0, 1);  // inverted: ignored
    float l, r, b, t;
    v.viewport.GetPlane(l, r, b, t);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 1.0f);
    v.viewport.SetField(0.5f);  // back to the centred square
    v.viewport.GetPlane(l, r, b, t);
    EXPECT_EQ(l, -0.5f);
    EXPECT_EQ(t, 0.5f);

    // With uniform scaling y = 0.5 would use the 320 scale of x and land at 240 - 320 = -80.
    v.viewport.SetUniformScaling(false);  // y now fills the height
    s = v.viewport.ProjectCameraPoint({0, 0.5f, 1});
    EXPECT_NEAR(s.y, 0.0f, 1e-3f);

    v.viewport.SetUniformScaling(true);
    v.viewport.SetProjection(ProjectionType::Orthographic);
    // Without the perspective divide x = 0.5 reaches the right edge even at depth 50, and z is
    // linear: (50 - 1) / (100 - 1).
    s = v.viewport.ProjectCameraPoint({0.5f, 0, 50});
    EXPECT_NEAR(s.x, 640.0f, 1e-3f);
    EXPECT_NEAR(s.z, 49.0f / 99.0f, 1e-5f);
}

}  // namespace
}  // namespace rm
