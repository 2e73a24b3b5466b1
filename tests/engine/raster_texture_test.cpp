// Texturing and the background image, on the rasterizer alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/raster/rasterizer.h"
#include "engine/texture.h"

namespace rm {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000u, kGrey = 0xFF808080u;
// A 2x2 picture, rows bottom first: bottom-left red, bottom-right green,
// top-left blue, top-right white.
constexpr std::uint32_t kBL = 0xFFFF0000u, kBR = 0xFF00FF00u, kTL = 0xFF0000FFu, kTR = 0xFFFFFFFFu;

std::shared_ptr<Texture> Picture() {
    return std::make_shared<Texture>(2, 2, std::vector<std::uint32_t>{kBL, kBR, kTL, kTR});
}

struct Canvas {
    int width, height;
    std::vector<std::uint32_t> color;
    std::vector<float> depth;
    Rasterizer raster{2};

    Canvas(int w, int h)
        : width(w),
          height(h),
          color(static_cast<size_t>(w * h), kGrey),
          depth(static_cast<size_t>(w * h), 1.0f) {}
    RasterTarget Target(bool bilinear = false) {
        RasterTarget t;
        t.color = color.data();
        t.depth = depth.data();
        t.width = width;
        t.height = height;
        t.scissor = {0, 0, width, height};
        t.bilinear = bilinear;
        return t;
    }
    std::uint32_t At(int x, int y) const { return color[static_cast<size_t>(y * width + x)]; }
};

RasterVertex TV(float x, float y, float u, float v, float invW = 1.0f) {
    RasterVertex r;
    r.x = x;
    r.y = y;
    r.z = 0.5f;
    r.invW = invW;
    r.r = r.g = r.b = 1.0f;
    r.u = u;
    r.v = v;
    return r;
}

// A screen-filling quad with (u, v) = (0, 0) at the bottom-left corner.
void DrawQuad(Canvas& c, const Texture& tex, std::uint32_t flags = kRasterTextured, bool bilinear = false) {
    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    c.raster.Begin(c.Target(bilinear));
    c.raster.PrepareBatches(1);
    RasterState state{&tex, flags};
    c.raster.Batch(0).AddTriangle(TV(0, h, 0, 0), TV(0, 0, 0, 1), TV(w, 0, 1, 1), state);
    c.raster.Batch(0).AddTriangle(TV(0, h, 0, 0), TV(w, 0, 1, 1), TV(w, h, 1, 0), state);
    c.raster.Execute();
}

TEST(RasterTextureTest, PictureComesOutUprightAndTheRightWayRound) {
    auto tex = Picture();
    Canvas c(8, 8);
    DrawQuad(c, *tex);
    EXPECT_EQ(c.At(1, 1), kTL);
    EXPECT_EQ(c.At(6, 1), kTR);
    EXPECT_EQ(c.At(1, 6), kBL);
    EXPECT_EQ(c.At(6, 6), kBR);
}

TEST(RasterTextureTest, CoordinatesWrapAndModulateTheColour) {
    auto tex = Picture();
    Canvas c(8, 8);
    c.raster.Begin(c.Target());
    c.raster.PrepareBatches(1);
    // u, v from 1 to 2 (and -1 to 0) show the same picture; colour halves it.
    RasterVertex a = TV(0, 8, 1, -1), b = TV(0, 0, 1, 0), d = TV(8, 0, 2, 0), e = TV(8, 8, 2, -1);
    for (RasterVertex* v : {&a, &b, &d, &e}) v->g = 0.5f;
    RasterState state{tex.get(), kRasterTextured};
    c.raster.Batch(0).AddTriangle(a, b, d, state);
    c.raster.Batch(0).AddTriangle(a, d, e, state);
    c.raster.Execute();
    EXPECT_EQ(c.At(1, 1), kTL);
    EXPECT_EQ(c.At(6, 6), 0xFF008000u);  // green times half
    EXPECT_EQ(c.At(6, 1), 0xFFFF80FFu);  // white times (1, 0.5, 1)
}

TEST(RasterTextureTest, DecalTransparencyShowsWhatIsBehind) {
    auto tex = std::make_shared<Texture>(2, 2, std::vector<std::uint32_t>{kBL, kBlack, kTL, kTR});
    tex->SetDecalTransparency(true);  // black is the default transparent colour
    for (bool bilinear : {false, true}) {
        Canvas c(8, 8);
        DrawQuad(c, *tex, kRasterTextured, bilinear);
        EXPECT_EQ(c.At(7, 7), kGrey) << bilinear;
        EXPECT_EQ(c.depth[7 * 8 + 7], 1.0f) << bilinear;
        EXPECT_NE(c.At(0, 0), kGrey) << bilinear;
    }
}

TEST(RasterTextureTest, BilinearBlendsNeighboursNearestDoesNot) {
    auto tex = Picture();
    Canvas nearest(16, 16), bilinear(16, 16);
    DrawQuad(nearest, *tex, kRasterTextured, false);
    DrawQuad(bilinear, *tex, kRasterTextured, true);
    // Just left of the vertical seam on the bottom row: red, or red mixed with green.
    EXPECT_EQ(nearest.At(7, 12), kBL);
    const std::uint32_t mixed = bilinear.At(7, 12);
    EXPECT_GT((mixed >> 8) & 0xFF, 80u);
    EXPECT_GT((mixed >> 16) & 0xFF, 80u);
}

TEST(RasterTextureTest, PerspectiveCorrectionFollowsInverseDepth) {
    // A quad whose right side is four times as far: with correction the
    // texture seam sits where u = 0.5 projects, not half way across.
    auto tex = Picture();
    Canvas persp(40, 8), affine(40, 8);
    for (Canvas* c : {&persp, &affine}) {
        const bool p = c == &persp;
        c->raster.Begin(c->Target());
        c->raster.PrepareBatches(1);
        RasterState state{tex.get(), kRasterTextured | (p ? std::uint32_t{kRasterPerspective} : 0u)};
        c->raster.Batch(0).AddTriangle(TV(0, 8, 0, 0, 1.0f), TV(0, 0, 0, 1, 1.0f), TV(40, 0, 1, 1, 0.25f),
                                       state);
        c->raster.Batch(0).AddTriangle(TV(0, 8, 0, 0, 1.0f), TV(40, 0, 1, 1, 0.25f), TV(40, 8, 1, 0, 0.25f),
                                       state);
        c->raster.Execute();
    }
    // u(x) = (x/40 * 0.25) / (1 - x/40 * 0.75): 0.5 at x = 32.
    EXPECT_EQ(persp.At(30, 1), kTL);
    EXPECT_EQ(persp.At(34, 1), kTR);
    EXPECT_EQ(affine.At(18, 1), kTL);
    EXPECT_EQ(affine.At(22, 1), kTR);
}

TEST(RasterTextureTest, BackgroundImageStretchesOverTheRectangleOnly) {
    auto tex = Picture();
    Canvas c(12, 9);
    RasterTarget t = c.Target();
    t.scissor = {2, 1, 9, 6};  // 7 x 5, odd sizes on purpose
    c.depth.assign(c.depth.size(), 0.25f);
    c.raster.FillImage(t, *tex);
    // Column c of 7 takes texel floor((c + 0.5) * 2 / 7): 0 for c < 3.5; row 0..4 likewise.
    EXPECT_EQ(c.At(2, 1), kTL);
    EXPECT_EQ(c.At(4, 2), kTL);
    EXPECT_EQ(c.At(5, 2), kTR);
    EXPECT_EQ(c.At(5, 3), kBR);  // row 2 of 5 samples the middle: the lower half
    EXPECT_EQ(c.At(8, 5), kBR);
    EXPECT_EQ(c.At(2, 4), kBL);
    EXPECT_EQ(c.At(1, 1), kGrey);
    EXPECT_EQ(c.At(9, 5), kGrey);
    EXPECT_EQ(c.At(5, 6), kGrey);
    EXPECT_EQ(c.depth[3 * 12 + 4], 1.0f);
    EXPECT_EQ(c.depth[0], 0.25f);
}

}  // namespace
}  // namespace rm
