// The primitives the rasterizer draws, as the geometry stage hands them over
// (screen space, already clipped to the near and far planes and to the guard
// band), and their set-up form (fixed-point edge functions and attribute
// planes) as the tile workers read them.
//
// Screen space: pixels, y down, pixel (X, Y) covers [X, X+1) x [Y, Y+1) and is
// sampled at its centre. Depth z is the viewport's zb (0 front, 1 back); invW
// is 1 / camera-space z for perspective views and 1 for orthographic ones.
// Colours are 0..1 floats; u, v are texture coordinates (v up the picture).
#pragma once

#include <cstdint>

namespace rm {

class Texture;

struct RasterVertex {
    float x = 0, y = 0, z = 0, invW = 1;
    float r = 0, g = 0, b = 0;     // lit colour (or the raw face colour when unlit)
    float sr = 0, sg = 0, sb = 0;  // specular, added after texture modulation
    float u = 0, v = 0;
};

// What a triangle does with its pixels.
enum RasterFlag : std::uint32_t {
    kRasterGouraud = 1u << 0,      // interpolate colours; else vertex 0's colour for the whole face
    kRasterTextured = 1u << 1,     // pixel = texel * colour + specular
    kRasterPerspective = 1u << 2,  // perspective-correct texture coordinates; else affine
    kRasterSpecular = 1u << 3,     // the specular colours are not all zero
    kRasterShadow = 1u << 4,       // opaque black, each pixel once per render, no depth write
};

struct RasterState {
    const Texture* texture = nullptr;  // with kRasterTextured; must outlive the render
    std::uint32_t flags = 0;
};

// Sub-pixel precision of the edge functions: 1/256 of a pixel.
inline constexpr int kSubPixelBits = 8;
// Coordinates beyond this many pixels from the origin are refused by set-up;
// the geometry stage's guard band keeps well inside it.
inline constexpr float kMaxScreenCoordinate = 1048576.0f;

// a + dx (X - originX) + dy (Y - originY) at pixel centres.
struct AttributePlane {
    float a = 0, dx = 0, dy = 0;
};

// Three colour channels as one plane, lanes in the framebuffer's byte order
// (blue, green, red, unused) so that a pixel is one vector step.
struct ColorPlane {
    alignas(16) float a[4] = {};
    alignas(16) float dx[4] = {};
    alignas(16) float dy[4] = {};
};

// The per-pixel shading of a Gouraud or textured triangle, kept apart from
// its set-up so that flat and shadow triangles stay small.
struct TriangleShading {
    ColorPlane color, specular;  // Gouraud colour and specular, 0..255
    AttributePlane u, v, w;      // u, v (affine) or u/w, v/w and 1/w (perspective)
    alignas(16) float flat[4];   // flat colour and specular, 0..255, blue first
    alignas(16) float flatSpec[4];
};

// One edge of a triangle, E(X, Y) = ea X + eb Y + ec at pixel (X, Y) in
// exact integers; a pixel is inside when all three are >= 0 (the top-left
// rule is folded into ec). Kept as the column where each row of pixels
// crosses the edge, stepped from row to row without division:
//   ea > 0: the edge lets in the columns from its bound on, ea < 0 those up to
//   it; the bound on row minY is column minX + k0 and E there is r0, with
//   0 <= r0 < |ea|. Each row down the bound moves kStep columns, and r0 grows
//   by rb (0 <= rb < |ea|): once it reaches |ea| it drops by |ea| and the bound
//   moves one column more (left for ea > 0, right for ea < 0).
//   ea = 0 (horizontal): r0 is floor(E / 256) on row minY and rb = eb / 256 its
//   step per row (eb is a multiple of 256, so each row's value has the sign
//   of its E); a row is inside when it is >= 0.
// In 32 bits: the form of a compact triangle (TriangleSetup::wide false),
// whose vertices lie less than 2^18 sub-pixels apart in each axis, so that
// |ea| < 2^26, |kStep| < 2^18, |k0| < 2^29 and |E / 256| < 2^29.
struct EdgeSetup {
    std::int32_t ea, k0, r0, kStep, rb;
};

// The three edges of a compact triangle, field by field (set-up makes each
// field of all three at once).
struct CompactEdges {
    std::int32_t ea[3], k0[3], r0[3], kStep[3], rb[3];

    EdgeSetup operator[](int i) const { return {ea[i], k0[i], r0[i], kStep[i], rb[i]}; }
};

// The edges of any other triangle, in the same order: E at the centre of
// pixel (minX, minY), and ea and eb over 256 (both are multiples of it). The
// tiles divide for their own corners.
// E is kept in halves, so that the record needs no 8-byte alignment here.
struct WideEdges {
    std::int32_t ea[3], eb[3];
    std::uint32_t valueLow[3];
    std::int32_t valueHigh[3];

    std::int64_t Value(int i) const {
        return static_cast<std::int64_t>(
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(valueHigh[i])) << 32 | valueLow[i]);
    }
    void SetValue(int i, std::int64_t v) {
        valueLow[i] = static_cast<std::uint32_t>(v);
        valueHigh[i] = static_cast<std::int32_t>(v >> 32);
    }
};

struct TriangleSetup {
    int minX, minY, maxX, maxY;  // pixel bounds, inclusive, inside the scissor
    union {
        CompactEdges edges;  // when !wide
        WideEdges wideEdges;
    };
    AttributePlane z;         // planes are relative to (minX, minY)
    std::uint32_t flatColor;  // flat colour plus specular, packed (flat untextured)
    std::uint32_t flags;
    const Texture* texture;
    std::uint32_t shading;  // index of its TriangleShading (or ColorPlane), when Gouraud or textured
    // Its edges by side: 4 x (edges with ea > 0, bounding from the left) + (edges with ea < 0).
    std::uint8_t sides;
    bool wide;  // the edges are wideEdges
};

struct LineSetup {
    float x0, y0, z0, x1, y1, z1;  // already inside the scissor
    int minX, minY, maxX, maxY;
    std::uint32_t color;
};

struct PointSetup {
    int x, y;
    float z;
    std::uint32_t color;
};

inline std::uint32_t PackColor(float r, float g, float b) {
    auto c = [](float v) {
        v = !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v);  // NaN: 0
        return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
    };
    return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

}  // namespace rm
