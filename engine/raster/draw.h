// Primitive set-up and the per-tile drawing routines of the rasterizer.
// Set-up runs once per primitive (on the worker filling its batch); drawing
// runs once per primitive and tile, touching only the tile's pixels.
#pragma once

#include <cstdint>

#include "engine/raster/primitives.h"

namespace rm {

struct RasterRect;

struct TileTarget {
    std::uint32_t* color;
    float* depth;
    std::uint8_t* stencil;  // shadow pixels already drawn this render
    int stride;             // pixels per row of all three buffers
    int x0, y0, x1, y1;     // the tile, [x0, x1) x [y0, y1), inside the scissor
    bool bilinear;
};

// Whether a triangle with these flags needs a TriangleShading record.
inline bool NeedsShading(std::uint32_t flags) {
    return (flags & kRasterShadow) == 0 && (flags & (kRasterGouraud | kRasterTextured)) != 0;
}
// Whether a shaded triangle's only per-pixel shading is its Gouraud colour
// (no texture, no highlight): it then keeps just that ColorPlane instead of a
// whole TriangleShading, the usual case and much smaller.
inline bool ColorOnly(std::uint32_t flags) {
    return (flags & (kRasterShadow | kRasterGouraud | kRasterTextured | kRasterSpecular)) == kRasterGouraud;
}
// A screen coordinate on the sub-pixel grid, rounded half away from zero;
// exact for coordinates within kMaxScreenCoordinate.
inline std::int64_t SnapToSubPixel(float f) {
    const double d = static_cast<double>(f) * static_cast<double>(1 << kSubPixelBits);
    return static_cast<std::int64_t>(d >= 0.0 ? d + 0.5 : d - 0.5);
}

// The first, integer half of a triangle's set-up: what decides whether it
// draws anything at all. Its vertices in counter-clockwise screen order
// (swapped: the second and third were exchanged) on the sub-pixel grid, twice
// its area and its pixel bounds. compact: its vertices lie less than
// kCompactExtent sub-pixels apart in each axis, so that its edges keep the
// 32-bit form (see EdgeSetup).
inline constexpr std::int64_t kCompactExtent = std::int64_t{1} << 18;
struct TriangleFrame {
    std::int32_t x[3], y[3];  // within kMaxScreenCoordinate: |x|, |y| <= 2^28
    std::int64_t area;
    int minX, minY, maxX, maxY;
    bool swapped;
    bool compact;
};

// From snapped vertices (SnapToSubPixel, each within kMaxScreenCoordinate);
// false when the triangle covers no pixel centre of the scissor (or is
// degenerate). Cheap next to the rest: worth doing before anything else
// about the triangle is worked out.
bool FrameTriangle(const std::int64_t x[3], const std::int64_t y[3], const RasterRect& scissor,
                   TriangleFrame& out);
// The rest of the set-up of a triangle FrameTriangle kept, from the vertices
// it was framed from; shading as for SetupTriangle.
void FinishTriangle(const TriangleFrame& frame, const RasterVertex& v0, const RasterVertex& v1,
                    const RasterVertex& v2, const RasterState& state, TriangleSetup& out,
                    TriangleShading* shading);

// FinishTriangle's edge records (TriangleSetup's edges or wideEdges, sides and
// wide), one edge at a time, and for compact triangles on processors with AVX2
// all three at once (false, and nothing done, where it cannot): the same to
// the bit.
void SetUpEdgesOneByOne(const TriangleFrame& frame, TriangleSetup& out);
bool SetUpEdgesInLanes(const TriangleFrame& frame, TriangleSetup& out);

// Both halves. False when the triangle covers no pixel centre of the scissor (or is
// degenerate). shading is filled when NeedsShading(out.flags) after the call
// (it may clear the texture flag for an empty texture); it must then be non-null.
bool SetupTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                   const RasterState& state, const RasterRect& scissor, TriangleSetup& out,
                   TriangleShading* shading);
// Clips the segment to the scissor; false when nothing is left.
bool SetupLine(const RasterVertex& v0, const RasterVertex& v1, std::uint32_t color, const RasterRect& scissor,
               LineSetup& out);

// shadings and colors: the records TriangleSetup::shading indexes (colors for ColorOnly triangles).
// Whether the processor lets the Gouraud row walk run as AVX2 code, and
// whether it does: by default when it can. The pixels are the same either
// way; the switch is for comparing the two.
bool Avx2RowsAvailable();
void UseAvx2Rows(bool use);

void DrawTriangle(const TriangleSetup& tri, const TriangleShading* shadings, const ColorPlane* colors,
                  const TileTarget& tile);
void DrawLine(const LineSetup& line, const TileTarget& tile);
void DrawPoint(const PointSetup& point, const TileTarget& tile);

}  // namespace rm
