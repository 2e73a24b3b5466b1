// The geometry stage of a render: from a visual and its world matrix to
// screen-space primitives in a raster batch.
//
// Per vertex: camera-space position, outcodes against the clip planes, the
// projection through the viewport, and (lit Gouraud) the light falling on it.
// Per face: back-face culling in camera space, the face's colours, then a fan
// of triangles (solid), its edges (wireframe) or its corners (points). Faces
// crossing a clip plane are clipped in camera space before the projection:
// the near and far planes, and a guard band around the viewport that keeps
// screen coordinates small for the fixed-point set-up.
//
// Lighting is done in world space. With the lights C_i and the material of the
// face (colour F, emissive E, specular S, power p):
//   C_lit = clamp01(E + F (A + sum C_i max(0, N.L_i)))
//   C_spec = clamp01(S sum C_i max(0, N.H_i)^p), H_i = norm(L_i + norm(eye - P)),
// only when p > 0 and S is not black. Unlit faces take the raw F.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/engine/light.h"
#include "scene/engine/raster/primitives.h"
#include "scene/engine/rm_math.h"
#include "scene/engine/rm_types.h"
#include "scene/engine/traversal.h"

namespace rm {

class MeshBuilder;
class Shadow;
class RasterBatch;
class Viewport;

struct LightSource {
    LightType type;
    ColorRGB color;
    Vector3 position;   // world
    Vector3 direction;  // world direction of travel, unit
    float att0, att1, att2;
};

// Everything about the view that the geometry stage needs, fixed for one render.
struct GeometryContext {
    const Viewport* viewport = nullptr;
    Matrix4 view;             // world to camera
    Vector3 eye;              // camera origin, world
    bool perspective = true;
    float front = 1.0f, back = 100.0f;
    // Screen position as sx = ax q.x + bx, sy = ay q.y + by, with q = c.xy / c.z
    // (perspective) or c.xy (orthographic).
    float ax = 1, bx = 0, ay = 1, by = 0;
    // Inside when dot((x, y, z, 1), plane) >= 0: near, far, then the guard band
    // left, right, top, bottom.
    float planes[6][4] = {};
    ColorRGB ambient;
    std::vector<LightSource> lights;  // every light but the ambient ones
    RenderQuality deviceQuality = kRenderFlat;

    // Fills everything from the viewport (and its camera) and the scene's lights.
    void Prepare(const Viewport& viewport, RenderQuality quality, const std::vector<LightInstance>& sceneLights);
};

// A face corner's colour, specular and texture coordinates, as clipping carries them.
struct GeometryCorner {
    float a[8];
};

// A projected vertex: screen position, depth and 1 / camera z (see RasterVertex).
struct ScreenPoint {
    float x, y, z, invW;
};

// Memory of one geometry job, reused from render to render.
struct GeometryScratch {
    std::vector<Vector3> camera;
    std::vector<ScreenPoint> screen;  // valid where the outcode is 0
    std::vector<std::uint8_t> outcode;
    std::vector<Vector3> worldPosition, worldNormal;
    std::vector<ColorRGB> diffuse, specular;
    std::vector<float> specularPower;
    std::vector<Vector2> chrome;
    std::vector<Vector3> shadowPositions;
    std::vector<std::uint8_t> faceVisible;
    std::vector<GeometryCorner> corners;  // faces with many corners
};

// What one device keeps between renders so that a steady scene allocates nothing.
struct RenderScratch {
    std::vector<VisualInstance> visuals;
    std::vector<LightInstance> lights;
    std::vector<std::uint32_t> jobs;  // indices into visuals: meshes first, then shadows
    // One per job rather than per worker: which worker takes which job varies,
    // and a worker's first job of a new size would allocate.
    std::vector<GeometryScratch> jobScratch;
    GeometryContext context;
};

void EmitMesh(const GeometryContext& ctx, const MeshBuilder& mesh, const Matrix4& world, GeometryScratch& scratch,
              RasterBatch& batch);
void EmitShadow(const GeometryContext& ctx, const Shadow& shadow, const Matrix4& world, GeometryScratch& scratch,
                RasterBatch& batch);

}  // namespace rm
