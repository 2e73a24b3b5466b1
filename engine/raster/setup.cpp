// Triangle and line set-up: snapping to the sub-pixel grid, edge functions
// with the top-left rule, pixel bounds and attribute planes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/raster/draw.h"
#include "engine/raster/rasterizer.h"
#include "engine/texture.h"

namespace rm {
namespace {

constexpr double kSubPixel = static_cast<double>(1 << kSubPixelBits);
constexpr std::int64_t kHalfPixel = std::int64_t{1} << (kSubPixelBits - 1);

bool OnScreenRange(const RasterVertex& v) {
    // Also false for NaN.
    return v.x >= -kMaxScreenCoordinate && v.x <= kMaxScreenCoordinate && v.y >= -kMaxScreenCoordinate &&
           v.y <= kMaxScreenCoordinate && std::isfinite(v.z);
}

// Floor of n / d for d > 0, in 32 bits: the values of a compact triangle fit,
// and the division is cheaper than a 64-bit one.
std::int32_t FloorDiv32(std::int32_t n, std::int32_t d) {
    const std::int32_t q = n / d;
    return q - ((n % d) < 0);
}

// Where set-up keeps each edge and TriangleSetup::sides, for each combination
// of the edges' kinds (0: ea > 0, 1: ea < 0, 2: ea = 0; edge 0's kind the
// most significant digit, in base 3): by kind, in edge order within one kind.
struct EdgeOrder {
    std::uint8_t slot[3];
    std::uint8_t sides;
};
constexpr auto kEdgeOrders = [] {
    std::array<EdgeOrder, 27> orders{};
    for (int code = 0; code < 27; ++code) {
        const int kind[3] = {code / 9, code / 3 % 3, code % 3};
        EdgeOrder& o = orders[static_cast<std::size_t>(code)];
        for (int i = 0; i < 3; ++i) {
            int slot = 0;
            for (int j = 0; j < 3; ++j) slot += kind[j] < kind[i] || (kind[j] == kind[i] && j < i);
            o.slot[i] = static_cast<std::uint8_t>(slot);
            o.sides = static_cast<std::uint8_t>(o.sides + (kind[i] == 0 ? 4 : 0) + (kind[i] == 1 ? 1 : 0));
        }
    }
    return orders;
}();

// Smallest pixel index whose centre lies at or after the fixed-point coordinate f.
// The smaller and the larger of two coordinates (their difference cannot
// overflow), by arithmetic: the compiler would otherwise branch on some.
inline std::int64_t Min(std::int64_t a, std::int64_t b) {
    return a < b ? a : b;
}
inline std::int64_t Max(std::int64_t a, std::int64_t b) {
    return a < b ? b : a;
}

// The edge from vertex a to vertex b, which faces the third vertex:
// E(p) = (b.x - a.x)(p.y - a.y) - (b.y - a.y)(p.x - a.x) > 0 inside, for p the
// centre of a pixel (256 X + 128, 256 Y + 128), in exact integers. A pixel
// centre exactly on an edge belongs to the triangle only for a top edge
// (horizontal, inside below it) or a left edge (inside to its right), so that
// neighbours sharing the edge neither both draw it nor both skip it: E less
// one otherwise. Kept as its run (dx, dy), so that E = -256 dy X + 256 dx Y +
// c, and its value at the centre of the pixel (X0, Y0) the set-up starts from.
// The magnitudes: |dx|, |dy| <= 2^29 and |E| < 2^60 anywhere in the
// vertices' box for coordinates within 2^20 pixels, so nothing overflows.
struct Edge {
    std::int64_t dx, dy, value;
    // Whether the centre of pixel (X0 + px, Y0 + py) is inside.
    bool Covers(int px, int py) const { return value + (dx * py - dy * px) * (1 << kSubPixelBits) >= 0; }
};
inline Edge EdgeAt(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, int x0, int y0) {
    const std::int64_t dx = xb - xa, dy = yb - ya;
    const bool topLeft = (dy < 0) | ((dy == 0) & (dx > 0));
    const std::int64_t px = std::int64_t{x0} * (1 << kSubPixelBits) + kHalfPixel,
                       py = std::int64_t{y0} * (1 << kSubPixelBits) + kHalfPixel;
    return {dx, dy, dx * (py - ya) - dy * (px - xa) - (topLeft ? 0 : 1)};
}

// (Shifts round towards minus infinity, for either sign.)
int FirstPixelAtOrAfter(std::int64_t f) {
    const std::int64_t n = f - kHalfPixel;  // centre of pixel P is P * 256 + 128
    return static_cast<int>((n + (1 << kSubPixelBits) - 1) >> kSubPixelBits);
}
int LastPixelAtOrBefore(std::int64_t f) {
    return static_cast<int>((f - kHalfPixel) >> kSubPixelBits);
}

struct PlaneBuilder {
    double x0, y0, ex1, ey1, ex2, ey2, invDet, cx, cy;  // (cx, cy): centre of the origin pixel minus v0

    AttributePlane Make(float a0, float a1, float a2) const {
        const double d1 = static_cast<double>(a1) - a0, d2 = static_cast<double>(a2) - a0;
        const double dx = (d1 * ey2 - d2 * ey1) * invDet;
        const double dy = (d2 * ex1 - d1 * ex2) * invDet;
        return {static_cast<float>(a0 + dx * cx + dy * cy), static_cast<float>(dx), static_cast<float>(dy)};
    }
};

void FinishShading(const TriangleSetup& out, TriangleShading& sh, const PlaneBuilder& pb,
                   const RasterVertex& v0, const RasterVertex& a, const RasterVertex& b,
                   const RasterVertex& c, bool specular);

#if defined(__SSE2__)
// PlaneBuilder::Make for four attributes at once, a lane each, in double
// precision two lanes at a time: the same operations in the same order.
struct PlaneLanes {
    __m128 a, dx, dy;
};

PlaneLanes MakeFourSse2(const PlaneBuilder& pb, __m128 a0, __m128 a1, __m128 a2) {
    const __m128d ex1 = _mm_set1_pd(pb.ex1), ey1 = _mm_set1_pd(pb.ey1), ex2 = _mm_set1_pd(pb.ex2),
                  ey2 = _mm_set1_pd(pb.ey2), invDet = _mm_set1_pd(pb.invDet), cx = _mm_set1_pd(pb.cx),
                  cy = _mm_set1_pd(pb.cy);
    __m128 a[2], dx[2], dy[2];
    for (int half = 0; half < 2; ++half) {
        const __m128d v0 = _mm_cvtps_pd(a0), v1 = _mm_cvtps_pd(a1), v2 = _mm_cvtps_pd(a2);
        const __m128d d1 = _mm_sub_pd(v1, v0), d2 = _mm_sub_pd(v2, v0);
        const __m128d pdx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d1, ey2), _mm_mul_pd(d2, ey1)), invDet);
        const __m128d pdy = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d2, ex1), _mm_mul_pd(d1, ex2)), invDet);
        const __m128d pa = _mm_add_pd(_mm_add_pd(v0, _mm_mul_pd(pdx, cx)), _mm_mul_pd(pdy, cy));
        a[half] = _mm_cvtpd_ps(pa);
        dx[half] = _mm_cvtpd_ps(pdx);
        dy[half] = _mm_cvtpd_ps(pdy);
        a0 = _mm_movehl_ps(a0, a0);
        a1 = _mm_movehl_ps(a1, a1);
        a2 = _mm_movehl_ps(a2, a2);
    }
    return {_mm_movelh_ps(a[0], a[1]), _mm_movelh_ps(dx[0], dx[1]), _mm_movelh_ps(dy[0], dy[1])};
}

#if defined(__x86_64__)
// All four lanes at once where the processor has AVX: still the same
// operations in the same order (AVX brings no fused multiply-add, which
// would round differently), so the planes are the same to the bit.
[[gnu::target("avx")]] PlaneLanes MakeFourAvx(const PlaneBuilder& pb, __m128 a0, __m128 a1, __m128 a2) {
    const __m256d v0 = _mm256_cvtps_pd(a0), v1 = _mm256_cvtps_pd(a1), v2 = _mm256_cvtps_pd(a2);
    const __m256d d1 = _mm256_sub_pd(v1, v0), d2 = _mm256_sub_pd(v2, v0);
    const __m256d invDet = _mm256_set1_pd(pb.invDet);
    const __m256d pdx = _mm256_mul_pd(
        _mm256_sub_pd(_mm256_mul_pd(d1, _mm256_set1_pd(pb.ey2)), _mm256_mul_pd(d2, _mm256_set1_pd(pb.ey1))),
        invDet);
    const __m256d pdy = _mm256_mul_pd(
        _mm256_sub_pd(_mm256_mul_pd(d2, _mm256_set1_pd(pb.ex1)), _mm256_mul_pd(d1, _mm256_set1_pd(pb.ex2))),
        invDet);
    const __m256d pa = _mm256_add_pd(_mm256_add_pd(v0, _mm256_mul_pd(pdx, _mm256_set1_pd(pb.cx))),
                                     _mm256_mul_pd(pdy, _mm256_set1_pd(pb.cy)));
    return {_mm256_cvtpd_ps(pa), _mm256_cvtpd_ps(pdx), _mm256_cvtpd_ps(pdy)};
}

bool HasAvx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
const bool kHasAvx = HasAvx();

inline PlaneLanes MakeFour(const PlaneBuilder& pb, __m128 a0, __m128 a1, __m128 a2) {
    return kHasAvx ? MakeFourAvx(pb, a0, a1, a2) : MakeFourSse2(pb, a0, a1, a2);
}
#else
inline PlaneLanes MakeFour(const PlaneBuilder& pb, __m128 a0, __m128 a1, __m128 a2) {
    return MakeFourSse2(pb, a0, a1, a2);
}
#endif

// A vertex's b, g, r times 255 and its z: what a Gouraud triangle's colour
// and depth planes are made of, read straight from the vertex (z times 1 is
// z: set-up only sees finite depths).
inline __m128 ColorAndDepth(const RasterVertex& v) {
    const __m128 zw = _mm_loadu_ps(&v.z);   // z, invW, r, g
    const __m128 rgb = _mm_loadu_ps(&v.r);  // r, g, b, sr
    return _mm_mul_ps(_mm_shuffle_ps(rgb, zw, _MM_SHUFFLE(0, 2, 1, 2)),
                      _mm_setr_ps(255.0f, 255.0f, 255.0f, 1.0f));
}

// A vertex's specular b, g, r times 255, and zero.
inline __m128 SpecularLanes(const RasterVertex& v) {
    const __m128 s = _mm_loadu_ps(&v.sr);  // sr, sg, sb, u
    const __m128 keep = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    return _mm_and_ps(_mm_mul_ps(_mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 0, 1, 2)), _mm_set1_ps(255.0f)), keep);
}

// A colour plane from lanes 0-2 (blue, green, red), its last lane zero.
void StoreColorPlane(const PlaneLanes& lanes, ColorPlane& plane) {
    const __m128 keep = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    _mm_store_ps(plane.a, _mm_and_ps(lanes.a, keep));
    _mm_store_ps(plane.dx, _mm_and_ps(lanes.dx, keep));
    _mm_store_ps(plane.dy, _mm_and_ps(lanes.dy, keep));
}

AttributePlane Lane(const PlaneLanes& lanes, int i) {
    alignas(16) float a[4], dx[4], dy[4];
    _mm_store_ps(a, lanes.a);
    _mm_store_ps(dx, lanes.dx);
    _mm_store_ps(dy, lanes.dy);
    return {a[i], dx[i], dy[i]};
}

#if defined(__x86_64__)
// A colour-only triangle's depth and colour planes with AVX, in one piece:
// the same values as MakeFour, Lane and StoreColorPlane.
[[gnu::target("avx")]] void ColorOnlyPlanesAvx(const PlaneBuilder& pb, const RasterVertex& a,
                                               const RasterVertex& b, const RasterVertex& c,
                                               AttributePlane& z, ColorPlane& color) {
    const PlaneLanes lanes = MakeFourAvx(pb, ColorAndDepth(a), ColorAndDepth(b), ColorAndDepth(c));
    auto last = [](__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))); };
    z = {last(lanes.a), last(lanes.dx), last(lanes.dy)};
    StoreColorPlane(lanes, color);
}
#endif
#endif

}  // namespace

void SetUpEdgesOneByOne(const TriangleFrame& frame, TriangleSetup& out) {
    const std::int32_t* X = frame.x;
    const std::int32_t* Y = frame.y;
    out.wide = !frame.compact;
    // Edge i runs between the other two vertices (see EdgeAt).
    const Edge edges[3] = {EdgeAt(X[1], Y[1], X[2], Y[2], frame.minX, frame.minY),
                           EdgeAt(X[2], Y[2], X[0], Y[0], frame.minX, frame.minY),
                           EdgeAt(X[0], Y[0], X[1], Y[1], frame.minX, frame.minY)};
    // The edges are kept by side: left bounds (ea = -256 dy > 0) first, then
    // right ones, then a horizontal edge, so that a tile knows where each kind is.
    auto kind = [&edges](int i) { return 2 - 2 * (edges[i].dy < 0) - (edges[i].dy > 0); };
    const EdgeOrder& order = kEdgeOrders[9 * kind(0) + 3 * kind(1) + kind(2)];
    out.sides = order.sides;
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        const std::int64_t dx = edges[i].dx, dy = edges[i].dy, v = edges[i].value;
        const int slot = order.slot[i];
        if (!frame.compact) {
            out.wideEdges.SetValue(slot, v);
            out.wideEdges.ea[slot] = static_cast<std::int32_t>(-dy);
            out.wideEdges.eb[slot] = static_cast<std::int32_t>(dx);
            continue;
        }
        // |dx|, |dy| < 2^18 here. The centre of pixel (minX, minY) lies within
        // the vertices' box, so |v| <= |dx| 2^18 + |dy| 2^18 + 1 < 2^37 and
        // |floor(v / 256)| < 2^29: everything below fits in 32 bits, and
        // floor(v / |ea|) = floor(floor(v / 256) / |dy|), floor(eb / |ea|) =
        // floor(dx / |dy|).
        CompactEdges& e = out.edges;
        e.ea[slot] = static_cast<std::int32_t>(-dy * (1 << kSubPixelBits));
        const auto scaledV = static_cast<std::int32_t>(v >> kSubPixelBits);
        const auto run = static_cast<std::int32_t>(dx);
        if (dy == 0) {
            e.k0[slot] = e.kStep[slot] = 0;
            e.r0[slot] = scaledV;
            e.rb[slot] = run;
            continue;
        }
        const auto rise = static_cast<std::int32_t>(dy < 0 ? -dy : dy);
        const std::int32_t k = FloorDiv32(scaledV, rise), step = FloorDiv32(run, rise);
        const std::int64_t magnitude = std::int64_t{rise} * (1 << kSubPixelBits);
        e.r0[slot] = static_cast<std::int32_t>(v - k * magnitude);
        e.rb[slot] = (run - step * rise) * (1 << kSubPixelBits);
        const std::int32_t flip =
            -static_cast<std::int32_t>(dy < 0);  // negates a left bound's, without a branch
        e.k0[slot] = (k ^ flip) - flip;
        e.kStep[slot] = (step ^ flip) - flip;
    }
}

#if defined(__x86_64__)
namespace {

// For the lanes: kEdgeOrders by the lanes' signs of dy (bits 0-2: dy < 0,
// bits 3-5: dy > 0), as the lane of the edge each slot takes.
struct LaneOrder {
    alignas(16) std::int32_t edgeOf[4];
    std::uint8_t sides;
};
constexpr auto kLaneOrders = [] {
    std::array<LaneOrder, 64> orders{};
    for (int code = 0; code < 64; ++code) {
        int kind[3];
        for (int i = 0; i < 3; ++i) kind[i] = (code >> i) & 1 ? 0 : ((code >> (3 + i)) & 1 ? 1 : 2);
        const EdgeOrder& o = kEdgeOrders[static_cast<std::size_t>(9 * kind[0] + 3 * kind[1] + kind[2])];
        LaneOrder& l = orders[static_cast<std::size_t>(code)];
        for (int i = 0; i < 3; ++i) l.edgeOf[o.slot[i]] = i;
        l.edgeOf[3] = 3;
        l.sides = o.sides;
    }
    return orders;
}();

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool kHasAvx2 = HasAvx2();

// A field's lanes in slot order.
[[gnu::target("avx2")]] inline __m128i PlaceLanes(__m128i edgeOf, __m128i field) {
    return _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(field), edgeOf));
}

// The same as SetUpEdgesOneByOne for a compact triangle, the three edges in
// three lanes (the fourth is idle): the same integers, to the bit.
[[gnu::target("avx2")]] void CompactEdgesInLanes(const TriangleFrame& f, TriangleSetup& out) {
    const __m128i xs = _mm_setr_epi32(f.x[0], f.x[1], f.x[2], 0),
                  ys = _mm_setr_epi32(f.y[0], f.y[1], f.y[2], 0);
    // Edge i runs from vertex i + 1 to vertex i + 2 (modulo 3).
    const __m128i xa = _mm_shuffle_epi32(xs, _MM_SHUFFLE(3, 0, 2, 1)),
                  ya = _mm_shuffle_epi32(ys, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128i xb = _mm_shuffle_epi32(xs, _MM_SHUFFLE(3, 1, 0, 2)),
                  yb = _mm_shuffle_epi32(ys, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128i dx = _mm_sub_epi32(xb, xa), dy = _mm_sub_epi32(yb, ya);
    const __m128i zero = _mm_setzero_si128();
    const __m128i up = _mm_cmpgt_epi32(zero, dy), down = _mm_cmpgt_epi32(dy, zero),
                  flat = _mm_cmpeq_epi32(dy, zero);
    const __m128i topLeft = _mm_or_si128(up, _mm_and_si128(flat, _mm_cmpgt_epi32(dx, zero)));
    const __m128i bias = _mm_add_epi32(topLeft, _mm_set1_epi32(1));  // 0 for a top or left edge, else 1
    // E at the centre of pixel (minX, minY), which lies in the vertices' box:
    // the differences to it are below 2^18, their products below 2^36.
    const __m128i pxa = _mm_sub_epi32(_mm_set1_epi32(f.minX * (1 << kSubPixelBits) + kHalfPixel), xa);
    const __m128i pya = _mm_sub_epi32(_mm_set1_epi32(f.minY * (1 << kSubPixelBits) + kHalfPixel), ya);
    const __m256i v = _mm256_sub_epi64(
        _mm256_sub_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(dx), _mm256_cvtepi32_epi64(pya)),
                         _mm256_mul_epi32(_mm256_cvtepi32_epi64(dy), _mm256_cvtepi32_epi64(pxa))),
        _mm256_cvtepi32_epi64(bias));
    // floor(v / 256) (|.| < 2^29: the low 32 bits of the shift, logical or
    // not) and v's own low 32 bits, enough for remainders below 2^26.
    const __m256i low = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const __m128i scaledV =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_srli_epi64(v, kSubPixelBits), low));
    const __m128i vLow = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, low));
    // The floors of the quotients by one double division each, exactly: the
    // numerators are below 2^30, the divisors below 2^18, so a correctly
    // rounded quotient lies within 2^-23 of n / d, while one that is not a
    // whole number lies at least 1 / d > 2^-18 from one (a horizontal edge's
    // lane divides by 1, its quotients unused).
    const __m128i rise = _mm_abs_epi32(dy);
    const __m256d divisor = _mm256_cvtepi32_pd(_mm_max_epi32(rise, _mm_set1_epi32(1)));
    const __m128i k =
        _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_div_pd(_mm256_cvtepi32_pd(scaledV), divisor)));
    const __m128i step = _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_div_pd(_mm256_cvtepi32_pd(dx), divisor)));
    // Modulo 2^32, exact for results in [0, 2^26).
    const __m128i r0 = _mm_sub_epi32(vLow, _mm_slli_epi32(_mm_mullo_epi32(k, rise), kSubPixelBits));
    const __m128i rb = _mm_slli_epi32(_mm_sub_epi32(dx, _mm_mullo_epi32(step, rise)), kSubPixelBits);
    const int code =
        (_mm_movemask_ps(_mm_castsi128_ps(up)) & 7) | (_mm_movemask_ps(_mm_castsi128_ps(down)) & 7) << 3;
    const LaneOrder& order = kLaneOrders[static_cast<std::size_t>(code)];
    const __m128i edgeOf = _mm_load_si128(reinterpret_cast<const __m128i*>(order.edgeOf));
    // Each field's three slots, four lanes a store: each store's fourth lane
    // falls on the next field's first slot, which the next store writes.
    static_assert(sizeof(CompactEdges) == 60 && offsetof(CompactEdges, rb) == 48);
    auto* bytes = reinterpret_cast<unsigned char*>(&out.edges);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes),
                     PlaceLanes(edgeOf, _mm_sub_epi32(zero, _mm_slli_epi32(dy, kSubPixelBits))));
    // k0 and kStep: a left bound's negated, a horizontal edge's 0.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 12), PlaceLanes(edgeOf, _mm_sign_epi32(k, dy)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 24),
                     PlaceLanes(edgeOf, _mm_blendv_epi8(r0, scaledV, flat)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 36), PlaceLanes(edgeOf, _mm_sign_epi32(step, dy)));
    const __m128i lastField = PlaceLanes(edgeOf, _mm_blendv_epi8(rb, dx, flat));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 48), lastField);
    out.edges.rb[2] = _mm_extract_epi32(lastField, 2);
    out.sides = order.sides;
    out.wide = false;
}

}  // namespace

bool SetUpEdgesInLanes(const TriangleFrame& frame, TriangleSetup& out) {
    if (!kHasAvx2 || !frame.compact) return false;
    CompactEdgesInLanes(frame, out);
    return true;
}
#else
bool SetUpEdgesInLanes(const TriangleFrame&, TriangleSetup&) {
    return false;
}
#endif

bool FrameTriangle(const std::int64_t x[3], const std::int64_t y[3], const RasterRect& scissor,
                   TriangleFrame& out) {
    // Worked on in locals and stored once at the end.
    const std::int64_t x0 = x[0], y0 = y[0];
    std::int64_t x1 = x[1], y1 = y[1], x2 = x[2], y2 = y[2];
    std::int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (area == 0) return false;
    // Either winding is drawn: culling happened in the geometry stage, and a
    // mirrored projection turns the screen winding round.
    const bool swapped = area < 0;
    if (swapped) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        area = -area;
    }

    // Without branches (here and in the tests below, with & and | rather
    // than && and ||): which way they go is no pattern a predictor learns.
    const std::int64_t loX = Min(x0, Min(x1, x2)), hiX = Max(x0, Max(x1, x2));
    const std::int64_t loY = Min(y0, Min(y1, y2)), hiY = Max(y0, Max(y1, y2));
    const int minX = std::max(scissor.x0, FirstPixelAtOrAfter(loX));
    const int maxX = std::min(scissor.x1 - 1, LastPixelAtOrBefore(hiX));
    const int minY = std::max(scissor.y0, FirstPixelAtOrAfter(loY));
    const int maxY = std::min(scissor.y1 - 1, LastPixelAtOrBefore(hiY));
    if (minX > maxX || minY > maxY) return false;

    // Most triangles of a finely cut model cover a few pixel centres or none.
    // Those within a box of at most four pixels are tested pixel by pixel, by
    // the same edge functions the drawing uses (see EdgeAt): one that covers
    // no centre is dropped here, before its planes are made (it would draw
    // nothing).
    if ((maxX - minX + 1) * (maxY - minY + 1) <= 4) {
        const Edge e0 = EdgeAt(x1, y1, x2, y2, minX, minY), e1 = EdgeAt(x2, y2, x0, y0, minX, minY),
                   e2 = EdgeAt(x0, y0, x1, y1, minX, minY);
        bool covers = false;
        for (int py = 0; py <= maxY - minY && !covers; ++py)
            for (int px = 0; px <= maxX - minX && !covers; ++px)
                covers = e0.Covers(px, py) && e1.Covers(px, py) && e2.Covers(px, py);
        if (!covers) return false;
    }

    out.x[0] = static_cast<std::int32_t>(x0);
    out.x[1] = static_cast<std::int32_t>(x1);
    out.x[2] = static_cast<std::int32_t>(x2);
    out.y[0] = static_cast<std::int32_t>(y0);
    out.y[1] = static_cast<std::int32_t>(y1);
    out.y[2] = static_cast<std::int32_t>(y2);
    out.area = area;
    out.swapped = swapped;
    out.compact = hiX - loX < kCompactExtent && hiY - loY < kCompactExtent;
    out.minX = minX;
    out.minY = minY;
    out.maxX = maxX;
    out.maxY = maxY;
    return true;
}

bool SetupTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                   const RasterState& state, const RasterRect& scissor, TriangleSetup& out,
                   TriangleShading* shading) {
    if (!OnScreenRange(v0) || !OnScreenRange(v1) || !OnScreenRange(v2)) return false;
    const std::int64_t x[3] = {SnapToSubPixel(v0.x), SnapToSubPixel(v1.x), SnapToSubPixel(v2.x)};
    const std::int64_t y[3] = {SnapToSubPixel(v0.y), SnapToSubPixel(v1.y), SnapToSubPixel(v2.y)};
    TriangleFrame frame;
    if (!FrameTriangle(x, y, scissor, frame)) return false;
    FinishTriangle(frame, v0, v1, v2, state, out, shading);
    return true;
}

void FinishTriangle(const TriangleFrame& frame, const RasterVertex& v0, const RasterVertex& v1,
                    const RasterVertex& v2, const RasterState& state, TriangleSetup& out,
                    TriangleShading* shading) {
    const std::int32_t* X = frame.x;
    const std::int32_t* Y = frame.y;
    out.minX = frame.minX;
    out.minY = frame.minY;
    out.maxX = frame.maxX;
    out.maxY = frame.maxY;
    if (!SetUpEdgesInLanes(frame, out)) SetUpEdgesOneByOne(frame, out);

    PlaneBuilder pb;
    pb.x0 = static_cast<double>(X[0]) / kSubPixel;
    pb.y0 = static_cast<double>(Y[0]) / kSubPixel;
    pb.ex1 = static_cast<double>(X[1] - X[0]) / kSubPixel;
    pb.ey1 = static_cast<double>(Y[1] - Y[0]) / kSubPixel;
    pb.ex2 = static_cast<double>(X[2] - X[0]) / kSubPixel;
    pb.ey2 = static_cast<double>(Y[2] - Y[0]) / kSubPixel;
    pb.invDet = (kSubPixel * kSubPixel) / static_cast<double>(frame.area);
    pb.cx = out.minX + 0.5 - pb.x0;
    pb.cy = out.minY + 0.5 - pb.y0;

    const RasterVertex& a = v0;
    const RasterVertex& b = frame.swapped ? v2 : v1;
    const RasterVertex& c = frame.swapped ? v1 : v2;
    out.flags = state.flags;
    out.texture = (state.flags & kRasterTextured) ? state.texture : nullptr;
    if (!out.texture || out.texture->GetWidth() <= 0 || out.texture->GetHeight() <= 0) {
        out.texture = nullptr;
        out.flags &= ~(kRasterTextured | kRasterPerspective);
    }
    const bool specular = (out.flags & kRasterSpecular) != 0;
    out.shading = 0;
    const bool shaded = NeedsShading(out.flags) && shading;
#if defined(__SSE2__)
    // The usual triangle keeps only its colour plane (see ColorOnly): no flat
    // colours, no highlight.
    if (shaded && ColorOnly(out.flags)) {
        out.flatColor = 0;
#if defined(__x86_64__)
        if (kHasAvx) {
            ColorOnlyPlanesAvx(pb, a, b, c, out.z, shading->color);
            return;
        }
#endif
        const PlaneLanes color = MakeFour(pb, ColorAndDepth(a), ColorAndDepth(b), ColorAndDepth(c));
        out.z = Lane(color, 3);
        StoreColorPlane(color, shading->color);
        return;
    }
#endif
    out.flatColor = PackColor(std::min(1.0f, v0.r + (specular ? v0.sr : 0.0f)),
                              std::min(1.0f, v0.g + (specular ? v0.sg : 0.0f)),
                              std::min(1.0f, v0.b + (specular ? v0.sb : 0.0f)));
#if defined(__SSE2__)
    // Any other Gouraud triangle: colour (three lanes) and depth together too.
    if (shaded && (out.flags & kRasterGouraud)) {
        TriangleShading& sh = *shading;
        const PlaneLanes color = MakeFour(pb, ColorAndDepth(a), ColorAndDepth(b), ColorAndDepth(c));
        out.z = Lane(color, 3);
        StoreColorPlane(color, sh.color);
        if (specular)
            StoreColorPlane(MakeFour(pb, SpecularLanes(a), SpecularLanes(b), SpecularLanes(c)), sh.specular);
        else
            sh.specular = ColorPlane{};
        FinishShading(out, sh, pb, v0, a, b, c, specular);
        return;
    }
#endif
    out.z = pb.Make(a.z, b.z, c.z);
    if (!shaded) return;

    TriangleShading& sh = *shading;
    auto colorPlane = [&pb](ColorPlane& plane, float ar, float ag, float ab, float br, float bg, float bb,
                            float cr, float cg, float cb) {
        const AttributePlane lanes[3] = {pb.Make(ab * 255.0f, bb * 255.0f, cb * 255.0f),
                                         pb.Make(ag * 255.0f, bg * 255.0f, cg * 255.0f),
                                         pb.Make(ar * 255.0f, br * 255.0f, cr * 255.0f)};
        for (int i = 0; i < 3; ++i) {
            plane.a[i] = lanes[i].a;
            plane.dx[i] = lanes[i].dx;
            plane.dy[i] = lanes[i].dy;
        }
        plane.a[3] = plane.dx[3] = plane.dy[3] = 0.0f;
    };
    if (out.flags & kRasterGouraud) {
        colorPlane(sh.color, a.r, a.g, a.b, b.r, b.g, b.b, c.r, c.g, c.b);
        if (specular)
            colorPlane(sh.specular, a.sr, a.sg, a.sb, b.sr, b.sg, b.sb, c.sr, c.sg, c.sb);
        else
            sh.specular = ColorPlane{};
    }
    FinishShading(out, sh, pb, v0, a, b, c, specular);
}

namespace {

// The flat colours and texture planes of a shaded triangle.
void FinishShading(const TriangleSetup& out, TriangleShading& sh, const PlaneBuilder& pb,
                   const RasterVertex& v0, const RasterVertex& a, const RasterVertex& b,
                   const RasterVertex& c, bool specular) {
    // A flat face takes the colour of the vertex it was given first.
    auto unit = [](float x) { return std::clamp(x, 0.0f, 1.0f) * 255.0f; };
    sh.flat[0] = unit(v0.b);
    sh.flat[1] = unit(v0.g);
    sh.flat[2] = unit(v0.r);
    sh.flat[3] = 0.0f;
    sh.flatSpec[0] = specular ? unit(v0.sb) : 0.0f;
    sh.flatSpec[1] = specular ? unit(v0.sg) : 0.0f;
    sh.flatSpec[2] = specular ? unit(v0.sr) : 0.0f;
    sh.flatSpec[3] = 0.0f;
    if (out.texture) {
        if (out.flags & kRasterPerspective) {
            sh.w = pb.Make(a.invW, b.invW, c.invW);
            sh.u = pb.Make(a.u * a.invW, b.u * b.invW, c.u * c.invW);
            sh.v = pb.Make(a.v * a.invW, b.v * b.invW, c.v * c.invW);
        } else {
            sh.u = pb.Make(a.u, b.u, c.u);
            sh.v = pb.Make(a.v, b.v, c.v);
        }
    }
}

}  // namespace

bool SetupLine(const RasterVertex& v0, const RasterVertex& v1, std::uint32_t color, const RasterRect& scissor,
               LineSetup& out) {
    if (!OnScreenRange(v0) || !OnScreenRange(v1) || scissor.Empty()) return false;
    // Liang-Barsky against the scissor, kept a hair inside its far sides so
    // that floor() of a clipped end stays a pixel of the rectangle.
    const double x0 = v0.x, y0 = v0.y, dx = static_cast<double>(v1.x) - v0.x,
                 dy = static_cast<double>(v1.y) - v0.y;
    double t0 = 0.0, t1 = 1.0;
    auto clip = [&](double p, double q) {
        if (p == 0.0) return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    const double eps = 1.0 / 1024.0;
    if (!clip(-dx, x0 - scissor.x0) || !clip(dx, scissor.x1 - eps - x0) || !clip(-dy, y0 - scissor.y0) ||
        !clip(dy, scissor.y1 - eps - y0))
        return false;
    const double dz = static_cast<double>(v1.z) - v0.z;
    out.x0 = static_cast<float>(x0 + dx * t0);
    out.y0 = static_cast<float>(y0 + dy * t0);
    out.z0 = static_cast<float>(v0.z + dz * t0);
    out.x1 = static_cast<float>(x0 + dx * t1);
    out.y1 = static_cast<float>(y0 + dy * t1);
    out.z1 = static_cast<float>(v0.z + dz * t1);
    // Clamped in floating point first: the conversion must be defined for any end.
    auto pixel = [](float f, int lo, int hi) {
        const float clamped =
            !(f >= static_cast<float>(lo)) ? static_cast<float>(lo) : std::min(f, static_cast<float>(hi));
        return std::clamp(static_cast<int>(std::floor(clamped)), lo, hi);
    };
    const int ax = pixel(out.x0, scissor.x0, scissor.x1 - 1), bx = pixel(out.x1, scissor.x0, scissor.x1 - 1);
    const int ay = pixel(out.y0, scissor.y0, scissor.y1 - 1), by = pixel(out.y1, scissor.y0, scissor.y1 - 1);
    out.minX = std::min(ax, bx);
    out.maxX = std::max(ax, bx);
    out.minY = std::min(ay, by);
    out.maxY = std::max(ay, by);
    out.color = color;
    return true;
}

}  // namespace rm
