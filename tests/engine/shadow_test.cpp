#include <gtest/gtest.h>

#include "engine/frame.h"
#include "engine/light.h"
#include "engine/mesh_builder.h"
#include "engine/shadow.h"

namespace rm {
namespace {

void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// One triangle at height 2 and one reaching up to height 6, over the floor y = -1.
std::shared_ptr<MeshBuilder> Caster() {
    auto m = std::make_shared<MeshBuilder>();
    for (Vector3 p : {Vector3{0, 2, 0}, Vector3{1, 2, 0}, Vector3{0, 2, 1}, Vector3{0, 6, 0}}) {
        MeshVertex v;
        v.position = p;
        m->AddVertex(v);
    }
    m->AddFace({0, 1, 2});
    m->AddFace({0, 3, 1});
    return m;
}

struct Lamp {
    std::shared_ptr<Frame> frame = std::make_shared<Frame>();
    std::shared_ptr<Light> light;
    Lamp(LightType type, Vector3 at, Vector3 dir) : light(std::make_shared<Light>(type, ColorRGB{1, 1, 1})) {
        frame->SetPosition(nullptr, at.x, at.y, at.z);
        frame->SetOrientation(nullptr, dir, std::abs(dir.y) > 0.9f ? Vector3{0, 0, 1} : Vector3{0, 1, 0});
        frame->AddLight(light);
    }
};

TEST(ShadowTest, DirectionalLightProjectsAlongItsDirection) {
    Lamp lamp(LightType::Directional, {50, 50, 50}, {1, -1, 0});  // position does not matter
    Shadow shadow(Caster(), lamp.light, {0, -1, 0}, {0, 3, 0});
    std::vector<Vector3> pos;
    std::vector<std::uint8_t> visible;
    // The caster's frame lifts it by 1: Q = (0, 3, 0), 4 above the floor.
    ASSERT_TRUE(shadow.Project(Matrix4::Translation({0, 1, 0}), pos, visible));
    ASSERT_EQ(pos.size(), 4u);
    ExpectNear(pos[0], {4, -1, 0});
    ExpectNear(pos[2], {4, -1, 1});
    EXPECT_EQ(visible, (std::vector<std::uint8_t>{1, 1}));

    // Light running parallel to the plane casts nothing.
    Lamp flat(LightType::Directional, {}, {1, 0, 0});
    EXPECT_FALSE(
        Shadow(Caster(), flat.light, {0, -1, 0}, {0, 1, 0}).Project(Matrix4::Identity(), pos, visible));
}

TEST(ShadowTest, PointLightProjectsFromItsPositionAndDropsFacesAboveIt) {
    Lamp lamp(LightType::Point, {0, 4, 0}, {0, 0, 1});
    Shadow shadow(Caster(), lamp.light, {0, -1, 0}, {0, 1, 0});
    std::vector<Vector3> pos;
    std::vector<std::uint8_t> visible;
    ASSERT_TRUE(shadow.Project(Matrix4::Identity(), pos, visible));
    // From (0,4,0) through (1,2,0): 2 down gives 1 across, so 5 down gives 2.5.
    ExpectNear(pos[1], {2.5f, -1, 0});
    ExpectNear(pos[0], {0, -1, 0});
    // The second face has a vertex above the light: it cannot cast.
    EXPECT_EQ(visible, (std::vector<std::uint8_t>{1, 0}));

    Lamp low(LightType::Spot, {0, -3, 0}, {0, 0, 1});  // under the floor: nothing is cast
    EXPECT_FALSE(
        Shadow(Caster(), low.light, {0, -1, 0}, {0, 1, 0}).Project(Matrix4::Identity(), pos, visible));
}

}  // namespace
}  // namespace rm
