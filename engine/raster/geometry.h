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

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/light.h"
#include "engine/raster/primitives.h"
#include "engine/rm_math.h"
#include "engine/rm_types.h"
#include "engine/traversal.h"

namespace rm {

class Material;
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
    Matrix4 view;  // world to camera
    Vector3 eye;   // camera origin, world
    bool perspective = true;
    float front = 1.0f, back = 100.0f;
    // Screen position as sx = ax q.x + bx, sy = ay q.y + by, with q = c.xy / c.z
    // (perspective) or c.xy (orthographic).
    float ax = 1, bx = 0, ay = 1, by = 0;
    // The viewport's own projection (Viewport::ProjectCameraPoint) spelt out,
    // so that vertices can be projected several at a time with exactly its
    // operations: nx = (2 px - planeX) / planeWidth, sx = screenX + nx scaleX,
    // and likewise y (minus), px = x front / z or x, negated when mirrored.
    struct Projection {
        float front, back, depthRange;  // depthRange = back - front
        float planeX, planeWidth, planeY, planeHeight;
        float screenX, scaleX, screenY, scaleY;
        bool mirrored;
    } projection{};
    // Inside when dot((x, y, z, 1), plane) >= 0: near, far, then the guard band
    // left, right, top, bottom.
    float planes[6][4] = {};
    ColorRGB ambient;
    std::vector<LightSource> lights;  // every light but the ambient ones
    RenderQuality deviceQuality = kRenderFlat;

    // Fills everything from the viewport (and its camera) and the scene's lights.
    void Prepare(const Viewport& viewport, RenderQuality quality,
                 const std::vector<LightInstance>& sceneLights);
};

// A face corner's colour, specular and texture coordinates, as clipping carries them.
struct GeometryCorner {
    float a[8];
};

// A projected vertex: screen position, depth and 1 / camera z (see RasterVertex).
struct ScreenPoint {
    float x, y, z, invW;
};

// A projected vertex on the set-up's sub-pixel grid (SnapToSubPixel); x is
// kOffGrid when the vertex lies beyond what set-up takes.
struct GridPoint {
    static constexpr std::int32_t kOffGrid = INT32_MIN;
    std::int32_t x, y;
};

// How one visual is drawn this render and what its vertices came to; kept
// from render to render so that a steady scene allocates nothing.
struct GeometryScratch {
    // The plan (PlanMesh, PrepareShadow).
    const MeshBuilder* mesh = nullptr;  // the mesh, or the shadow's caster
    const Shadow* shadow = nullptr;
    Matrix4 world, worldView, normalWorld;
    Vector3 origin;  // world origin of the carrying frame (parallel point lights)
    RenderQuality fill = kFillSolid;
    bool lit = false, gouraud = false, fromVertex = false, chrome = false;
    bool cast = false;                  // the shadow falls somewhere
    float vertexSpecularPower = -1.0f;  // power of the per-vertex highlights; < 0 for none
    // World positions and normals are kept per vertex (lit Gouraud): only
    // when some face has a highlight, the one thing that reads them.
    bool keepWorld = false;

    // Per vertex.
    // One point more than there are vertices, so that any vertex's point
    // can be read with 16 bytes.
    std::vector<Vector3> camera;
    std::vector<ScreenPoint> screen;  // valid where the outcode is 0
    std::vector<GridPoint> grid;      // likewise
    std::vector<std::uint8_t> outcode;
    std::vector<Vector3> worldPosition, worldNormal;
    std::vector<ColorRGB> diffuse, specular;
    std::vector<Vector2> chromeUv;  // chrome texture coordinates
    std::vector<Vector3> shadowPositions;
    std::vector<std::uint8_t> faceVisible;
    // The materials of the mesh's runs of faces, listed once per mesh revision.
    const MeshBuilder* materialRunsMesh = nullptr;
    std::uint64_t materialRunsRevision = 0;
    std::vector<std::shared_ptr<Material>> materialRuns;
    // Whether the caster is a closed surface, worked out once per mesh revision.
    const MeshBuilder* closedMesh = nullptr;
    std::uint64_t closedRevision = 0;
    bool closed = false;
};

// A face-range job's own memory: corners of faces with many of them.
using CornerScratch = std::vector<GeometryCorner>;

// What one device keeps between renders.
struct RenderScratch {
    struct Job {
        std::uint32_t visual;      // index into visuals (and scratch)
        std::uint32_t begin, end;  // vertex or face range
    };
    std::vector<VisualInstance> visuals;
    std::vector<LightInstance> lights;
    std::vector<GeometryScratch> scratch;   // one per visual
    std::vector<Job> vertexJobs, faceJobs;  // face jobs: meshes first, then shadows
    std::vector<CornerScratch> corners;     // one per face job
    std::vector<std::uint32_t> faceCosts;   // per face job, for sharing them out
    std::vector<Job> splitJobs;
    GeometryContext context;
};

// Vertices are shaded 8 at a time where the processor has AVX2, else 4 at a
// time, with the same results; lanes < 8 keeps them to 4 (for tests).
void LimitVertexLanes(int lanes);

// Serial and cheap: how the mesh is drawn; sizes the per-vertex arrays.
void PlanMesh(const GeometryContext& ctx, const MeshBuilder& mesh, const Matrix4& world,
              GeometryScratch& scratch);
// Vertices [begin, end) of a planned mesh; disjoint ranges may run in parallel.
void ShadeVertices(const GeometryContext& ctx, GeometryScratch& scratch, std::size_t begin, std::size_t end);
// Faces [begin, end) of a mesh whose vertices are all shaded; ranges of one
// mesh may run in parallel into batches of their own.
void EmitMeshFaces(const GeometryContext& ctx, const GeometryScratch& scratch, std::size_t begin,
                   std::size_t end, RasterBatch& batch, CornerScratch& corners);
// The shadow's projected vertices, in one go.
void PrepareShadow(const GeometryContext& ctx, const Shadow& shadow, const Matrix4& world,
                   GeometryScratch& scratch);
void EmitShadowFaces(const GeometryContext& ctx, const GeometryScratch& scratch, std::size_t begin,
                     std::size_t end, RasterBatch& batch);

}  // namespace rm
