// The rasterizer on its own: screen-space primitives straight into a batch.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "engine/raster/draw.h"
#include "engine/raster/rasterizer.h"

namespace rm {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

struct Canvas {
    int width, height;
    std::vector<std::uint32_t> color;
    std::vector<float> depth;
    Rasterizer raster;

    Canvas(int w, int h, int threads = 1)
        : width(w),
          height(h),
          color(static_cast<size_t>(w * h), kBlack),
          depth(static_cast<size_t>(w * h), 1.0f),
          raster(threads) {}

    RasterTarget Target() {
        RasterTarget t;
        t.color = color.data();
        t.depth = depth.data();
        t.width = width;
        t.height = height;
        t.scissor = {0, 0, width, height};
        return t;
    }
    void Clear() { raster.FillColor(Target(), kBlack); }
    std::uint32_t At(int x, int y) const { return color[static_cast<size_t>(y * width + x)]; }
    int Count(std::uint32_t c) const {
        int n = 0;
        for (std::uint32_t p : color) n += p == c;
        return n;
    }
};

RasterVertex V(float x, float y, float z = 0.5f) {
    RasterVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

RasterVertex Colored(float x, float y, std::uint32_t c, float z = 0.5f) {
    RasterVertex v = V(x, y, z);
    v.r = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    v.g = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    v.b = static_cast<float>(c & 0xFF) / 255.0f;
    return v;
}

// One batch of flat triangles, each with its colour, drawn over the canvas.
void DrawFlat(Canvas& canvas, const std::vector<std::array<RasterVertex, 3>>& tris) {
    canvas.raster.Begin(canvas.Target());
    canvas.raster.PrepareBatches(1);
    for (const auto& t : tris) canvas.raster.Batch(0).AddTriangle(t[0], t[1], t[2], RasterState{});
    canvas.raster.Execute();
}

// Coverage computed directly: the pixel centre's edge values in exact
// arithmetic (vertices on the 1/256 grid), a centre on an edge counting only
// for top and left edges.
bool Covers(const std::array<RasterVertex, 3>& t, int px, int py) {
    auto snap = [](float f) { return static_cast<std::int64_t>(std::llround(f * 256.0f)); };
    std::int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = snap(t[static_cast<size_t>(i)].x);
        y[i] = snap(t[static_cast<size_t>(i)].y);
    }
    std::int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0) return false;
    if (area < 0) {
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
    }
    const std::int64_t cx = px * 256 + 128, cy = py * 256 + 128;
    for (int i = 0; i < 3; ++i) {
        const int a = (i + 1) % 3, b = (i + 2) % 3;
        const std::int64_t dx = x[b] - x[a], dy = y[b] - y[a];
        const std::int64_t e = dx * (cy - y[a]) - dy * (cx - x[a]);
        if (e < 0) return false;
        if (e == 0) {
            const bool top = dy == 0 && dx > 0;  // horizontal, inside below (y down)
            const bool left = dy < 0;            // inside to the right
            if (!top && !left) return false;
        }
    }
    return true;
}

TEST(RasterFillTest, TriangleCoversExactlyThePixelsOfTheFillRule) {
    // Edges through pixel centres, along rows and columns, slivers, both windings.
    const std::vector<std::array<RasterVertex, 3>> cases = {
        {Colored(2.5f, 2.5f, kRed), Colored(12.5f, 2.5f, kRed), Colored(2.5f, 12.5f, kRed)},
        {Colored(2.5f, 2.5f, kRed), Colored(2.5f, 12.5f, kRed), Colored(12.5f, 2.5f, kRed)},
        {Colored(1.0f, 1.0f, kRed), Colored(17.0f, 3.0f, kRed), Colored(5.0f, 15.0f, kRed)},
        {Colored(3.25f, 0.5f, kRed), Colored(18.75f, 9.5f, kRed), Colored(0.5f, 19.5f, kRed)},
        {Colored(0.0f, 0.0f, kRed), Colored(20.0f, 20.0f, kRed), Colored(0.0f, 20.0f, kRed)},
        {Colored(4.5f, 1.5f, kRed), Colored(5.5f, 18.5f, kRed), Colored(4.2f, 10.0f, kRed)},
        {Colored(-5.0f, 3.3f, kRed), Colored(30.0f, 7.7f, kRed), Colored(10.1f, 25.0f, kRed)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Canvas canvas(20, 20);
        DrawFlat(canvas, {cases[i]});
        int expected = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool in = Covers(cases[i], x, y);
                expected += in;
                EXPECT_EQ(canvas.At(x, y), in ? kRed : kBlack) << "case " << i << " pixel " << x << "," << y;
            }
        EXPECT_EQ(canvas.Count(kRed), expected) << "case " << i;
        EXPECT_GT(expected, 0) << "case " << i;
    }
}

TEST(RasterFillTest, RandomTrianglesMatchTheReferenceCoverage) {
    // Small, thin and huge ones (vertices far outside the canvas give large
    // edge values), each drawn alone and compared pixel by pixel. The canvas
    // spans several tiles, each of which walks the edges on its own.
    constexpr int kW = 150, kH = 140;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> near(-8.0f, 160.0f), far(-9000.0f, 9000.0f);
    for (int i = 0; i < 400; ++i) {
        std::array<RasterVertex, 3> t;
        for (int k = 0; k < 3; ++k) {
            const bool wide = i % 4 == 3 && k == 0;
            t[static_cast<size_t>(k)] =
                Colored(wide ? far(rng) : near(rng), wide ? far(rng) : near(rng), kRed);
        }
        Canvas canvas(kW, kH);
        DrawFlat(canvas, {t});
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) wrong += (canvas.At(x, y) == kRed) != Covers(t, x, y);
        EXPECT_EQ(wrong, 0) << "triangle " << i;
    }
}

TEST(RasterFillTest, TrianglesAtTheCompactSizeLimitMatchTheReferenceCoverage) {
    // Triangles whose vertices lie just under 1024 pixels apart (2^18
    // sub-pixels, the largest kept in 32-bit edge terms) and just over, with
    // near-horizontal, near-vertical and horizontal edges, crossing a canvas
    // of several tiles far from their vertices: the largest edge values each
    // form has to hold, both windings.
    constexpr int kW = 300, kH = 280;
    const float limit = 1023.99609375f;  // 2^18 - 1 sub-pixels
    struct Case {
        float x[3], y[3];
    };
    const std::vector<Case> cases = {
        {{-700.0f, -700.0f + limit, 100.0f}, {20.5f, 150.25f, 290.75f}},
        {{-700.0f, -700.0f + limit + 0.00390625f, 100.0f}, {20.5f, 150.25f, 290.75f}},
        {{100.0f, -700.0f + limit, -700.0f}, {290.75f, 150.25f, 20.5f}},
        {{-720.0f, -720.0f + limit - 0.0078125f, 150.0f}, {100.0f, 100.00390625f, 260.0f}},
        {{140.0f, 140.00390625f, 20.0f}, {-730.0f, -730.0f + limit, 200.0f}},
        {{140.0f, 140.00390625f, 20.0f}, {-730.0f, -730.0f + limit + 0.00390625f, 200.0f}},
        {{-600.0f, -600.0f + limit, 423.0f}, {-600.0f, -600.0f + limit, 420.5f}},
        {{-300.5f, 700.25f, 200.0f}, {40.5f, 40.5f, 40.5f - limit}},
        {{-300.5f, 700.25f, 200.0f}, {40.5f, 40.5f, 40.5f - limit - 0.00390625f}},
        {{700.25f, -300.5f, 200.0f}, {100.5f, 100.5f, 100.5f + limit}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::array<RasterVertex, 3> t = {Colored(c.x[0], c.y[0], kRed), Colored(c.x[1], c.y[1], kRed),
                                               Colored(c.x[2], c.y[2], kRed)};
        Canvas canvas(kW, kH);
        DrawFlat(canvas, {t});
        int wrong = 0, expected = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool in = Covers(t, x, y);
                expected += in;
                wrong += (canvas.At(x, y) == kRed) != in;
            }
        EXPECT_EQ(wrong, 0) << "case " << i;
        EXPECT_GT(expected, 0) << "case " << i;
    }
}

TEST(RasterFillTest, EdgeSetUpInLanesMatchesOneEdgeAtATime) {
    // Small triangles anywhere (negative coordinates too), ones at the compact
    // size limit whose corner pixel lies far from their vertices, and ones
    // with horizontal and vertical edges, in both windings: the records must
    // be the same to the bit.
    std::mt19937 rng(5);
    std::uniform_int_distribution<std::int64_t> where(-(1 << 18), 1 << 19), near(-3000, 3000),
        far(-(1 << 17), (1 << 17) - 1);
    const RasterRect scissor{-1000, -1000, 3000, 3000};
    int compared = 0;
    for (int i = 0; i < 20000; ++i) {
        std::int64_t x[3], y[3];
        const bool large = i % 3 == 0;
        const std::int64_t cx = where(rng) & ~std::int64_t{255}, cy = where(rng) & ~std::int64_t{255};
        for (int k = 0; k < 3; ++k) {
            x[k] = (large ? 0 : cx) + (large ? far(rng) : near(rng));
            y[k] = (large ? 0 : cy) + (large ? far(rng) : near(rng));
        }
        if (i % 5 == 1) y[1] = y[0];  // a horizontal edge
        if (i % 5 == 2) x[2] = x[1];  // a vertical one
        TriangleFrame frame;
        if (!FrameTriangle(x, y, scissor, frame)) continue;
        TriangleSetup one{}, lanes{};
        SetUpEdgesOneByOne(frame, one);
        if (!SetUpEdgesInLanes(frame, lanes)) {
            if (frame.compact) GTEST_SKIP() << "no AVX2 here";
            continue;
        }
        ++compared;
        ASSERT_EQ(std::memcmp(&one.edges, &lanes.edges, sizeof one.edges), 0) << "triangle " << i;
        ASSERT_EQ(one.sides, lanes.sides) << "triangle " << i;
        ASSERT_EQ(one.wide, lanes.wide) << "triangle " << i;
    }
    EXPECT_GT(compared, 5000);
}

TEST(RasterFillTest, TrianglesSharingEdgesNeitherOverlapNorLeaveGaps) {
    // A fan of triangles round an off-grid centre inside a square whose corners
    // sit on pixel centres: each pixel of the square belongs to exactly one.
    const float c = 9.3f, cy = 10.7f;
    const std::vector<std::pair<float, float>> rim = {{2.5f, 2.5f},  {11.0f, 2.5f},  {17.5f, 2.5f},
                                                      {17.5f, 9.5f}, {17.5f, 17.5f}, {6.25f, 17.5f},
                                                      {2.5f, 17.5f}, {2.5f, 8.0f}};
    const std::uint32_t colours[2] = {kRed, kGreen};
    std::vector<std::array<RasterVertex, 3>> fan;
    for (size_t i = 0; i < rim.size(); ++i) {
        const auto& a = rim[i];
        const auto& b = rim[(i + 1) % rim.size()];
        const std::uint32_t col = colours[i % 2];
        fan.push_back(
            {Colored(c, cy, col), Colored(a.first, a.second, col), Colored(b.first, b.second, col)});
    }
    int alone = 0;
    for (const auto& t : fan) {
        Canvas canvas(20, 20);
        DrawFlat(canvas, {t});
        alone += canvas.Count(kRed) + canvas.Count(kGreen);
    }
    Canvas all(20, 20);
    DrawFlat(all, fan);
    // The square [2.5, 17.5]^2 with its top-left rule: columns 2..16, rows 2..16.
    int inside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool in = x >= 2 && x <= 16 && y >= 2 && y <= 16;
            inside += in;
            EXPECT_EQ(all.At(x, y) != kBlack, in) << x << "," << y;
        }
    EXPECT_EQ(alone, inside);  // no pixel drawn by two triangles
    EXPECT_EQ(all.Count(kRed) + all.Count(kGreen), inside);
}

TEST(RasterFillTest, NearerTriangleHidesFartherInEitherOrder) {
    const std::array<RasterVertex, 3> nearTri = {Colored(0, 0, kRed, 0.2f), Colored(16, 0, kRed, 0.2f),
                                                 Colored(0, 16, kRed, 0.2f)};
    const std::array<RasterVertex, 3> farTri = {Colored(0, 0, kBlue, 0.7f), Colored(16, 0, kBlue, 0.7f),
                                                Colored(16, 16, kBlue, 0.7f)};
    for (bool nearFirst : {true, false}) {
        Canvas canvas(16, 16);
        if (nearFirst)
            DrawFlat(canvas, {nearTri, farTri});
        else
            DrawFlat(canvas, {farTri, nearTri});
        EXPECT_EQ(canvas.At(10, 2), kRed);    // both cover it
        EXPECT_EQ(canvas.At(14, 12), kBlue);  // only the far one
        EXPECT_EQ(canvas.At(1, 12), kRed);    // only the near one
        EXPECT_FLOAT_EQ(canvas.depth[2 * 16 + 10], 0.2f);
    }
}

TEST(RasterFillTest, GouraudInterpolatesAcrossTheFaceAndFlatDoesNot) {
    const RasterVertex a = Colored(0, 0, kRed), b = Colored(64, 0, kBlue), c = Colored(0, 64, kRed);
    for (bool gouraud : {false, true}) {
        Canvas canvas(64, 64);
        canvas.raster.Begin(canvas.Target());
        canvas.raster.PrepareBatches(1);
        RasterState state;
        state.flags = gouraud ? std::uint32_t{kRasterGouraud} : 0u;
        canvas.raster.Batch(0).AddTriangle(a, b, c, state);
        canvas.raster.Execute();
        const std::uint32_t left = canvas.At(1, 10), right = canvas.At(50, 10);
        if (!gouraud) {
            EXPECT_EQ(left, kRed);
            EXPECT_EQ(right, kRed);
        } else {
            // Blue grows with x: about 50.5 / 64 of the way at x = 50.
            EXPECT_NEAR(static_cast<int>(right & 0xFF), 201, 2);
            EXPECT_NEAR(static_cast<int>((right >> 16) & 0xFF), 54, 2);
            EXPECT_LT(left & 0xFF, 8u);
        }
    }
}

TEST(RasterFillTest, LinesAndPointsAreDepthTestedAndStayInTheScissor) {
    Canvas canvas(32, 32);
    RasterTarget target = canvas.Target();
    target.scissor = {4, 4, 28, 28};
    canvas.raster.Begin(target);
    canvas.raster.PrepareBatches(1);
    RasterBatch& batch = canvas.raster.Batch(0);
    batch.AddTriangle(Colored(0, 0, kBlue, 0.3f), Colored(32, 0, kBlue, 0.3f), Colored(0, 32, kBlue, 0.3f),
                      {});
    batch.AddLine(V(-10.0f, 10.5f, 0.5f), V(50.0f, 10.5f, 0.5f), kRed);  // behind the triangle on the left
    batch.AddLine(V(10.5f, 2.0f, 0.1f), V(10.5f, 30.0f, 0.1f), kGreen);  // in front
    batch.AddPoint(V(20.5f, 20.5f, 0.2f), kRed);
    batch.AddPoint(V(1.5f, 1.5f, 0.0f), kRed);  // outside the scissor
    canvas.raster.Execute();
    EXPECT_EQ(canvas.At(6, 10), kBlue);
    EXPECT_EQ(canvas.At(25, 10), kRed);
    EXPECT_EQ(canvas.At(27, 10), kRed);
    EXPECT_EQ(canvas.At(28, 10), kBlack);
    EXPECT_EQ(canvas.At(10, 4), kGreen);
    EXPECT_EQ(canvas.At(10, 27), kGreen);
    EXPECT_EQ(canvas.At(10, 3), kBlack);
    EXPECT_EQ(canvas.At(20, 20), kRed);
    EXPECT_EQ(canvas.At(1, 1), kBlack);
    // The triangle itself stays inside the scissor too.
    EXPECT_EQ(canvas.At(2, 2), kBlack);
}

TEST(RasterFillTest, ShadowPixelsAreBlackOnceAndLeaveDepthAlone) {
    Canvas canvas(16, 16);
    canvas.raster.FillColor(canvas.Target(), 0xFFFFFFFFu);
    canvas.raster.Begin(canvas.Target());
    canvas.raster.PrepareBatches(2);
    canvas.raster.Batch(0).AddTriangle(Colored(0, 0, kBlue, 0.3f), Colored(8, 0, kBlue, 0.3f),
                                       Colored(8, 16, kBlue, 0.3f), {});
    RasterState shadow;
    shadow.flags = kRasterShadow;
    // Two overlapping shadow triangles, the rear one partly behind the blue one.
    canvas.raster.Batch(1).AddTriangle(V(0, 0, 0.5f), V(16, 0, 0.5f), V(16, 16, 0.5f), shadow);
    canvas.raster.Batch(1).AddTriangle(V(0, 0, 0.1f), V(16, 0, 0.1f), V(0, 16, 0.1f), shadow);
    canvas.raster.Execute();
    EXPECT_EQ(canvas.At(6, 1), kBlack);  // the nearer shadow is over the blue face
    EXPECT_EQ(canvas.At(7, 12), kBlue);  // the farther one is hidden by it
    EXPECT_EQ(canvas.At(14, 12), kBlack);
    EXPECT_EQ(canvas.At(1, 12), kBlack);
    EXPECT_FLOAT_EQ(canvas.depth[12 * 16 + 14], 1.0f);
}

TEST(RasterFillTest, SameFrameForAnyThreadCount) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-40.0f, 340.0f), depth(0.0f, 1.0f), unit(0.0f, 1.0f);
    std::vector<std::array<RasterVertex, 3>> tris;
    for (int i = 0; i < 3000; ++i) {
        std::array<RasterVertex, 3> t;
        for (auto& v : t) {
            v = V(pos(rng), pos(rng), depth(rng));
            v.r = unit(rng);
            v.g = unit(rng);
            v.b = unit(rng);
        }
        tris.push_back(t);
    }
    std::vector<std::uint32_t> frames[3];
    const int threads[3] = {1, 4, 7};
    for (int k = 0; k < 3; ++k) {
        Canvas canvas(300, 200, threads[k]);
        canvas.raster.Begin(canvas.Target());
        canvas.raster.PrepareBatches(5);
        for (size_t i = 0; i < tris.size(); ++i) {
            RasterState state;
            state.flags = i % 2 ? std::uint32_t{kRasterGouraud} : 0u;
            canvas.raster.Batch(i % 5).AddTriangle(tris[i][0], tris[i][1], tris[i][2], state);
        }
        canvas.raster.Execute();
        frames[k] = canvas.color;
    }
    EXPECT_TRUE(frames[0] == frames[1]);
    EXPECT_TRUE(frames[0] == frames[2]);
}

// The Gouraud row walk as AVX2 code must give what the build's own gives,
// colour and depth: triangles from a pixel to a few hundred wide, slivers,
// and spans ending on the last columns of a tile and of the canvas.
TEST(RasterFillTest, Avx2RowsDrawTheSamePixels) {
    if (!Avx2RowsAvailable()) GTEST_SKIP() << "the processor has no AVX2";
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::array<RasterVertex, 3>> tris;
    for (int i = 0; i < 4000; ++i) {
        const float size = i % 4 == 0 ? 1.5f : i % 4 == 1 ? 6.0f : i % 4 == 2 ? 12.0f : 300.0f;
        const float cx = unit(rng) * 330.0f - 15.0f, cy = unit(rng) * 220.0f - 10.0f;
        std::array<RasterVertex, 3> t;
        for (auto& v : t) {
            v = V(cx + (unit(rng) - 0.5f) * size, cy + (unit(rng) - 0.5f) * size * (i % 3 ? 1.0f : 0.1f),
                  unit(rng));
            v.r = unit(rng);
            v.g = unit(rng);
            v.b = unit(rng);
        }
        tris.push_back(t);
    }
    auto render = [&](bool avx2, int threads) {
        UseAvx2Rows(avx2);
        Canvas canvas(300, 200, threads);
        canvas.raster.Begin(canvas.Target());
        canvas.raster.PrepareBatches(1);
        RasterState state;
        state.flags = kRasterGouraud;
        for (const auto& t : tris) canvas.raster.Batch(0).AddTriangle(t[0], t[1], t[2], state);
        canvas.raster.Execute();
        return std::make_pair(canvas.color, canvas.depth);
    };
    for (int threads : {1, 3}) {
        const auto plain = render(false, threads), avx2 = render(true, threads);
        EXPECT_TRUE(plain.first == avx2.first) << threads << " threads";
        EXPECT_TRUE(plain.second == avx2.second) << threads << " threads";
    }
    UseAvx2Rows(true);
}

// One thread draws a batch as it is filled when every batch before it is done,
// and otherwise keeps it for Execute: filled either way, a run of frames over
// a deferred clear must come out as the tile pass of several threads draws
// it, pixels and the rectangles reported as differing from the clear alike.
// The shadows are drawn once per pixel even when some are drawn at once and
// others kept: the red face drawn between them stays red under the second.
TEST(RasterFillTest, OneThreadDrawingBatchesAsTheyFillMatchesTheTilePass) {
    struct Frame {
        std::vector<std::uint32_t> color;
        std::vector<RasterRect> dirty;
    };
    RasterState gouraud, shadow;
    gouraud.flags = kRasterGouraud;
    shadow.flags = kRasterShadow;
    const auto render = [&](int threads, bool interleaved) {
        Canvas canvas(300, 200, threads);
        std::vector<Frame> frames;
        for (int k = 0; k < 3; ++k) {
            const float dx = 70.0f * static_cast<float>(k);
            canvas.raster.DeferClear(canvas.Target(), kBlue, nullptr);
            canvas.raster.Begin(canvas.Target());
            canvas.raster.PrepareBatches(3);
            RasterBatch& first = canvas.raster.Batch(0);
            RasterBatch& second = canvas.raster.Batch(1);
            RasterBatch& third = canvas.raster.Batch(2);
            // Across the first column of tiles into the second.
            first.AddTriangle(Colored(20 + dx, 10, kRed, 0.6f), Colored(190 + dx, 30, kGreen, 0.6f),
                              Colored(60 + dx, 150, kBlue, 0.6f), gouraud);
            const auto redFace = [&] {
                second.AddTriangle(Colored(30 + dx, 40, kRed, 0.2f), Colored(90 + dx, 40, kRed, 0.2f),
                                   Colored(30 + dx, 100, kRed, 0.2f), {});
            };
            if (interleaved) redFace();  // the second batch before the first is closed
            first.AddTriangle(V(0 + dx, 20, 0.3f), V(150 + dx, 20, 0.3f), V(0 + dx, 160, 0.3f), shadow);
            first.Close();
            if (!interleaved) redFace();
            second.AddTriangle(V(0 + dx, 20, 0.1f), V(150 + dx, 20, 0.1f), V(0 + dx, 160, 0.1f), shadow);
            second.AddLine(V(5 + dx, 190.5f, 0.0f), V(250 + dx, 130.5f, 0.0f), kGreen);
            second.Close();
            third.AddPoint(V(140.5f + dx, 5.5f, 0.0f), kRed);
            third.AddTriangle(V(200, 150 - dx, 0.0f), V(299, 150 - dx, 0.0f), V(200, 199, 0.0f), {});
            third.Close();
            canvas.raster.Execute();
            Rasterizer::CleanView view;
            EXPECT_TRUE(canvas.raster.GetCleanTiles(view));
            frames.push_back({canvas.color, view.dirty ? *view.dirty : std::vector<RasterRect>{}});
        }
        return frames;
    };
    const std::vector<Frame> tiled = render(4, false);
    EXPECT_EQ(tiled[0].color[60 * 300 + 40], kRed);  // the flat face, under the second shadow
    for (bool interleaved : {false, true}) {
        const std::vector<Frame> direct = render(1, interleaved);
        for (size_t k = 0; k < direct.size(); ++k) {
            EXPECT_TRUE(direct[k].color == tiled[k].color) << interleaved << ", frame " << k;
            ASSERT_EQ(direct[k].dirty.size(), tiled[k].dirty.size());
            for (size_t t = 0; t < direct[k].dirty.size(); ++t) {
                const RasterRect &a = direct[k].dirty[t], &b = tiled[k].dirty[t];
                EXPECT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1)
                    << interleaved << ", frame " << k << ", tile " << t;
            }
        }
    }
}

TEST(RasterFillTest, WildCoordinatesAreRefusedWithoutHarm) {
    Canvas canvas(8, 8);
    canvas.raster.Begin(canvas.Target());
    canvas.raster.PrepareBatches(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    canvas.raster.Batch(0).AddTriangle(V(0, 0), V(1e30f, 0), V(0, 1e30f), {});
    canvas.raster.Batch(0).AddTriangle(V(0, 0), V(nan, 0), V(0, 8), {});
    canvas.raster.Batch(0).AddLine(V(nan, 1), V(5, 5), kRed);
    canvas.raster.Batch(0).AddPoint(V(-1e20f, 3), kRed);
    EXPECT_EQ(canvas.raster.Batch(0).GetPrimitiveCount(), 0u);
    canvas.raster.Execute();
    EXPECT_EQ(canvas.Count(kBlack), 64);
}

}  // namespace
}  // namespace rm
