// Primitive set-up and the per-tile drawing routines of the rasterizer.
// Set-up runs once per primitive (on the worker filling its batch); drawing
// runs once per primitive and tile, touching only the tile's pixels.
#pragma once

#include <cstdint>

#include "scene/engine/raster/primitives.h"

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

// False when the triangle covers no pixel centre of the scissor (or is degenerate).
bool SetupTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2, const RasterState& state,
                   const RasterRect& scissor, TriangleSetup& out);
// Clips the segment to the scissor; false when nothing is left.
bool SetupLine(const RasterVertex& v0, const RasterVertex& v1, std::uint32_t color, const RasterRect& scissor,
               LineSetup& out);

void DrawTriangle(const TriangleSetup& tri, const TileTarget& tile);
void DrawLine(const LineSetup& line, const TileTarget& tile);
void DrawPoint(const PointSetup& point, const TileTarget& tile);

}  // namespace rm
