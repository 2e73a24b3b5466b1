#include <gtest/gtest.h>

#include <numbers>

#include "engine/frame.h"
#include "engine/mesh_builder.h"
#include "engine/wrap.h"

namespace rm {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

MeshBuilder Points(std::initializer_list<Vector3> points) {
    MeshBuilder m;
    for (const Vector3& p : points) {
        MeshVertex v;
        v.position = p;
        v.normal = Normalize(p);
        m.AddVertex(v);
    }
    return m;
}

void ExpectUV(const MeshBuilder& m, std::size_t i, float u, float v) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(m.Vertices()[i].u, u, 1e-5f);
    EXPECT_NEAR(m.Vertices()[i].v, v, 1e-5f);
}

TEST(WrapTest, FlatMapsTheProjectionOntoTheBasisPlane) {
    // Looking along +z with +y up from (1, 1, 0): x^ = +x, y^ = +y.
    Wrap flat(WrapType::Flat, nullptr, {1, 1, 0}, {0, 0, 5}, {0, 2, 0}, 0.5f, 0.25f, 2.0f, 4.0f);
    MeshBuilder m = Points({{1, 1, 0}, {2, 1, 7}, {1, 3, -1}});
    ASSERT_TRUE(flat.Apply(m));
    ExpectUV(m, 0, -0.5f, -0.25f);
    ExpectUV(m, 1, 1.5f, -0.25f);  // depth along the axis does not matter
    ExpectUV(m, 2, -0.5f, 7.75f);
    // A tilted up vector is made perpendicular: dir +x, up (1,1,0) gives y^ = +y, x^ = y^ x z^ = -z.
    Wrap side(WrapType::Flat, nullptr, {}, {1, 0, 0}, {1, 1, 0}, 0, 0, 1, 1);
    EXPECT_NEAR(side.GetAxisY().y, 1.0f, 1e-6f);
    EXPECT_NEAR(side.GetAxisX().z, -1.0f, 1e-6f);
}

TEST(WrapTest, CylinderStartsAtTheUpSideAndGrowsTowardX) {
    Wrap cyl(WrapType::Cylinder, nullptr, {}, {0, 0, 1}, {0, 1, 0}, 0, 0, 1, 0.5f);
    MeshBuilder m = Points({{0, 1, 0}, {1, 0, 2}, {0, -1, 0}, {-1, 0, 0}, {-0.001f, 1, 0}});
    cyl.Apply(m);
    ExpectUV(m, 0, 0.0f, 0.0f);  // the seam is on the up side
    ExpectUV(m, 1, 0.25f, 1.0f);
    ExpectUV(m, 2, 0.5f, 0.0f);
    ExpectUV(m, 3, 0.75f, 0.0f);
    EXPECT_GT(m.Vertices()[4].u, 0.999f);  // just left of the seam: almost 1, never negative
    EXPECT_LT(m.Vertices()[4].u, 1.0f);
}

TEST(WrapTest, SphereMeasuresVFromTheAxis) {
    Wrap sphere(WrapType::Sphere, nullptr, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.25f, 0, 1, 1);
    MeshBuilder m = Points({{0, 0, 3}, {0, 0, -3}, {2, 0, 0}, {0, 0, 0}});
    sphere.Apply(m);
    ExpectUV(m, 0, -0.25f, 0.0f);  // pole along dir
    ExpectUV(m, 1, -0.25f, 1.0f);  // opposite pole
    ExpectUV(m, 2, 0.0f, 0.5f);    // equator, a quarter round from up, minus ou
    ExpectUV(m, 3, -0.25f, 0.0f);  // the centre itself: phi taken as 0
}

TEST(WrapTest, ChromeReflectsTheEyeRayAndStaysAttached) {
    auto camera = std::make_shared<Frame>();
    auto chrome = std::make_shared<Wrap>(WrapType::Chrome, camera, Vector3{}, Vector3{0, 0, 1},
                                         Vector3{0, 1, 0}, 0.0f, 0.0f, 1.0f, 1.0f);
    float u = 0, v = 0;
    // Looking straight at a face turned to the eye: the ray comes straight back (-z), v = 1.
    chrome->EvaluateChrome({0, 0, 5}, {0, 0, -1}, u, v);
    EXPECT_NEAR(v, 1.0f, 1e-5f);
    // A face at 45 degrees sends the ray off to +x: on the equator, a quarter round.
    chrome->EvaluateChrome({0, 0, 5}, Normalize({1, 0, -1}), u, v);
    EXPECT_NEAR(u, 0.25f, 1e-5f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    // Grazing: the ray passes on unchanged (+z), v = 0.
    chrome->Evaluate({0, 0, 5}, {1, 0, 0}, u, v);
    EXPECT_NEAR(v, 0.0f, 1e-5f);

    MeshBuilder m = Points({{1, 2, 3}});
    m.SetTextureCoordinates(0, 0.5f, 0.5f);
    ASSERT_TRUE(chrome->Apply(m));
    EXPECT_EQ(m.GetChromeWrap(), chrome);
    ExpectUV(m, 0, 0.5f, 0.5f);  // evaluated at render time, not now
    // Any other wrap detaches it.
    Wrap(WrapType::Flat, nullptr, {}, {0, 0, 1}, {0, 1, 0}, 0, 0, 1, 1).Apply(m);
    EXPECT_EQ(m.GetChromeWrap(), nullptr);
    // A chrome wrap nobody holds through a shared_ptr still attaches (as a copy).
    Wrap(WrapType::Chrome, nullptr, {}, {0, 0, 1}, {0, 1, 0}, 0, 0, 1, 1).Apply(m);
    ASSERT_NE(m.GetChromeWrap(), nullptr);
    EXPECT_EQ(m.GetChromeWrap()->GetType(), WrapType::Chrome);
}

TEST(WrapTest, ApplyRelativeCarriesVerticesIntoTheReferenceFrame) {
    auto scene = std::make_shared<Frame>();
    auto object = std::make_shared<Frame>(), ref = std::make_shared<Frame>();
    scene->AddChild(object);
    scene->AddChild(ref);
    object->SetPosition(nullptr, 3, 0, 0);
    object->AddRotation(CombineType::Before, 0, 0, 1, kPi / 2);  // object x = world y
    ref->SetPosition(nullptr, 0, 0, -10);
    Wrap flat(WrapType::Flat, ref, {}, {0, 0, 1}, {0, 1, 0}, 0, 0, 1, 1);
    MeshBuilder m = Points({{1, 0, 0}, {0, 0, 2}});
    ASSERT_TRUE(flat.ApplyRelative(*object, m));
    ExpectUV(m, 0, 3.0f, 1.0f);  // world (3, 1, 0)
    ExpectUV(m, 1, 3.0f, 0.0f);
    // Without the frame the model coordinates are used as they are.
    flat.Apply(m);
    ExpectUV(m, 0, 1.0f, 0.0f);
}

}  // namespace
}  // namespace rm
