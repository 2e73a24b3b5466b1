#include "engine/raster/geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/material.h"
#include "engine/mesh_builder.h"
#include "engine/raster/draw.h"
#include "engine/raster/rasterizer.h"
#include "engine/shadow.h"
#include "engine/texture.h"
#include "engine/traversal.h"
#include "engine/viewport.h"
#include "engine/wrap.h"

namespace rm {
namespace {

bool g_fourLanesOnly = false;  // LimitVertexLanes(4)

// How far outside the viewport a vertex may project before its triangle is
// clipped in camera space. Wide enough that clipping is rare, small enough
// for the fixed-point edge functions.
constexpr float kGuardBand = 8192.0f;
// Shadows are pulled this fraction of their distance toward the eye: the same
// pixels, a slightly smaller depth, so a shadow wins against the surface it lies on.
constexpr float kShadowDepthPull = 1.0e-3f;

enum : std::uint8_t { kClipNear = 1, kClipFar = 2 };
constexpr int kPlaneCount = 6;

// Attributes carried through clipping: colour, specular, u, v.
constexpr int kAttributes = 8;
using Corner = GeometryCorner;
struct ClipVertex {
    Vector3 c;
    float a[kAttributes];
};

inline float PlaneDistance(const float p[4], const Vector3& c) {
    return p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
}

std::uint8_t Outcode(const GeometryContext& ctx, const Vector3& c) {
    std::uint8_t code = 0;
    for (int i = 0; i < kPlaneCount; ++i)
        if (!(PlaneDistance(ctx.planes[i], c) >= 0.0f)) code |= static_cast<std::uint8_t>(1u << i);
    return code;
}

ScreenPoint ProjectPoint(const GeometryContext& ctx, const Vector3& c) {
    const Vector3 s = ctx.viewport->ProjectCameraPoint(c);
    return {s.x, s.y, s.z, ctx.perspective ? 1.0f / c.z : 1.0f};
}

RasterVertex ToVertex(const ScreenPoint& p) {
    RasterVertex v;
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.invW = p.invW;
    return v;
}

RasterVertex Project(const GeometryContext& ctx, const Vector3& c) {
    return ToVertex(ProjectPoint(ctx, c));
}

void SetAttributes(RasterVertex& v, const float* a) {
    v.r = a[0];
    v.g = a[1];
    v.b = a[2];
    v.sr = a[3];
    v.sg = a[4];
    v.sb = a[5];
    v.u = a[6];
    v.v = a[7];
}

// Sutherland-Hodgman against the planes named in mask; returns the new count.
int ClipPolygon(const GeometryContext& ctx, std::uint8_t mask, ClipVertex* poly, int count,
                ClipVertex* scratch) {
    ClipVertex* in = poly;
    ClipVertex* out = scratch;
    for (int p = 0; p < kPlaneCount && count > 0; ++p) {
        if (!(mask & (1u << p))) continue;
        const float* plane = ctx.planes[p];
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const ClipVertex& a = in[i];
            const ClipVertex& b = in[(i + 1) % count];
            const float da = PlaneDistance(plane, a.c), db = PlaneDistance(plane, b.c);
            if (da >= 0.0f) out[n++] = a;
            if ((da >= 0.0f) != (db >= 0.0f)) {
                const float t = da / (da - db);
                ClipVertex& v = out[n++];
                v.c = a.c + (b.c - a.c) * t;
                for (int k = 0; k < kAttributes; ++k) v.a[k] = a.a[k] + (b.a[k] - a.a[k]) * t;
            }
        }
        count = n;
        std::swap(in, out);
    }
    if (in != poly)
        for (int i = 0; i < count; ++i) poly[i] = in[i];
    return count;
}

struct Emitter {
    const GeometryContext& ctx;
    const GeometryScratch& s;
    RasterBatch& batch;

    void Triangle(const std::uint32_t vi[3], const Corner* const corner[3], const RasterState& state) {
        const std::uint8_t any = s.outcode[vi[0]] | s.outcode[vi[1]] | s.outcode[vi[2]];
        if (any == 0) {
            RasterVertex v[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = ToVertex(s.screen[vi[k]]);
                SetAttributes(v[k], corner[k]->a);
            }
            batch.AddTriangle(v[0], v[1], v[2], state);
            return;
        }
        if (s.outcode[vi[0]] & s.outcode[vi[1]] & s.outcode[vi[2]]) return;
        ClipVertex poly[3 + kPlaneCount], tmp[3 + kPlaneCount];
        for (int k = 0; k < 3; ++k) {
            poly[k].c = s.camera[vi[k]];
            std::copy(corner[k]->a, corner[k]->a + kAttributes, poly[k].a);
        }
        const int n = ClipPolygon(ctx, any, poly, 3, tmp);
        if (n < 3) return;
        RasterVertex v[3 + kPlaneCount];
        for (int k = 0; k < n; ++k) {
            v[k] = Project(ctx, poly[k].c);
            SetAttributes(v[k], poly[k].a);
        }
        for (int k = 1; k + 1 < n; ++k) batch.AddTriangle(v[0], v[k], v[k + 1], state);
    }

    void Line(std::uint32_t ia, std::uint32_t ib, std::uint32_t color) {
        const std::uint8_t oa = s.outcode[ia], ob = s.outcode[ib];
        if (oa & ob) return;
        if ((oa | ob) == 0) {
            batch.AddLine(ToVertex(s.screen[ia]), ToVertex(s.screen[ib]), color);
            return;
        }
        Vector3 a = s.camera[ia], b = s.camera[ib];
        float t0 = 0.0f, t1 = 1.0f;
        for (int p = 0; p < kPlaneCount; ++p) {
            if (!((oa | ob) & (1u << p))) continue;
            const float da = PlaneDistance(ctx.planes[p], a), db = PlaneDistance(ctx.planes[p], b);
            if (da < 0.0f && db < 0.0f) return;
            const float t = da / (da - db);
            if (da < 0.0f)
                t0 = std::max(t0, t);
            else if (db < 0.0f)
                t1 = std::min(t1, t);
        }
        if (t0 >= t1) return;
        batch.AddLine(Project(ctx, a + (b - a) * t0), Project(ctx, a + (b - a) * t1), color);
    }
};

// The light arriving along L at a point: unit L toward the light and its attenuation.
bool LightVector(const LightSource& light, const Vector3& p, const Vector3& objectOrigin, Vector3& l,
                 float& atten) {
    atten = 1.0f;
    switch (light.type) {
        case LightType::Directional:
            l = -light.direction;
            return true;
        case LightType::ParallelPoint:
            l = Normalize(light.position - objectOrigin);
            return true;
        case LightType::Point:
        case LightType::Spot: {
            const Vector3 d = light.position - p;
            const float dist = Length(d);
            if (dist <= 0.0f) return false;
            l = d / dist;
            const float den = light.att0 + light.att1 * dist + light.att2 * dist * dist;
            atten = den > 0.0f ? 1.0f / den : 0.0f;
            return true;
        }
        default:
            return false;
    }
}

ColorRGB Diffuse(const GeometryContext& ctx, const Vector3& p, const Vector3& n, const Vector3& origin) {
    ColorRGB sum = ctx.ambient;
    for (const LightSource& light : ctx.lights) {
        Vector3 l;
        float atten;
        if (!LightVector(light, p, origin, l, atten)) continue;
        const float d = Dot(n, l) * atten;
        if (d > 0.0f) {
            sum.r += light.color.r * d;
            sum.g += light.color.g * d;
            sum.b += light.color.b * d;
        }
    }
    return sum;
}

ColorRGB Specular(const GeometryContext& ctx, const Vector3& p, const Vector3& n, float power,
                  const Vector3& origin) {
    ColorRGB sum;
    const Vector3 toEye = Normalize(ctx.eye - p);
    for (const LightSource& light : ctx.lights) {
        Vector3 l;
        float atten;
        if (!LightVector(light, p, origin, l, atten)) continue;
        const float d = Dot(n, Normalize(l + toEye));
        if (d > 0.0f) {
            const float k = std::pow(d, power) * atten;
            sum.r += light.color.r * k;
            sum.g += light.color.g * k;
            sum.b += light.color.b * k;
        }
    }
    return sum;
}

inline float Clamp01(float x) {
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

struct FaceMaterial {
    ColorRGB emissive, specular;
    float power = 0.0f;
    bool hasSpecular = false;
};

FaceMaterial MaterialOf(const Material* material) {
    FaceMaterial m;
    if (material) {
        m.emissive = material->GetEmissive();
        m.specular = material->GetSpecular();
        m.power = material->GetPower();
        m.hasSpecular =
            m.power > 0.0f && (m.specular.r != 0.0f || m.specular.g != 0.0f || m.specular.b != 0.0f);
    }
    return m;
}

FaceMaterial MaterialOf(const MeshFace& face) {
    return MaterialOf(face.material.get());
}

#if defined(__SSE2__)
inline __m128 LoadRGB(const ColorRGB& c) {
    const __m128 rg = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&c.r)));
    return _mm_movelh_ps(rg, _mm_load_ss(&c.b));
}

// Clamp01 of each lane, NaN kept as it is (minps and maxps return their
// second operand when either is NaN).
inline __m128 Clamp01Lanes(__m128 x) {
    return _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(_mm_set1_ps(1.0f), x));
}
#endif

// Writes a[0] to a[5] of a corner's attributes; a[6] may be overwritten too
// (texture coordinates come after).
void LitCorner(float* a, const ColorRGB& f, const FaceMaterial& m, const ColorRGB& diffuse,
               const ColorRGB* highlight) {
#if defined(__SSE2__)
    _mm_storeu_ps(a, Clamp01Lanes(_mm_add_ps(LoadRGB(m.emissive), _mm_mul_ps(LoadRGB(f), LoadRGB(diffuse)))));
    _mm_storeu_ps(a + 3, highlight ? Clamp01Lanes(_mm_mul_ps(LoadRGB(m.specular), LoadRGB(*highlight)))
                                   : _mm_setzero_ps());
#else
    a[0] = Clamp01(m.emissive.r + f.r * diffuse.r);
    a[1] = Clamp01(m.emissive.g + f.g * diffuse.g);
    a[2] = Clamp01(m.emissive.b + f.b * diffuse.b);
    a[3] = highlight ? Clamp01(m.specular.r * highlight->r) : 0.0f;
    a[4] = highlight ? Clamp01(m.specular.g * highlight->g) : 0.0f;
    a[5] = highlight ? Clamp01(m.specular.b * highlight->b) : 0.0f;
#endif
}

// A framed face's corners are made in place, in the vertices handed to
// set-up: a vertex's attributes from r on are a corner's, in the same order.
inline float* Attributes(RasterVertex& v) {
    return &v.r;
}
static_assert(offsetof(RasterVertex, r) == 4 * sizeof(float) &&
              offsetof(RasterVertex, v) == offsetof(RasterVertex, r) + (kAttributes - 1) * sizeof(float));
static_assert(sizeof(ScreenPoint) == 4 * sizeof(float) && offsetof(RasterVertex, invW) == 3 * sizeof(float));

GridPoint ToGrid(const ScreenPoint& p) {
    // Set-up refuses a triangle with any corner out of this range (NaN included).
    const bool onGrid = p.x >= -kMaxScreenCoordinate && p.x <= kMaxScreenCoordinate &&
                        p.y >= -kMaxScreenCoordinate && p.y <= kMaxScreenCoordinate && std::isfinite(p.z);
    if (!onGrid) return {GridPoint::kOffGrid, 0};
    return {static_cast<std::int32_t>(SnapToSubPixel(p.x)), static_cast<std::int32_t>(SnapToSubPixel(p.y))};
}

// Faces of up to this many corners are framed before their colours are made.
constexpr std::uint32_t kMaxFramedCorners = 8;

bool FrameOnGrid(const GridPoint& a, const GridPoint& b, const GridPoint& c, const RasterRect& scissor,
                 TriangleFrame& out) {
    if (a.x == GridPoint::kOffGrid || b.x == GridPoint::kOffGrid || c.x == GridPoint::kOffGrid) return false;
    const std::int64_t x[3] = {a.x, b.x, c.x}, y[3] = {a.y, b.y, c.y};
    return FrameTriangle(x, y, scissor, out);
}

// Outcodes and projections of vertices [begin, end), already in s.camera.
void ProjectVertices(const GeometryContext& ctx, GeometryScratch& s, std::size_t begin, std::size_t end);

void ProjectOneByOne(const GeometryContext& ctx, GeometryScratch& s, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        s.outcode[i] = Outcode(ctx, s.camera[i]);
        if (s.outcode[i] == 0) {
            const ScreenPoint p = ProjectPoint(ctx, s.camera[i]);
            s.screen[i] = p;
            s.grid[i] = ToGrid(p);
        }
    }
}

#if defined(__SSE2__)
// Vertices four at a time. Each lane does exactly what the one-vertex code
// does, operation for operation and in the same order (no fused or
// reordered arithmetic: SSE2 has neither), so the results are the same bits.

// The 8-byte loads and stores are unaligned ones: a Vector3 is only 4-aligned.
inline __m128 Load3(const Vector3& v) {
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v.x)));
    return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}

inline void Store3(Vector3& v, __m128 a) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&v.x), _mm_castps_si128(a));
    _mm_store_ss(&v.z, _mm_movehl_ps(a, a));
}

// A matrix's rows without their last column: a point or direction in lanes
// x, y, z is transformed as TransformPoint / TransformDirection do it.
struct MatrixRows {
    __m128 r[4];
    explicit MatrixRows(const Matrix4& m) {
        for (int i = 0; i < 4; ++i) r[i] = _mm_setr_ps(m.m[i][0], m.m[i][1], m.m[i][2], 0.0f);
    }
    __m128 Direction(__m128 d) const {
        __m128 c = _mm_mul_ps(_mm_shuffle_ps(d, d, 0x00), r[0]);
        c = _mm_add_ps(c, _mm_mul_ps(_mm_shuffle_ps(d, d, 0x55), r[1]));
        return _mm_add_ps(c, _mm_mul_ps(_mm_shuffle_ps(d, d, 0xAA), r[2]));
    }
    __m128 Point(__m128 p) const { return _mm_add_ps(Direction(p), r[3]); }
};

// Four vectors, one per lane of x, y and z.
struct Lanes3 {
    __m128 x, y, z;
};

inline Lanes3 Transpose(__m128 a, __m128 b, __m128 c, __m128 d) {
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return {a, b, c};
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Outcodes, screen points and grid points of the four camera points in c
// (as Outcode, ProjectPoint and ToGrid give them), stored at i..i+3.
void ProjectFour(const GeometryContext& ctx, const Lanes3& c, GeometryScratch& s, std::size_t i) {
    __m128i code = _mm_setzero_si128();
    const __m128 zero = _mm_setzero_ps();
#pragma GCC unroll 6
    for (int p = 0; p < kPlaneCount; ++p) {
        const float* plane = ctx.planes[p];
        __m128 d = _mm_mul_ps(_mm_set1_ps(plane[0]), c.x);
        d = _mm_add_ps(d, _mm_mul_ps(_mm_set1_ps(plane[1]), c.y));
        d = _mm_add_ps(d, _mm_mul_ps(_mm_set1_ps(plane[2]), c.z));
        d = _mm_add_ps(d, _mm_set1_ps(plane[3]));
        // Not (d >= 0): NaN is outside, as in Outcode.
        const __m128i out = _mm_castps_si128(_mm_cmpnge_ps(d, zero));
        code = _mm_or_si128(code, _mm_and_si128(out, _mm_set1_epi32(1 << p)));
    }
    alignas(16) std::int32_t codes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(codes), code);
    for (int k = 0; k < 4; ++k) s.outcode[i + k] = static_cast<std::uint8_t>(codes[k]);
    if (codes[0] && codes[1] && codes[2] && codes[3]) return;

    const GeometryContext::Projection& pr = ctx.projection;
    __m128 px = c.x, py = c.y, zb, invW;
    if (ctx.perspective) {
        const __m128 front = _mm_set1_ps(pr.front);
        px = _mm_div_ps(_mm_mul_ps(c.x, front), c.z);
        py = _mm_div_ps(_mm_mul_ps(c.y, front), c.z);
        zb = _mm_div_ps(_mm_mul_ps(_mm_set1_ps(pr.back), _mm_sub_ps(c.z, front)),
                        _mm_mul_ps(_mm_set1_ps(pr.depthRange), c.z));
        invW = _mm_div_ps(_mm_set1_ps(1.0f), c.z);
    } else {
        zb = _mm_div_ps(_mm_sub_ps(c.z, _mm_set1_ps(pr.front)), _mm_set1_ps(pr.depthRange));
        invW = _mm_set1_ps(1.0f);
    }
    if (pr.mirrored) px = _mm_xor_ps(px, _mm_set1_ps(-0.0f));
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 nx =
        _mm_div_ps(_mm_sub_ps(_mm_mul_ps(two, px), _mm_set1_ps(pr.planeX)), _mm_set1_ps(pr.planeWidth));
    const __m128 ny =
        _mm_div_ps(_mm_sub_ps(_mm_mul_ps(two, py), _mm_set1_ps(pr.planeY)), _mm_set1_ps(pr.planeHeight));
    const __m128 sx = _mm_add_ps(_mm_set1_ps(pr.screenX), _mm_mul_ps(nx, _mm_set1_ps(pr.scaleX)));
    const __m128 sy = _mm_sub_ps(_mm_set1_ps(pr.screenY), _mm_mul_ps(ny, _mm_set1_ps(pr.scaleY)));
    // ToGrid: the range test, then the snap in double precision, two lanes at a time.
    const __m128 limit = _mm_set1_ps(kMaxScreenCoordinate),
                 negativeLimit = _mm_set1_ps(-kMaxScreenCoordinate);
    __m128 on = _mm_and_ps(_mm_cmpge_ps(sx, negativeLimit), _mm_cmple_ps(sx, limit));
    on = _mm_and_ps(on, _mm_and_ps(_mm_cmpge_ps(sy, negativeLimit), _mm_cmple_ps(sy, limit)));
    const __m128 magnitude = _mm_and_ps(zb, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    on = _mm_and_ps(on, _mm_cmplt_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::infinity())));
    const int onGrid = _mm_movemask_ps(on);
    auto snap = [](__m128 f) {
        auto pair = [](__m128 two) {
            const __m128d d =
                _mm_mul_pd(_mm_cvtps_pd(two), _mm_set1_pd(static_cast<double>(1 << kSubPixelBits)));
            // d + 0.5 or d - 0.5 as d >= 0 or not (-0 gives 0 either way).
            const __m128d half = _mm_or_pd(_mm_set1_pd(0.5), _mm_and_pd(d, _mm_set1_pd(-0.0)));
            return _mm_cvttpd_epi32(_mm_add_pd(d, half));
        };
        return _mm_unpacklo_epi64(pair(f), pair(_mm_movehl_ps(f, f)));
    };
    alignas(16) float x[4], y[4], z[4], w[4];
    alignas(16) std::int32_t gx[4], gy[4];
    _mm_store_ps(x, sx);
    _mm_store_ps(y, sy);
    _mm_store_ps(z, zb);
    _mm_store_ps(w, invW);
    _mm_store_si128(reinterpret_cast<__m128i*>(gx), snap(sx));
    _mm_store_si128(reinterpret_cast<__m128i*>(gy), snap(sy));
    for (int k = 0; k < 4; ++k) {
        if (codes[k]) continue;
        s.screen[i + k] = {x[k], y[k], z[k], w[k]};
        s.grid[i + k] = (onGrid >> k) & 1 ? GridPoint{gx[k], gy[k]} : GridPoint{GridPoint::kOffGrid, 0};
    }
}

// Whether DiffuseFour handles every light of the context.
bool DiffuseInLanes(const GeometryContext& ctx) {
    for (const LightSource& light : ctx.lights)
        if (light.type != LightType::Directional && light.type != LightType::ParallelPoint) return false;
    return true;
}

// Diffuse for four unit normals under directional and parallel point lights,
// whose direction is the same at every point.
void DiffuseFour(const GeometryContext& ctx, const Lanes3& n, const Vector3& origin, ColorRGB* out) {
    __m128 r = _mm_set1_ps(ctx.ambient.r), g = _mm_set1_ps(ctx.ambient.g), b = _mm_set1_ps(ctx.ambient.b);
    const __m128 zero = _mm_setzero_ps();
    for (const LightSource& light : ctx.lights) {
        Vector3 l;
        float atten;
        LightVector(light, Vector3{}, origin, l, atten);  // atten is 1 for these lights
        __m128 d = _mm_mul_ps(n.x, _mm_set1_ps(l.x));
        d = _mm_add_ps(d, _mm_mul_ps(n.y, _mm_set1_ps(l.y)));
        d = _mm_add_ps(d, _mm_mul_ps(n.z, _mm_set1_ps(l.z)));
        const __m128 lit = _mm_cmpgt_ps(d, zero);
        r = Select(lit, _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(light.color.r), d)), r);
        g = Select(lit, _mm_add_ps(g, _mm_mul_ps(_mm_set1_ps(light.color.g), d)), g);
        b = Select(lit, _mm_add_ps(b, _mm_mul_ps(_mm_set1_ps(light.color.b), d)), b);
    }
    alignas(16) float rr[4], gg[4], bb[4];
    _mm_store_ps(rr, r);
    _mm_store_ps(gg, g);
    _mm_store_ps(bb, b);
    for (int k = 0; k < 4; ++k) out[k] = {rr[k], gg[k], bb[k]};
}

// Normalize of four vectors: the zero vector (or a NaN length) gives zero.
inline Lanes3 NormalizeFour(const Lanes3& v) {
    __m128 dot = _mm_mul_ps(v.x, v.x);
    dot = _mm_add_ps(dot, _mm_mul_ps(v.y, v.y));
    dot = _mm_add_ps(dot, _mm_mul_ps(v.z, v.z));
    const __m128 len = _mm_sqrt_ps(dot);
    const __m128 positive = _mm_cmpgt_ps(len, _mm_setzero_ps());
    return {_mm_and_ps(positive, _mm_div_ps(v.x, len)), _mm_and_ps(positive, _mm_div_ps(v.y, len)),
            _mm_and_ps(positive, _mm_div_ps(v.z, len))};
}
#endif

#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE2__)
// Vertices eight at a time, on processors with AVX2 (chosen at run time).
// As with four lanes: each lane does exactly the one-vertex operations in
// their order. Only AVX2 is enabled, never FMA, so nothing is fused.
#define ZV_EIGHT_LANES 1
#define ZV_AVX2 __attribute__((target("avx2")))

bool EightLanes() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported && !g_fourLanesOnly;
}

struct Lanes8 {
    __m256 x, y, z;
};

// The first three floats of eight records, stride bytes apart, lane k from
// record k. Each load takes 16 bytes: the record must have a fourth float.
ZV_AVX2 inline Lanes8 LoadEight(const void* first, std::size_t stride) {
    const char* p = static_cast<const char*>(first);
    __m256 rows[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        rows[k] = _mm256_insertf128_ps(
            _mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(p + stride * k))),
            _mm_loadu_ps(reinterpret_cast<const float*>(p + stride * (k + 4))), 1);
    const __m256 a = rows[0], b = rows[1], c = rows[2], d = rows[3];
    const __m256 ab0 = _mm256_unpacklo_ps(a, b), ab1 = _mm256_unpackhi_ps(a, b);
    const __m256 cd0 = _mm256_unpacklo_ps(c, d), cd1 = _mm256_unpackhi_ps(c, d);
    return {_mm256_shuffle_ps(ab0, cd0, 0x44), _mm256_shuffle_ps(ab0, cd0, 0xEE),
            _mm256_shuffle_ps(ab1, cd1, 0x44)};
}

// Lanes x, y, z, w as eight rows of four: row k holds lane k's four, rows k
// and k + 4 in the two halves of r[k].
ZV_AVX2 inline void Rows(__m256 x, __m256 y, __m256 z, __m256 w, __m256 r[4]) {
    const __m256 xy0 = _mm256_unpacklo_ps(x, y), xy1 = _mm256_unpackhi_ps(x, y);
    const __m256 zw0 = _mm256_unpacklo_ps(z, w), zw1 = _mm256_unpackhi_ps(z, w);
    r[0] = _mm256_shuffle_ps(xy0, zw0, 0x44);
    r[1] = _mm256_shuffle_ps(xy0, zw0, 0xEE);
    r[2] = _mm256_shuffle_ps(xy1, zw1, 0x44);
    r[3] = _mm256_shuffle_ps(xy1, zw1, 0xEE);
}

ZV_AVX2 inline __m128 Row(const __m256 r[4], int k) {
    return k < 4 ? _mm256_castps256_ps128(r[k]) : _mm256_extractf128_ps(r[k - 4], 1);
}

// Eight records of three floats (Vector3, ColorRGB) from lanes x, y, z, in
// order: each but the last written with 16 bytes, its fourth float
// overwritten by the next record, the last one with exactly 12.
template <typename Record>
ZV_AVX2 inline void StoreEight3(Record* out, __m256 x, __m256 y, __m256 z) {
    static_assert(sizeof(Record) == 3 * sizeof(float));
    __m256 r[4];
    Rows(x, y, z, _mm256_setzero_ps(), r);
    char* p = reinterpret_cast<char*>(out);
#pragma GCC unroll 7
    for (int k = 0; k < 7; ++k) _mm_storeu_ps(reinterpret_cast<float*>(p + 12 * k), Row(r, k));
    const __m128 last = Row(r, 7);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 84), _mm_castps_si128(last));
    _mm_store_ss(reinterpret_cast<float*>(p + 92), _mm_movehl_ps(last, last));
}

// A matrix applied to lanes as TransformPoint / TransformDirection do it.
struct MatrixLanes {
    __m256 m[4][3];
    ZV_AVX2 explicit MatrixLanes(const Matrix4& a) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = _mm256_set1_ps(a.m[i][j]);
    }
    ZV_AVX2 __m256 Direction(const Lanes8& d, int j) const {
        return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(d.x, m[0][j]), _mm256_mul_ps(d.y, m[1][j])),
                             _mm256_mul_ps(d.z, m[2][j]));
    }
    ZV_AVX2 Lanes8 Direction(const Lanes8& d) const {
        return {Direction(d, 0), Direction(d, 1), Direction(d, 2)};
    }
    ZV_AVX2 Lanes8 Point(const Lanes8& p) const {
        return {_mm256_add_ps(Direction(p, 0), m[3][0]), _mm256_add_ps(Direction(p, 1), m[3][1]),
                _mm256_add_ps(Direction(p, 2), m[3][2])};
    }
};

ZV_AVX2 inline __m256 Select8(__m256 mask, __m256 a, __m256 b) {
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}

// SnapToSubPixel of eight lanes, in double precision four at a time.
ZV_AVX2 inline __m128i SnapFour(__m128 f) {
    const __m256d d =
        _mm256_mul_pd(_mm256_cvtps_pd(f), _mm256_set1_pd(static_cast<double>(1 << kSubPixelBits)));
    // d + 0.5 or d - 0.5 as d >= 0 or not (-0 gives 0 either way).
    const __m256d half = _mm256_or_pd(_mm256_set1_pd(0.5), _mm256_and_pd(d, _mm256_set1_pd(-0.0)));
    return _mm256_cvttpd_epi32(_mm256_add_pd(d, half));
}

ZV_AVX2 inline __m256i SnapEight(__m256 f) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(SnapFour(_mm256_castps256_ps128(f))),
                                   SnapFour(_mm256_extractf128_ps(f, 1)), 1);
}

// ProjectFour for eight camera points. The screen and grid points of lanes
// outside a clip plane are written too (whatever they came to): they are
// read only where the outcode is 0.
ZV_AVX2 void ProjectEight(const GeometryContext& ctx, const Lanes8& c, GeometryScratch& s, std::size_t i) {
    __m256i code = _mm256_setzero_si256();
    const __m256 zero = _mm256_setzero_ps();
#pragma GCC unroll 6
    for (int p = 0; p < kPlaneCount; ++p) {
        const float* plane = ctx.planes[p];
        __m256 d = _mm256_mul_ps(_mm256_set1_ps(plane[0]), c.x);
        d = _mm256_add_ps(d, _mm256_mul_ps(_mm256_set1_ps(plane[1]), c.y));
        d = _mm256_add_ps(d, _mm256_mul_ps(_mm256_set1_ps(plane[2]), c.z));
        d = _mm256_add_ps(d, _mm256_set1_ps(plane[3]));
        // Not (d >= 0): NaN is outside, as in Outcode.
        const __m256i out = _mm256_castps_si256(_mm256_cmp_ps(d, zero, _CMP_NGE_UQ));
        code = _mm256_or_si256(code, _mm256_and_si256(out, _mm256_set1_epi32(1 << p)));
    }
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(code), _mm256_extracti128_si256(code, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(s.outcode.data() + i), _mm_packus_epi16(words, words));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(code, _mm256_setzero_si256()))) == 0)
        return;

    const GeometryContext::Projection& pr = ctx.projection;
    __m256 px = c.x, py = c.y, zb, invW;
    if (ctx.perspective) {
        const __m256 front = _mm256_set1_ps(pr.front);
        px = _mm256_div_ps(_mm256_mul_ps(c.x, front), c.z);
        py = _mm256_div_ps(_mm256_mul_ps(c.y, front), c.z);
        zb = _mm256_div_ps(_mm256_mul_ps(_mm256_set1_ps(pr.back), _mm256_sub_ps(c.z, front)),
                           _mm256_mul_ps(_mm256_set1_ps(pr.depthRange), c.z));
        invW = _mm256_div_ps(_mm256_set1_ps(1.0f), c.z);
    } else {
        zb = _mm256_div_ps(_mm256_sub_ps(c.z, _mm256_set1_ps(pr.front)), _mm256_set1_ps(pr.depthRange));
        invW = _mm256_set1_ps(1.0f);
    }
    if (pr.mirrored) px = _mm256_xor_ps(px, _mm256_set1_ps(-0.0f));
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 nx = _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(two, px), _mm256_set1_ps(pr.planeX)),
                                    _mm256_set1_ps(pr.planeWidth));
    const __m256 ny = _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(two, py), _mm256_set1_ps(pr.planeY)),
                                    _mm256_set1_ps(pr.planeHeight));
    const __m256 sx = _mm256_add_ps(_mm256_set1_ps(pr.screenX), _mm256_mul_ps(nx, _mm256_set1_ps(pr.scaleX)));
    const __m256 sy = _mm256_sub_ps(_mm256_set1_ps(pr.screenY), _mm256_mul_ps(ny, _mm256_set1_ps(pr.scaleY)));
    __m256 r[4];
    Rows(sx, sy, zb, invW, r);
    ScreenPoint* screen = s.screen.data() + i;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) _mm_storeu_ps(&screen[k].x, Row(r, k));

    // ToGrid: the range test, then the snap in double precision.
    const __m256 limit = _mm256_set1_ps(kMaxScreenCoordinate),
                 negativeLimit = _mm256_set1_ps(-kMaxScreenCoordinate);
    __m256 on =
        _mm256_and_ps(_mm256_cmp_ps(sx, negativeLimit, _CMP_GE_OQ), _mm256_cmp_ps(sx, limit, _CMP_LE_OQ));
    on = _mm256_and_ps(on, _mm256_and_ps(_mm256_cmp_ps(sy, negativeLimit, _CMP_GE_OQ),
                                         _mm256_cmp_ps(sy, limit, _CMP_LE_OQ)));
    const __m256 magnitude = _mm256_and_ps(zb, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    on = _mm256_and_ps(
        on, _mm256_cmp_ps(magnitude, _mm256_set1_ps(std::numeric_limits<float>::infinity()), _CMP_LT_OQ));
    const __m256i onGrid = _mm256_castps_si256(on);
    const __m256i gx = _mm256_blendv_epi8(_mm256_set1_epi32(GridPoint::kOffGrid), SnapEight(sx), onGrid);
    const __m256i gy = _mm256_and_si256(SnapEight(sy), onGrid);
    const __m256i lo = _mm256_unpacklo_epi32(gx, gy), hi = _mm256_unpackhi_epi32(gx, gy);
    auto* grid = reinterpret_cast<__m128i*>(s.grid.data() + i);
    _mm_storeu_si128(grid, _mm256_castsi256_si128(lo));
    _mm_storeu_si128(grid + 1, _mm256_castsi256_si128(hi));
    _mm_storeu_si128(grid + 2, _mm256_extracti128_si256(lo, 1));
    _mm_storeu_si128(grid + 3, _mm256_extracti128_si256(hi, 1));
}

// NormalizeFour and DiffuseFour for eight.
ZV_AVX2 inline Lanes8 NormalizeEight(const Lanes8& v) {
    __m256 dot = _mm256_mul_ps(v.x, v.x);
    dot = _mm256_add_ps(dot, _mm256_mul_ps(v.y, v.y));
    dot = _mm256_add_ps(dot, _mm256_mul_ps(v.z, v.z));
    const __m256 len = _mm256_sqrt_ps(dot);
    const __m256 positive = _mm256_cmp_ps(len, _mm256_setzero_ps(), _CMP_GT_OQ);
    return {_mm256_and_ps(positive, _mm256_div_ps(v.x, len)),
            _mm256_and_ps(positive, _mm256_div_ps(v.y, len)),
            _mm256_and_ps(positive, _mm256_div_ps(v.z, len))};
}

ZV_AVX2 void DiffuseEight(const GeometryContext& ctx, const Lanes8& n, const Vector3& origin, ColorRGB* out) {
    __m256 r = _mm256_set1_ps(ctx.ambient.r), g = _mm256_set1_ps(ctx.ambient.g),
           b = _mm256_set1_ps(ctx.ambient.b);
    const __m256 zero = _mm256_setzero_ps();
    for (const LightSource& light : ctx.lights) {
        Vector3 l;
        float atten;
        LightVector(light, Vector3{}, origin, l, atten);  // atten is 1 for these lights
        __m256 d = _mm256_mul_ps(n.x, _mm256_set1_ps(l.x));
        d = _mm256_add_ps(d, _mm256_mul_ps(n.y, _mm256_set1_ps(l.y)));
        d = _mm256_add_ps(d, _mm256_mul_ps(n.z, _mm256_set1_ps(l.z)));
        const __m256 lit = _mm256_cmp_ps(d, zero, _CMP_GT_OQ);
        r = Select8(lit, _mm256_add_ps(r, _mm256_mul_ps(_mm256_set1_ps(light.color.r), d)), r);
        g = Select8(lit, _mm256_add_ps(g, _mm256_mul_ps(_mm256_set1_ps(light.color.g), d)), g);
        b = Select8(lit, _mm256_add_ps(b, _mm256_mul_ps(_mm256_set1_ps(light.color.b), d)), b);
    }
    StoreEight3(out, r, g, b);
}

// ShadeVertices' lane loop, eight at a time from begin; returns where it stopped.
ZV_AVX2 std::size_t ShadeEight(const GeometryContext& ctx, GeometryScratch& s, std::size_t begin,
                               std::size_t end, bool lit) {
    const MeshVertex* vertices = s.mesh->Vertices().data();
    const MatrixLanes worldView(s.worldView), world(s.world), normalWorld(s.normalWorld);
    static_assert(offsetof(MeshVertex, position) + 4 * sizeof(float) <= sizeof(MeshVertex) &&
                  offsetof(MeshVertex, normal) + 4 * sizeof(float) <= sizeof(MeshVertex));
    for (; begin + 8 <= end; begin += 8) {
        const MeshVertex* v = vertices + begin;
        const Lanes8 position = LoadEight(&v->position, sizeof(MeshVertex));
        const Lanes8 c = worldView.Point(position);
        StoreEight3(s.camera.data() + begin, c.x, c.y, c.z);
        ProjectEight(ctx, c, s, begin);
        if (!lit) continue;
        const Lanes8 unit = NormalizeEight(normalWorld.Direction(LoadEight(&v->normal, sizeof(MeshVertex))));
        if (s.keepWorld) {
            const Lanes8 w = world.Point(position);
            StoreEight3(s.worldPosition.data() + begin, w.x, w.y, w.z);
            StoreEight3(s.worldNormal.data() + begin, unit.x, unit.y, unit.z);
        }
        DiffuseEight(ctx, unit, s.origin, s.diffuse.data() + begin);
    }
    return begin;
}

// ProjectVertices' lane loop, eight at a time from begin; returns where it stopped.
ZV_AVX2 std::size_t ProjectEightAtATime(const GeometryContext& ctx, GeometryScratch& s, std::size_t begin,
                                        std::size_t end) {
    for (; begin + 8 <= end; begin += 8)  // the spare camera point makes every 16-byte read safe
        ProjectEight(ctx, LoadEight(s.camera.data() + begin, sizeof(Vector3)), s, begin);
    return begin;
}
#endif

void ProjectVertices(const GeometryContext& ctx, GeometryScratch& s, std::size_t begin, std::size_t end) {
#if defined(ZV_EIGHT_LANES)
    if (end - begin >= 8 && EightLanes()) begin = ProjectEightAtATime(ctx, s, begin, end);
#endif
#if defined(__SSE2__)
    for (; begin + 4 <= end; begin += 4) {
        const Vector3* c = s.camera.data() + begin;
        ProjectFour(ctx, Transpose(Load3(c[0]), Load3(c[1]), Load3(c[2]), Load3(c[3])), s, begin);
    }
#endif
    ProjectOneByOne(ctx, s, begin, end);
}

#if !defined(__SSE2__)
bool FrontFacing(const GeometryContext& ctx, const Vector3& c0, const Vector3& c1, const Vector3& c2) {
    const Vector3 n = Cross(c1 - c0, c2 - c0);
    // The eye is the camera origin; an orthographic eye sits infinitely far back along -z.
    return ctx.perspective ? Dot(n, -c0) > 0.0f : n.z < 0.0f;
}
#endif

#if defined(__SSE2__)
// Whether four faces turn toward the eye, as a bit mask; lane k from the
// camera points of corners corner[0][k], corner[1][k] and corner[2][k].
// As FrontFacing: n = (c1 - c0) x (c2 - c0), then n.(-c0) > 0, or n.z < 0
// for an orthographic eye, each lane with the operations of Cross and Dot in
// their order. Each point is read with 16 bytes (see GeometryScratch::camera).
int FrontFacingFour(const GeometryContext& ctx, const Vector3* camera, const std::uint32_t* const corner[3]) {
    auto lanes = [camera](const std::uint32_t* i) {
        return Transpose(_mm_loadu_ps(&camera[i[0]].x), _mm_loadu_ps(&camera[i[1]].x),
                         _mm_loadu_ps(&camera[i[2]].x), _mm_loadu_ps(&camera[i[3]].x));
    };
    const Lanes3 c0 = lanes(corner[0]), c1 = lanes(corner[1]), c2 = lanes(corner[2]);
    const __m128 e1x = _mm_sub_ps(c1.x, c0.x), e1y = _mm_sub_ps(c1.y, c0.y), e1z = _mm_sub_ps(c1.z, c0.z);
    const __m128 e2x = _mm_sub_ps(c2.x, c0.x), e2y = _mm_sub_ps(c2.y, c0.y), e2z = _mm_sub_ps(c2.z, c0.z);
    const __m128 nz = _mm_sub_ps(_mm_mul_ps(e1x, e2y), _mm_mul_ps(e1y, e2x));
    if (!ctx.perspective) return _mm_movemask_ps(_mm_cmplt_ps(nz, _mm_setzero_ps()));
    const __m128 nx = _mm_sub_ps(_mm_mul_ps(e1y, e2z), _mm_mul_ps(e1z, e2y));
    const __m128 ny = _mm_sub_ps(_mm_mul_ps(e1z, e2x), _mm_mul_ps(e1x, e2z));
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 d = _mm_mul_ps(nx, _mm_xor_ps(c0.x, sign));
    d = _mm_add_ps(d, _mm_mul_ps(ny, _mm_xor_ps(c0.y, sign)));
    d = _mm_add_ps(d, _mm_mul_ps(nz, _mm_xor_ps(c0.z, sign)));
    return _mm_movemask_ps(_mm_cmpgt_ps(d, _mm_setzero_ps()));
}
#endif

bool FaceIndicesValid(const MeshFace& face, const std::vector<std::uint32_t>& indices,
                      std::size_t vertexCount) {
    if (face.indexCount < 3 || static_cast<std::size_t>(face.firstIndex) + face.indexCount > indices.size())
        return false;
    const std::uint32_t* idx = indices.data() + face.firstIndex;
    bool inRange = true;
    for (std::uint32_t k = 0; k < face.indexCount; ++k) inRange &= idx[k] < vertexCount;
    return inRange;
}

}  // namespace

void LimitVertexLanes(int lanes) {
    g_fourLanesOnly = lanes < 8;
}

void GeometryContext::Prepare(const Viewport& vp, RenderQuality quality,
                              const std::vector<LightInstance>& sceneLights) {
    viewport = &vp;
    view = vp.ViewMatrix();
    eye = TransformPoint({0, 0, 0}, Inverse(view));
    const ProjectionType type = vp.GetProjection();
    perspective = type == ProjectionType::Perspective || type == ProjectionType::RightHandPerspective;
    front = vp.GetFront();
    back = vp.GetBack();
    deviceQuality = quality;

    {
        Projection& p = projection;
        p.front = front;
        p.back = back;
        p.depthRange = back - front;
        float left, right, bottom, top;
        vp.GetPlane(left, right, bottom, top);
        p.planeX = left + right;
        p.planeWidth = right - left;
        p.planeY = bottom + top;
        p.planeHeight = top - bottom;
        const float halfW = 0.5f * static_cast<float>(vp.GetWidth());
        const float halfH = 0.5f * static_cast<float>(vp.GetHeight());
        p.scaleX = vp.GetUniformScaling() ? std::max(halfW, halfH) : halfW;
        p.scaleY = vp.GetUniformScaling() ? std::max(halfW, halfH) : halfH;
        p.screenX = static_cast<float>(vp.GetX()) + halfW;
        p.screenY = static_cast<float>(vp.GetY()) + halfH;
        p.mirrored =
            type == ProjectionType::RightHandPerspective || type == ProjectionType::RightHandOrthographic;
    }

    // The projection is affine in q; read its coefficients off the viewport.
    const Vector3 p0 = vp.ProjectCameraPoint({0, 0, front});
    const Vector3 px = vp.ProjectCameraPoint({1, 0, front});
    const Vector3 py = vp.ProjectCameraPoint({0, 1, front});
    const float qScale = perspective ? front : 1.0f;  // q of the probe points is 1 / front or 1
    ax = (px.x - p0.x) * qScale;
    bx = p0.x;
    ay = (py.y - p0.y) * qScale;
    by = p0.y;

    const float gx0 = static_cast<float>(vp.GetX()) - kGuardBand;
    const float gx1 = static_cast<float>(vp.GetX() + vp.GetWidth()) + kGuardBand;
    const float gy0 = static_cast<float>(vp.GetY()) - kGuardBand;
    const float gy1 = static_cast<float>(vp.GetY() + vp.GetHeight()) + kGuardBand;
    auto set = [this](int i, float a, float b, float c, float d) {
        planes[i][0] = a;
        planes[i][1] = b;
        planes[i][2] = c;
        planes[i][3] = d;
    };
    set(0, 0, 0, 1, -front);
    set(1, 0, 0, -1, back);
    // s = a q + b between g0 and g1; with q = c.xy / c.z the conditions are
    // multiplied by c.z, which the near plane has made positive.
    if (perspective) {
        set(2, ax, 0, bx - gx0, 0);
        set(3, -ax, 0, gx1 - bx, 0);
        set(4, 0, ay, by - gy0, 0);
        set(5, 0, -ay, gy1 - by, 0);
    } else {
        set(2, ax, 0, 0, bx - gx0);
        set(3, -ax, 0, 0, gx1 - bx);
        set(4, 0, ay, 0, by - gy0);
        set(5, 0, -ay, 0, gy1 - by);
    }

    ambient = {};
    lights.clear();
    for (const LightInstance& li : sceneLights) {
        if (!li.light) continue;
        const ColorRGB& c = li.light->GetColor();
        if (li.light->GetType() == LightType::Ambient) {
            ambient.r += c.r;
            ambient.g += c.g;
            ambient.b += c.b;
            continue;
        }
        lights.push_back({li.light->GetType(), c, li.position, Normalize(li.direction),
                          li.light->GetConstantAttenuation(), li.light->GetLinearAttenuation(),
                          li.light->GetQuadraticAttenuation()});
    }
}

void PlanMesh(const GeometryContext& ctx, const MeshBuilder& mesh, const Matrix4& world, GeometryScratch& s) {
    s.mesh = &mesh;
    s.shadow = nullptr;
    s.world = world;
    s.worldView = world * ctx.view;
    s.normalWorld = NormalMatrix(world);
    s.origin = world.Translation();
    const RenderQuality quality = EffectiveQuality(ctx.deviceQuality, mesh.GetQuality());
    s.fill = quality & kFillMask;
    s.lit = (quality & kLightMask) >= kLightOn;
    s.gouraud = (quality & kShadeMask) != kShadeFlat;
    s.fromVertex = mesh.GetColorSource() == ColorSource::FromVertex;
    s.chrome = mesh.GetChromeWrap() != nullptr && s.fill == kFillSolid;

    const std::size_t nv = mesh.GetVertexCount();
    s.camera.resize(nv + 1);  // one more: see GeometryScratch::camera
    s.outcode.resize(nv);
    s.screen.resize(nv);
    s.grid.resize(nv);
    s.vertexSpecularPower = -1.0f;
    s.keepWorld = false;
    if (s.lit && s.gouraud) {
        s.worldPosition.resize(nv);
        s.worldNormal.resize(nv);
        s.diffuse.resize(nv);
        // Highlights are worked out per vertex for one material power: that of
        // the specular faces when they all share it (the usual case). Faces
        // of any other power work theirs out per corner.
        bool mixed = false;
        // Faces mostly come in runs of one material: a run is looked at once,
        // and the runs are listed once per revision of the mesh (walking a
        // large mesh's faces takes longer than shading its vertices). The
        // materials' own values are read afresh every time. A list gone stale
        // would cost time, never a pixel: a face uses the per-vertex
        // highlights only when its own power is the one they were made for.
        if (s.materialRunsMesh != &mesh || s.materialRunsRevision != mesh.GetRevision()) {
            s.materialRunsMesh = &mesh;
            s.materialRunsRevision = mesh.GetRevision();
            s.materialRuns.clear();
            for (const MeshFace& face : mesh.Faces())
                if (s.materialRuns.empty() || face.material != s.materialRuns.back())
                    s.materialRuns.push_back(face.material);
        }
        for (const std::shared_ptr<Material>& material : s.materialRuns) {
            const FaceMaterial m = MaterialOf(material.get());
            if (!m.hasSpecular) continue;
            s.keepWorld = true;
            if (s.vertexSpecularPower < 0.0f)
                s.vertexSpecularPower = m.power;
            else if (m.power != s.vertexSpecularPower)
                mixed = true;
        }
        if (mixed) s.vertexSpecularPower = -1.0f;
        if (s.vertexSpecularPower >= 0.0f) s.specular.resize(nv);
    }
    if (s.chrome) s.chromeUv.resize(nv);
}

void ShadeVertices(const GeometryContext& ctx, GeometryScratch& s, std::size_t begin, std::size_t end) {
    const MeshBuilder& mesh = *s.mesh;
    const std::vector<MeshVertex>& vertices = mesh.Vertices();
    end = std::min(end, vertices.size());
    const bool lit = s.lit && s.gouraud;
    std::size_t tail = begin;  // where the one-at-a-time loops take over
#if defined(__SSE2__)
    const bool lanes = !lit || DiffuseInLanes(ctx);
#if defined(ZV_EIGHT_LANES)
    if (lanes && end - begin >= 8 && EightLanes()) tail = ShadeEight(ctx, s, begin, end, lit);
#endif
    if (lanes) {
        const MatrixRows worldView(s.worldView), world(s.world), normalWorld(s.normalWorld);
        for (; tail + 4 <= end; tail += 4) {
            const MeshVertex* v = vertices.data() + tail;
            __m128 c[4];
            for (int k = 0; k < 4; ++k) {
                c[k] = worldView.Point(Load3(v[k].position));
                Store3(s.camera[tail + k], c[k]);
            }
            ProjectFour(ctx, Transpose(c[0], c[1], c[2], c[3]), s, tail);
            if (!lit) continue;
            __m128 n[4];
            for (int k = 0; k < 4; ++k) n[k] = normalWorld.Direction(Load3(v[k].normal));
            const Lanes3 unit = NormalizeFour(Transpose(n[0], n[1], n[2], n[3]));
            if (s.keepWorld) {
                for (int k = 0; k < 4; ++k)
                    Store3(s.worldPosition[tail + k], world.Point(Load3(v[k].position)));
                __m128 x = unit.x, y = unit.y, z = unit.z, w = _mm_setzero_ps();
                _MM_TRANSPOSE4_PS(x, y, z, w);
                Store3(s.worldNormal[tail], x);
                Store3(s.worldNormal[tail + 1], y);
                Store3(s.worldNormal[tail + 2], z);
                Store3(s.worldNormal[tail + 3], w);
            }
            DiffuseFour(ctx, unit, s.origin, s.diffuse.data() + tail);
        }
    }
#endif
    for (std::size_t i = tail; i < end; ++i) s.camera[i] = TransformPoint(vertices[i].position, s.worldView);
    ProjectOneByOne(ctx, s, tail, end);
    if (lit) {
        for (std::size_t i = tail; i < end; ++i) {
            const Vector3 p = TransformPoint(vertices[i].position, s.world);
            const Vector3 n = Normalize(TransformDirection(vertices[i].normal, s.normalWorld));
            if (s.keepWorld) {
                s.worldPosition[i] = p;
                s.worldNormal[i] = n;
            }
            s.diffuse[i] = Diffuse(ctx, p, n, s.origin);
        }
        if (s.vertexSpecularPower >= 0.0f)
            for (std::size_t i = begin; i < end; ++i)
                s.specular[i] =
                    Specular(ctx, s.worldPosition[i], s.worldNormal[i], s.vertexSpecularPower, s.origin);
    }
    if (s.chrome) {
        // The reflection depends on where the eye is: recomputed every render.
        const Matrix4 normalCamera = NormalMatrix(s.worldView);
        for (std::size_t i = begin; i < end; ++i) {
            const Vector3 n = Normalize(TransformDirection(vertices[i].normal, normalCamera));
            mesh.GetChromeWrap()->EvaluateChrome(s.camera[i], n, s.chromeUv[i].u, s.chromeUv[i].v);
        }
    }
}

void EmitMeshFaces(const GeometryContext& ctx, const GeometryScratch& s, std::size_t begin, std::size_t end,
                   RasterBatch& batch, std::vector<GeometryCorner>& cornerStore) {
    const MeshBuilder& mesh = *s.mesh;
    const std::vector<MeshVertex>& vertices = mesh.Vertices();
    const std::vector<MeshFace>& faces = mesh.Faces();
    const std::vector<std::uint32_t>& indices = mesh.Indices();
    const std::size_t nv = vertices.size();
    end = std::min(end, faces.size());
    const bool lit = s.lit, gouraud = s.gouraud, fromVertex = s.fromVertex, chrome = s.chrome;
    const RenderQuality fill = s.fill;
    const std::uint8_t* const outcode = s.outcode.data();
    const Vector3* const camera = s.camera.data();
    const GridPoint* const grid = s.grid.data();
    const ScreenPoint* const screen = s.screen.data();
    const RasterRect& scissor = batch.GetScissor();
    const std::uint32_t* const indexData = indices.data();
    const std::size_t indexCount = indices.size();
    const MeshFace* const faceData = faces.data();

    Emitter emit{ctx, s, batch};
    Corner small[8];
    TriangleFrame frames[kMaxFramedCorners - 2];
    RasterVertex framedVertices[kMaxFramedCorners];
    // The material of the last face that had one looked up (lit only): faces come in runs of one.
    FaceMaterial material;
    const Material* lastMaterial = nullptr;
    D3DCOLOR lastColor = 0;
    ColorRGB lastColorRGB = ToColorRGB(0);
    if (lit && begin < end) {
        lastMaterial = faces[begin].material.get();
        material = MaterialOf(faces[begin]);
    }

    // The colours (and texture coordinates) of a face's n corners, each
    // corner's attributes at at(k); the face's raster state.
    auto shadeCorners = [&](const MeshFace& face, const std::uint32_t* idx, auto n, auto at) {
        if (lit && face.material.get() != lastMaterial) {
            lastMaterial = face.material.get();
            material = MaterialOf(face);
        }
        const D3DCOLOR packed = fromVertex ? vertices[idx[0]].color : face.color;
        if (packed != lastColor) {  // faces come in runs of one colour too
            lastColor = packed;
            lastColorRGB = ToColorRGB(packed);
        }
        const ColorRGB faceColor = lastColorRGB;
        if (!lit) {
            for (std::uint32_t k = 0; k < n; ++k) {
                const ColorRGB f = (fromVertex && gouraud) ? ToColorRGB(vertices[idx[k]].color) : faceColor;
                float* a = at(k);
                a[0] = f.r;
                a[1] = f.g;
                a[2] = f.b;
                a[3] = a[4] = a[5] = 0.0f;
            }
        } else if (gouraud && !fromVertex && !material.hasSpecular) {  // the usual face
            for (std::uint32_t k = 0; k < n; ++k)
                LitCorner(at(k), faceColor, material, s.diffuse[idx[k]], nullptr);
        } else if (gouraud) {
            const bool shared = material.hasSpecular && material.power == s.vertexSpecularPower;
            ColorRGB own;
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint32_t v = idx[k];
                const ColorRGB f = fromVertex ? ToColorRGB(vertices[v].color) : faceColor;
                const ColorRGB* highlight = nullptr;
                if (shared) {
                    highlight = &s.specular[v];
                } else if (material.hasSpecular) {
                    if (s.keepWorld) {
                        own = Specular(ctx, s.worldPosition[v], s.worldNormal[v], material.power, s.origin);
                    } else {  // a material the list of runs did not show (see PlanMesh)
                        own = Specular(ctx, TransformPoint(vertices[v].position, s.world),
                                       Normalize(TransformDirection(vertices[v].normal, s.normalWorld)),
                                       material.power, s.origin);
                    }
                    highlight = &own;
                }
                LitCorner(at(k), f, material, s.diffuse[v], highlight);
            }
        } else {
            // One evaluation per face: its normal, at its centroid.
            const Vector3& p0 = vertices[idx[0]].position;
            const Vector3 normal = Normalize(TransformDirection(
                Cross(vertices[idx[1]].position - p0, vertices[idx[2]].position - p0), s.normalWorld));
            Vector3 centroid;
            for (std::uint32_t k = 0; k < n; ++k) centroid += vertices[idx[k]].position;
            centroid = TransformPoint(centroid / static_cast<float>(n), s.world);
            const ColorRGB diffuse = Diffuse(ctx, centroid, normal, s.origin);
            ColorRGB highlight;
            if (material.hasSpecular) highlight = Specular(ctx, centroid, normal, material.power, s.origin);
            float* const first = at(0);
            LitCorner(first, faceColor, material, diffuse, material.hasSpecular ? &highlight : nullptr);
            for (std::uint32_t k = 1; k < n; ++k) std::copy(first, first + 6, at(k));
        }

        RasterState state;
        state.flags = gouraud ? std::uint32_t{kRasterGouraud} : 0u;
        if (material.hasSpecular) state.flags |= kRasterSpecular;
        if (fill == kFillSolid && face.texture && face.texture->GetWidth() > 0 &&
            face.texture->GetHeight() > 0) {
            state.texture = face.texture.get();
            state.flags |= kRasterTextured;
            if (mesh.GetPerspective()) state.flags |= kRasterPerspective;
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint32_t v = idx[k];
                float* a = at(k);
                a[6] = chrome ? s.chromeUv[v].u : vertices[v].u;
                a[7] = chrome ? s.chromeUv[v].v : vertices[v].v;
            }
        }
        return state;
    };

    // A solid face inside the clip planes is framed first: most triangles of
    // a large model cover no pixel centre, and those need no colours. Its
    // corners are then made straight into the vertices set-up reads.
    auto emitFramed = [&](const MeshFace& face, const std::uint32_t* idx, auto n) {
        bool keep[kMaxFramedCorners - 2];
        bool kept = false;
        for (std::uint32_t k = 1; k + 1 < n; ++k)
            kept |= keep[k - 1] =
                FrameOnGrid(grid[idx[0]], grid[idx[k]], grid[idx[k + 1]], scissor, frames[k - 1]);
        if (!kept) return;
        RasterVertex* v = framedVertices;
        const RasterState state =
            shadeCorners(face, idx, n, [v](std::uint32_t k) { return Attributes(v[k]); });
        for (std::uint32_t k = 0; k < n; ++k) {
#if defined(__SSE2__)
            _mm_storeu_ps(&v[k].x, _mm_loadu_ps(&screen[idx[k]].x));
#else
            std::memcpy(&v[k].x, &screen[idx[k]], sizeof(ScreenPoint));
#endif
        }
        for (std::uint32_t k = 1; k + 1 < n; ++k)
            if (keep[k - 1]) batch.AddFramedTriangle(frames[k - 1], v[0], v[k], v[k + 1], state);
    };

    // Any other face that passed the cull: clipped, drawn as lines or points, or of many corners.
    auto emitOther = [&](const MeshFace& face, const std::uint32_t* idx, std::uint32_t n) {
        Corner* corners = small;
        if (n > 8) {
            cornerStore.resize(n);
            corners = cornerStore.data();
        }
        const RasterState state =
            shadeCorners(face, idx, n, [corners](std::uint32_t k) { return corners[k].a; });
        if (fill == kFillWireframe) {
            const std::uint32_t color = PackColor(corners[0].a[0], corners[0].a[1], corners[0].a[2]);
            for (std::uint32_t k = 0; k < n; ++k) emit.Line(idx[k], idx[(k + 1) % n], color);
            return;
        }
        if (fill == kFillPoints) {
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint32_t v = idx[k];
                if (outcode[v] == 0)
                    batch.AddPoint(ToVertex(screen[v]),
                                   PackColor(corners[k].a[0], corners[k].a[1], corners[k].a[2]));
            }
            return;
        }
        for (std::uint32_t k = 1; k + 1 < n; ++k) {
            const std::uint32_t vi[3] = {idx[0], idx[k], idx[k + 1]};
            const Corner* const c[3] = {&corners[0], &corners[k], &corners[k + 1]};
            emit.Triangle(vi, c, state);
        }
    };

    // Faces are culled (bad indices, back faces, faces wholly outside a clip
    // plane) 64 at a time into masks first: with no branch on each face's
    // outcome, the loads of many faces' vertices are under way at once. The
    // first three corners, which every face has, are read straight.
    for (std::size_t chunk = begin; chunk < end; chunk += 64) {
        const std::size_t count = std::min<std::size_t>(64, end - chunk);
        std::uint64_t drawn = 0, inside = 0;  // inside: no corner outside any clip plane
#if defined(__SSE2__)
        // First which faces may be drawn (valid, not wholly outside a
        // plane), listed without a branch on the outcome; then which of
        // those face the eye, four at a time in lanes.
        std::uint32_t first[64 + 3], second[64 + 3], third[64 + 3];
        std::uint8_t place[64 + 3];  // in the chunk, plus 64 for a face inside every plane
        std::size_t listed = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const MeshFace& face = faceData[chunk + j];
            const std::uint32_t n = face.indexCount;
            if (n < 3 || static_cast<std::size_t>(face.firstIndex) + n > indexCount) continue;
            const std::uint32_t* idx = indexData + face.firstIndex;
            const std::uint32_t i0 = idx[0], i1 = idx[1], i2 = idx[2];
            bool inRange = (i0 < nv) & (i1 < nv) & (i2 < nv);
            for (std::uint32_t k = 3; k < n; ++k) inRange &= idx[k] < nv;
            if (!inRange) continue;
            std::uint8_t all = outcode[i0] & outcode[i1] & outcode[i2];
            std::uint8_t any = outcode[i0] | outcode[i1] | outcode[i2];
            for (std::uint32_t k = 3; k < n; ++k) {
                all &= outcode[idx[k]];
                any |= outcode[idx[k]];
            }
            first[listed] = i0;
            second[listed] = i1;
            third[listed] = i2;
            place[listed] = static_cast<std::uint8_t>(j | (any == 0 ? 64u : 0u));
            listed += all == 0;
        }
        for (std::size_t c = listed; c % 4 != 0; ++c) {
            first[c] = second[c] = third[c] = 0;
            place[c] = 0;
        }
        for (std::size_t c = 0; c < listed; c += 4) {
            const std::uint32_t* const corner[3] = {first + c, second + c, third + c};
            unsigned facing = static_cast<unsigned>(FrontFacingFour(ctx, camera, corner));
            if (listed - c < 4) facing &= (1u << (listed - c)) - 1;
            for (std::size_t q = 0; q < 4; ++q) {
                const unsigned at = place[c + q];
                const std::uint64_t bit = static_cast<std::uint64_t>((facing >> q) & 1) << (at & 63);
                drawn |= bit;
                inside |= at & 64 ? bit : 0;
            }
        }
#else
        for (std::size_t j = 0; j < count; ++j) {
            const MeshFace& face = faceData[chunk + j];
            const std::uint32_t n = face.indexCount;
            if (n < 3 || static_cast<std::size_t>(face.firstIndex) + n > indexCount) continue;
            const std::uint32_t* idx = indexData + face.firstIndex;
            const std::uint32_t i0 = idx[0], i1 = idx[1], i2 = idx[2];
            bool inRange = (i0 < nv) & (i1 < nv) & (i2 < nv);
            for (std::uint32_t k = 3; k < n; ++k) inRange &= idx[k] < nv;
            if (!inRange) continue;
            std::uint8_t all = outcode[i0] & outcode[i1] & outcode[i2];
            std::uint8_t any = outcode[i0] | outcode[i1] | outcode[i2];
            for (std::uint32_t k = 3; k < n; ++k) {
                all &= outcode[idx[k]];
                any |= outcode[idx[k]];
            }
            const bool front = FrontFacing(ctx, camera[i0], camera[i1], camera[i2]);
            const std::uint64_t bit = static_cast<std::uint64_t>(front & (all == 0)) << j;
            drawn |= bit;
            inside |= any == 0 ? bit : 0;
        }
#endif
        for (; drawn != 0; drawn &= drawn - 1) {
            const int j = std::countr_zero(drawn);
            const MeshFace& face = faces[chunk + static_cast<std::size_t>(j)];
            const std::uint32_t* idx = indices.data() + face.firstIndex;
            const std::uint32_t n = face.indexCount;
            if (fill == kFillSolid && ((inside >> j) & 1) && n == 3)  // most faces: their loops unrolled
                emitFramed(face, idx, std::integral_constant<std::uint32_t, 3>{});
            else if (fill == kFillSolid && ((inside >> j) & 1) && n <= kMaxFramedCorners)
                emitFramed(face, idx, n);
            else
                emitOther(face, idx, n);
        }
    }
}

namespace {

// The shadow of a closed surface under parallel light needs only the faces
// turned toward the light, or only those turned away: any line along the
// light that meets the surface passes in through as many faces as it passes
// out through, and all its points land on the same point of the plane. So the
// faces clearly turned away are left out (half the work), and any face near
// edge-on is kept: keeping more than needed changes nothing. A face's turn
// shows in its shadow: projecting along d onto the plane with normal N scales
// its area vector A to (A.d / N.d) N.
void DropFacesTurnedAway(const MeshBuilder& mesh, const Vector3& d, const Vector3& planeNormal,
                         GeometryScratch& s) {
    const float side = Dot(planeNormal, d) > 0.0f ? 1.0f : -1.0f;  // N.d is not near 0 here
    const std::vector<MeshFace>& faces = mesh.Faces();
    const std::vector<std::uint32_t>& indices = mesh.Indices();
    const std::vector<Vector3>& p = s.shadowPositions;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        if (!s.faceVisible[f]) continue;
        const MeshFace& face = faces[f];
        const std::uint32_t* idx = indices.data() + face.firstIndex;  // checked by Project
        bool away = true;
        for (std::uint32_t k = 1; k + 1 < face.indexCount && away; ++k) {
            const Vector3 e1 = p[idx[k]] - p[idx[0]], e2 = p[idx[k + 1]] - p[idx[0]];
            // A.d > 0 (turned away) by a clear margin: the area must be well
            // above what rounding could make of a face seen edge-on.
            const float signedArea = Dot(Cross(e1, e2), planeNormal) * side;
            away = signedArea > 1e-3f * Length(e1) * Length(e2);
        }
        if (away) s.faceVisible[f] = 0;
    }
}

}  // namespace

void PrepareShadow(const GeometryContext& ctx, const Shadow& shadow, const Matrix4& world,
                   GeometryScratch& s) {
    s.mesh = shadow.GetCaster().get();
    s.shadow = &shadow;
    s.cast = s.mesh && shadow.Project(world, s.shadowPositions, s.faceVisible);
    if (!s.cast) return;
    Vector3 d;
    if (shadow.ParallelDirection(world, d)) {
        if (s.closedMesh != s.mesh || s.closedRevision != s.mesh->GetRevision()) {
            s.closedMesh = s.mesh;
            s.closedRevision = s.mesh->GetRevision();
            s.closed = s.mesh->IsClosedSurface();
        }
        if (s.closed) DropFacesTurnedAway(*s.mesh, d, shadow.GetPlaneNormal(), s);
    }
    const std::size_t nv = s.shadowPositions.size();
    s.camera.resize(nv + 1);  // one more: see GeometryScratch::camera
    s.outcode.resize(nv);
    s.screen.resize(nv);
    s.grid.resize(nv);
    for (std::size_t i = 0; i < nv; ++i) {
        Vector3 c = TransformPoint(s.shadowPositions[i], ctx.view);
        if (ctx.perspective)
            c *= 1.0f - kShadowDepthPull;
        else
            c.z -= kShadowDepthPull * (ctx.back - ctx.front);
        s.camera[i] = c;
    }
    ProjectVertices(ctx, s, 0, nv);
}

void EmitShadowFaces(const GeometryContext& ctx, const GeometryScratch& s, std::size_t begin, std::size_t end,
                     RasterBatch& batch) {
    if (!s.cast) return;
    const std::vector<MeshFace>& faces = s.mesh->Faces();
    const std::vector<std::uint32_t>& indices = s.mesh->Indices();
    const std::size_t nv = s.shadowPositions.size();
    end = std::min(end, faces.size());
    Emitter emit{ctx, s, batch};
    RasterState state;
    state.flags = kRasterShadow;
    const Corner black{};
    const Corner* const c[3] = {&black, &black, &black};
    for (std::size_t f = begin; f < end; ++f) {
        if (f < s.faceVisible.size() && !s.faceVisible[f]) continue;
        const MeshFace& face = faces[f];
        if (!FaceIndicesValid(face, indices, nv)) continue;
        const std::uint32_t* idx = indices.data() + face.firstIndex;
        for (std::uint32_t k = 1; k + 1 < face.indexCount; ++k) {
            const std::uint32_t vi[3] = {idx[0], idx[k], idx[k + 1]};
            emit.Triangle(vi, c, state);
        }
    }
}

}  // namespace rm
