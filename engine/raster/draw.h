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
// False when the triangle covers no pixel centre of the scissor (or is
// degenerate). shading is filled when NeedsShading(out.flags) after the call
// (it may clear the texture flag for an empty texture); it must then be non-null.
bool SetupTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                   const RasterState& state, const RasterRect& scissor, TriangleSetup& out,
                   TriangleShading* shading);
// Clips the segment to the scissor; false when nothing is left.
bool SetupLine(const RasterVertex& v0, const RasterVertex& v1, std::uint32_t color, const RasterRect& scissor,
               LineSetup& out);

void DrawTriangle(const TriangleSetup& tri, const TriangleShading* shadings, const TileTarget& tile);
void DrawLine(const LineSetup& line, const TileTarget& tile);
void DrawPoint(const PointSetup& point, const TileTarget& tile);

}  // namespace rm
