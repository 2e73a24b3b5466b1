/*
 * Pins down the conventions that the rest of the engine builds on: the sense of rotation,
 * row-vector matrices, packed colours and how two render qualities combine. These are plain
 * functions without shared state, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "engine/rm_math.h"
#include "engine/rm_types.h"

namespace rm {
namespace {

void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(MathTest, RotationsTurnAxesAsTheConventionSays) {
    const float quarter = 1.5707963f;
    // +90 degrees about +y takes +z to +x; about +z takes +x to +y.
    ExpectNear(TransformDirection({0, 0, 1}, Matrix4::Rotation({0, 1, 0}, quarter)), {1, 0, 0});
    ExpectNear(TransformDirection({1, 0, 0}, Matrix4::Rotation({0, 0, 1}, quarter)), {0, 1, 0});
    // Row form about +x: [[1,0,0],[0,c,s],[0,-s,c]].
    Matrix4 rx = Matrix4::Rotation({1, 0, 0}, 0.3f);
    // The signs tell the row form from its transpose: [1][2] is +sin(0.3), about 0.296, and [2][1]
    // its negative.
    EXPECT_NEAR(rx.m[1][2], std::sin(0.3f), 1e-6f);
    EXPECT_NEAR(rx.m[2][1], -std::sin(0.3f), 1e-6f);
    // A zero axis has no direction to turn about and gives the exact identity.
    EXPECT_EQ(Matrix4::Rotation({0, 0, 0}, 1.0f), Matrix4::Identity());
}

TEST(MathTest, InverseUndoesAnAffineTransform) {
    Matrix4 m = Matrix4::Rotation({1, 2, 3}, 0.7f) * Matrix4::Translation({4, -5, 6});
    Vector3 p{1.5f, -2.0f, 0.25f};
    ExpectNear(TransformPoint(TransformPoint(p, m), Inverse(m)), p);
    // A scale of 0 in y flattens space, so there is no inverse and Invert() has to return false.
    Matrix4 singular = Matrix4::Scaling({1, 0, 1}), out;
    EXPECT_FALSE(Invert(singular, out));
}

TEST(MathTest, ColoursRoundTripThroughBytes) {
    EXPECT_EQ(CreateColorRGB(1.0f, 1.0f, 1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(CreateColorRGB(1.0f, 0.0f, 0.0f), 0xFFFF0000u);
    // Out-of-range parts are clamped, 2 to 1 and -1 to 0, and NaN counts as 0.
    EXPECT_EQ(CreateColorRGB(2.0f, -1.0f, std::nanf("")), 0xFFFF0000u);
    // Dialog bytes scaled by 0.003921569 come back as the same bytes.
    for (int b : {0, 1, 127, 128, 192, 254, 255}) {
        D3DCOLOR c = CreateColorRGB(b * 0.003921569f, 0, 0);
        EXPECT_EQ((c >> 16) & 0xFF, static_cast<unsigned>(b));
        EXPECT_NEAR(ColorGetRed(c), b / 255.0f, 1e-7f);
    }
}

TEST(MathTest, EffectiveQualityIsTheComponentwiseMinimum) {
    EXPECT_EQ(EffectiveQuality(kRenderFlat, kRenderGouraud), kRenderFlat);
    EXPECT_EQ(EffectiveQuality(kRenderGouraud, kRenderWireframe), kRenderWireframe);
    // Lighting and shading are limited separately, and either argument may be the lower one.
    EXPECT_EQ(EffectiveQuality(kRenderGouraud, kRenderUnlitFlat), kRenderUnlitFlat);
    EXPECT_EQ(EffectiveQuality(kRenderGouraud, kRenderPhong), kRenderGouraud);
}

}  // namespace
}  // namespace rm
