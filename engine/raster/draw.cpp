// Per-tile drawing. Each row of a triangle is first cut to the span its three
// edge functions allow; the span loop then only steps the attribute planes
// (additions) and tests depth.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define ZV_AVX2_ROWS 1
#else
#define ZV_AVX2_ROWS 0
#endif

#include "engine/raster/draw.h"
#include "engine/texture.h"

namespace rm {
namespace {

inline int FloorToInt(float f) {
    // Keeps the conversion defined for wild coordinates (they wrap anyway),
    // infinities and NaN (0) included.
    if (!(f > -1.0e9f && f < 1.0e9f)) f = f != f ? 0.0f : (f < 0.0f ? -1.0e9f : 1.0e9f);
    const int i = static_cast<int>(f);
    return i - (f < static_cast<float>(i));
}

inline int Wrap(int i, int n, int mask) {
    if (mask >= 0) return i & mask;
    i %= n;
    return i < 0 ? i + n : i;
}

// floor(f) modulo 2^32: texture coordinates in 16.16 fixed point, where
// whole turns of a power-of-two texture drop out anyway. Defined for any input
// (NaN gives 0). By hand: without SSE4.1 std::floor is a library call.
inline std::uint32_t FixedFloor(double f) {
    if (!(f > -9.0e18 && f < 9.0e18)) {
        if (f != f) return 0u;
        f = f < 0 ? -9.0e18 : 9.0e18;
    }
    const auto i = static_cast<std::int64_t>(f);
    return static_cast<std::uint32_t>(i - (f < static_cast<double>(i)));
}

inline std::uint32_t ToByte(float f) {
    return !(f > 0.0f) ? 0u : (f >= 255.0f ? 255u : static_cast<std::uint32_t>(f + 0.5f));  // NaN: 0
}

struct Sampler {
    const Texture* texture;
    const std::uint32_t* texels;
    int w, h, maskW, maskH;
    int shiftW;  // log2 w when w is a power of two
    float fw, fh;
    bool decal;

    // A null texture gives a sampler that is never used (untextured spans).
    explicit Sampler(const Texture* t)
        : texture(t),
          texels(t ? t->Pixels().data() : nullptr),
          w(t ? t->GetWidth() : 1),
          h(t ? t->GetHeight() : 1),
          maskW((w & (w - 1)) == 0 ? w - 1 : -1),
          maskH((h & (h - 1)) == 0 ? h - 1 : -1),
          shiftW(maskW >= 0 ? std::countr_zero(static_cast<unsigned>(w)) : 0),
          fw(static_cast<float>(w)),
          fh(static_cast<float>(h)),
          decal(t && t->GetDecalTransparency()) {}

    // False when the texel is the decal-transparent colour.
    template <bool kBilinear>
    inline bool Fetch(float u, float v, std::uint32_t& out) const {
        const float fu = u * fw, fv = v * fh;
        if constexpr (!kBilinear) {
            const int x = Wrap(FloorToInt(fu), w, maskW), y = Wrap(FloorToInt(fv), h, maskH);
            if (decal && texture->IsTransparent(x, y)) return false;
            out = texels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            return true;
        } else {
            return FetchBilinear(fu - 0.5f, fv - 0.5f, out);
        }
    }

    // Nearest texel from 16.16 coordinates; power-of-two sizes only. Whether
    // the texture has a transparent colour is decided once per triangle.
    template <bool kDecal>
    inline bool FetchFixed(std::uint32_t fu, std::uint32_t fv, std::uint32_t& out) const {
        const std::uint32_t x = (fu >> 16) & static_cast<std::uint32_t>(maskW);
        const std::uint32_t y = (fv >> 16) & static_cast<std::uint32_t>(maskH);
        if constexpr (kDecal) {
            if (texture->IsTransparent(static_cast<int>(x), static_cast<int>(y))) return false;
        }
        out = texels[(static_cast<size_t>(y) << shiftW) | x];
        return true;
    }

    bool FetchBilinear(float bu, float bv, std::uint32_t& out) const {
        const int ix = FloorToInt(bu), iy = FloorToInt(bv);
        const float fx = bu - static_cast<float>(ix), fy = bv - static_cast<float>(iy);
        if (decal) {
            // The texel nearest the sample decides whether anything is drawn.
            const int nx = Wrap(fx < 0.5f ? ix : ix + 1, w, maskW),
                      ny = Wrap(fy < 0.5f ? iy : iy + 1, h, maskH);
            if (texture->IsTransparent(nx, ny)) return false;
        }
        const int x0 = Wrap(ix, w, maskW), x1 = Wrap(ix + 1, w, maskW);
        const int y0 = Wrap(iy, h, maskH), y1 = Wrap(iy + 1, h, maskH);
        const std::uint32_t* r0 = texels + static_cast<size_t>(y0) * static_cast<size_t>(w);
        const std::uint32_t* r1 = texels + static_cast<size_t>(y1) * static_cast<size_t>(w);
        const std::uint32_t t00 = r0[x0], t10 = r0[x1], t01 = r1[x0], t11 = r1[x1];
        const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
        auto mix = [&](int shift) {
            return ToByte(w00 * static_cast<float>((t00 >> shift) & 0xFF) +
                          w10 * static_cast<float>((t10 >> shift) & 0xFF) +
                          w01 * static_cast<float>((t01 >> shift) & 0xFF) +
                          w11 * static_cast<float>((t11 >> shift) & 0xFF));
        };
        out = 0xFF000000u | (mix(16) << 16) | (mix(8) << 8) | mix(0);
        return true;
    }
};

// Edge i of a wide triangle (see WideEdges) dx columns and dy rows from its
// corner, in EdgeSetup's terms there (ea != 0): |ea|, the bound k (a column
// offset), E at the bound r (0 <= r < |ea|), rb and kStep.
struct EdgeStart {
    std::int64_t a, k, r, rb, kStep;
};
inline std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {
    const std::int64_t q = n / d;
    return q - ((n % d) < 0);
}
EdgeStart StartWideEdge(const WideEdges& w, int i, std::int64_t dx, std::int64_t dy) {
    const std::int64_t ea = std::int64_t{w.ea[i]} << kSubPixelBits,
                       eb = std::int64_t{w.eb[i]} << kSubPixelBits;
    const std::int64_t v = w.Value(i) + ea * dx + eb * dy;  // E at a pixel in the box: |v| < 2^60
    const std::int64_t a = ea > 0 ? ea : -ea;
    const std::int64_t q = FloorDiv(v, a), step = FloorDiv(eb, a);
    return {a, ea > 0 ? -q : q, v - q * a, eb - step * a, ea > 0 ? -step : step};
}

// The three edges of a triangle over one tile, solved for x row by row (see
// EdgeSetup). Rows must be asked for in order, one after the other, from the
// first row given to the constructor.
class EdgeSolver {
  public:
    EdgeSolver(const TriangleSetup& tri, int x0, int x1, int y0) : m_x0(x0), m_width(x1 - x0) {
        // The tile's corner from the triangle's: columns shift the bounds by
        // whole columns, rows need the carries of the rows skipped.
        const std::int64_t dx = x0 - tri.minX, dy = y0 - tri.minY;
        for (int i = 0; i < 3; ++i) {
            Edge& e = m_edges[i];
            const std::int64_t ea = tri.wide ? tri.wideEdges.ea[i] : tri.edges[i].ea;
            if (ea == 0) {
                // Bounds nothing; whether the row is inside at all is its value's sign.
                m_hasFlat = true;
                if (tri.wide) {
                    m_flatStep = std::int64_t{tri.wideEdges.eb[i]} << kSubPixelBits;
                    m_flat = tri.wideEdges.Value(i) + dy * m_flatStep;
                } else {
                    m_flat = tri.edges[i].r0 + dy * tri.edges[i].rb;
                    m_flatStep = tri.edges[i].rb;
                }
                e = Edge{1, 0, 0, 0, 0, 0, -kFar, kFar};
                continue;
            }
            const bool left = ea > 0;
            e.kCarry = left ? -1 : 1;
            if (tri.wide) {
                const EdgeStart w = StartWideEdge(tri.wideEdges, i, dx, dy);
                e.a = w.a;
                e.k = w.k;
                e.r = w.r;
                e.rb = w.rb;
                e.kStep = w.kStep;
            } else {
                const EdgeSetup& s = tri.edges[i];
                e.a = left ? s.ea : -s.ea;
                e.rb = s.rb;
                e.kStep = s.kStep;
                e.k = s.k0 - dx;
                e.r = s.r0;
                if (dy > 0) {
                    const std::int64_t total = s.r0 + dy * s.rb;  // >= 0, < 2^52
                    const std::int64_t carries = total / e.a;
                    e.r = total - carries * e.a;
                    e.k += dy * s.kStep + e.kCarry * carries;
                }
            }
            // A left bound is a lower one and never an upper one; a right one the other way round.
            e.asLow = left ? 0 : -kFar;
            e.asHigh = left ? kFar : 0;
        }
    }

    // The pixels [first, last] of the next row whose centres pass all three
    // edge functions; false when there are none.
    [[gnu::always_inline]] inline bool Next(int& first, int& last) {
        std::int64_t lo = 0, hi = m_width;
        for (Edge& e : m_edges) {
            lo = std::max(lo, e.k + e.asLow);
            hi = std::min(hi, e.k + e.asHigh);
            // Whether the remainder overflows follows the slope's digits, not
            // a pattern a branch predictor learns: a mask instead of a branch.
            e.r += e.rb;
            const std::int64_t over = -static_cast<std::int64_t>(e.r >= e.a);
            e.r -= e.a & over;
            e.k += e.kStep + (e.kCarry & over);
        }
        bool inside = true;
        if (m_hasFlat) {
            inside = m_flat >= 0;
            m_flat += m_flatStep;
        }
        if (!inside || lo > hi) return false;
        first = m_x0 + static_cast<int>(lo);
        last = m_x0 + static_cast<int>(hi);
        return true;
    }

  private:
    // Beyond any bound (|k| < 2^52: |E| < 2^60 and |ea| >= 256 for
    // coordinates within 2^20 pixels) and far from overflowing when added to one.
    static constexpr std::int64_t kFar = std::int64_t{1} << 60;
    struct Edge {
        std::int64_t a;              // |ea|
        std::int64_t k;              // the bound on this row (column offset from x0)
        std::int64_t r;              // e at that bound, 0 <= r < a
        std::int64_t rb;             // remainder of eb by a
        std::int64_t kStep;          // whole columns per row
        std::int64_t kCarry;         // one more when the remainder overflows
        std::int64_t asLow, asHigh;  // added to k before it bounds from below, from above
    };
    int m_x0, m_width;  // columns x0 .. x0 + width
    Edge m_edges[3];
    bool m_hasFlat = false;
    std::int64_t m_flat = 0, m_flatStep = 0;  // a horizontal edge's value and step
};

// EdgeSolver for a triangle whose edges are kLeft left bounds (ea > 0),
// kRight right bounds (ea < 0) and, when there are only two of those, one
// horizontal edge: the same rows, each edge doing only the half of the work
// its side needs. Every triangle set-up keeps is of one of the three kinds
// (TriangleSetup::sides says which).
template <int kLeft, int kRight>
class SidedEdgeSolver {
    static_assert(kLeft >= 1 && kRight >= 1 && kLeft + kRight <= 3);
    static constexpr bool kFlat = kLeft + kRight == 2;

  public:
    // Set-up keeps the edges by side: the kLeft left bounds first, then the
    // kRight right ones, then the horizontal one.
    [[gnu::always_inline]] SidedEdgeSolver(const TriangleSetup& tri, int x0, int x1, int y0)
        : m_x0(x0), m_width(x1 - x0) {
        const std::int64_t dx = x0 - tri.minX, dy = y0 - tri.minY;
        if (tri.wide) [[unlikely]] {
            const WideEdges& w = tri.wideEdges;
            for (int i = 0; i < kLeft; ++i) m_left[i] = StartWide(w, i, dx, dy);
            for (int i = 0; i < kRight; ++i) m_right[i] = StartWide(w, kLeft + i, dx, dy);
            if constexpr (kFlat) {
                m_flatStep = std::int64_t{w.eb[2]} << kSubPixelBits;
                m_flat = w.Value(2) + dy * m_flatStep;
            }
            return;
        }
#pragma GCC unroll 2
        for (int i = 0; i < kLeft; ++i) Start(tri.edges[i], true, dx, dy, m_left[i]);
#pragma GCC unroll 2
        for (int i = 0; i < kRight; ++i) Start(tri.edges[kLeft + i], false, dx, dy, m_right[i]);
        if constexpr (kFlat) {
            const EdgeSetup& s = tri.edges[2];
            m_flat = s.r0 + dy * s.rb;
            m_flatStep = s.rb;
        }
    }

    [[gnu::always_inline]] inline bool Next(int& first, int& last) {
        std::int64_t lo = 0, hi = m_width;
        // Unrolled, so that the edges can stay in registers.
#pragma GCC unroll 2
        for (Edge& e : m_left) {
            lo = std::max(lo, e.k);
            e.k += e.kStep + Carry(e);  // a carry moves a left bound one column left
        }
#pragma GCC unroll 2
        for (Edge& e : m_right) {
            hi = std::min(hi, e.k);
            e.k += e.kStep - Carry(e);
        }
        bool inside = true;
        if constexpr (kFlat) {
            inside = m_flat >= 0;
            m_flat += m_flatStep;
        }
        if (!inside || lo > hi) return false;
        first = m_x0 + static_cast<int>(lo);
        last = m_x0 + static_cast<int>(hi);
        return true;
    }

  private:
    struct Edge {
        std::int64_t a, k, r, rb, kStep;  // as in EdgeSolver, but r less a: -a <= r < 0
    };
    // An edge dx columns and dy rows from the triangle's corner.
    [[gnu::always_inline]] static inline void Start(const EdgeSetup& s, bool isLeft, std::int64_t dx,
                                                    std::int64_t dy, Edge& e) {
        e.a = isLeft ? s.ea : -s.ea;
        e.rb = s.rb;
        e.kStep = s.kStep;
        e.k = s.k0 - dx;
        e.r = s.r0;
        if (dy > 0) {
            // A tile or band starting a few rows into the triangle (the
            // usual case) steps there; one further down divides.
            std::int64_t carries = 0;
            if (dy <= 4) {
                for (std::int64_t row = 0; row < dy; ++row) {
                    e.r += s.rb;  // rb < a: at most one carry a row
                    const bool over = e.r >= e.a;
                    e.r -= over ? e.a : 0;
                    carries += over;
                }
            } else {
                const std::int64_t total = s.r0 + dy * s.rb;  // >= 0, < 2^52
                carries = total / e.a;
                e.r = total - carries * e.a;
            }
            e.k += dy * s.kStep + (isLeft ? -carries : carries);
        }
        e.r -= e.a;  // kept as r - a (see Carry)
    }
    // The same for an edge of a wide triangle, by division; out of line and
    // by value, so that the edges stay in registers for the rows.
    [[gnu::noinline]] static Edge StartWide(const WideEdges& w, int i, std::int64_t dx, std::int64_t dy) {
        const EdgeStart s = StartWideEdge(w, i, dx, dy);
        return Edge{s.a, s.k, s.r - s.a, s.rb, s.kStep};
    }
    // Steps the remainder; -1 when it overflowed (as a mask, not a branch), else
    // 0. With r kept below zero, the overflow is the sign turning.
    [[gnu::always_inline]] static inline std::int64_t Carry(Edge& e) {
        e.r += e.rb;
        const std::int64_t over = ~(e.r >> 63);
        e.r -= e.a & over;
        return over;
    }
    int m_x0, m_width;
    Edge m_left[kLeft], m_right[kRight];
    std::int64_t m_flat = 0, m_flatStep = 0;
};

inline float PlaneAt(const AttributePlane& p, float ox, float oy) {
    return p.a + p.dx * ox + p.dy * oy;
}

// Four floats, one per colour lane (blue, green, red, unused).
typedef float F4 __attribute__((vector_size(16)));

inline F4 LoadF4(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Rounds each lane to the nearest integer and saturates it to a byte.
inline std::uint32_t PackF4(F4 c) {
#if defined(__SSE2__)
    __m128i i = _mm_cvtps_epi32(static_cast<__m128>(c));
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(i)) | 0xFF000000u;
#else
    return 0xFF000000u | (ToByte(c[2]) << 16) | (ToByte(c[1]) << 8) | ToByte(c[0]);
#endif
}

inline F4 UnpackF4(std::uint32_t texel) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i i = _mm_cvtsi32_si128(static_cast<int>(texel));
    i = _mm_unpacklo_epi16(_mm_unpacklo_epi8(i, zero), zero);
    return static_cast<F4>(_mm_cvtepi32_ps(i));
#else
    return F4{static_cast<float>(texel & 0xFF), static_cast<float>((texel >> 8) & 0xFF),
              static_cast<float>((texel >> 16) & 0xFF), 0.0f};
#endif
}

inline F4 PlaneAt(const ColorPlane& p, float ox, float oy) {
    return LoadF4(p.a) + LoadF4(p.dx) * ox + LoadF4(p.dy) * oy;
}

// The row walk of Gouraud spans, once for the build's own instruction set and,
// on x86-64, once more for AVX2 (chosen at run time: see DrawGouraud). Neither
// may contract a multiply and an add into one rounding: AVX2 does not bring
// FMA with it, and must not.
#define ZV_GOURAUD_ROWS_AVX2 0
namespace plain {
#include "engine/raster/gouraud_rows.h"
}  // namespace plain
#undef ZV_GOURAUD_ROWS_AVX2
#if ZV_AVX2_ROWS
#pragma GCC push_options
#pragma GCC target("avx2")
#define ZV_GOURAUD_ROWS_AVX2 1
namespace avx2 {
#include "engine/raster/gouraud_rows.h"
}  // namespace avx2
#undef ZV_GOURAUD_ROWS_AVX2
#pragma GCC pop_options

bool CpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
std::atomic<bool> g_avx2Rows{CpuHasAvx2()};
#endif

// How a triangle's texture coordinates are stepped along a span.
enum class TexMode {
    None,
    Affine,       // u, v in floating point
    AffineFixed,  // u w, v h in 16.16 fixed point, wrapping by itself (power-of-two sizes)
    Perspective,  // u/w, v/w and 1/w, one division per pixel
};

// The constant steps of a Gouraud span over a power-of-two texture in fixed point.
struct FixedGouraudSteps {
    const std::uint32_t* texels;
    std::uint32_t maskW, maskH;
    int shiftW;
    float zdx;
    F4 colorDx, specDx;
    std::uint32_t du, dv;
};

// The commonest span on its own: out of line, the loop gets the registers to
// itself instead of sharing them with the row set-up around it.
[[gnu::noinline]] void FixedGouraudSpan(const FixedGouraudSteps& steps, std::uint32_t* color, float* depth,
                                        int first, int last, float z, F4 c, F4 sp, std::uint32_t fu,
                                        std::uint32_t fv) {
    const std::uint32_t* const texels = steps.texels;
    const std::uint32_t maskW = steps.maskW, maskH = steps.maskH;
    const int shiftW = steps.shiftW;
    const float zdx = steps.zdx;
    const F4 colorDx = steps.colorDx, specDx = steps.specDx;
    const std::uint32_t du = steps.du, dv = steps.dv;
    for (int x = first; x <= last; ++x) {
        if (z <= depth[x]) {
            const std::uint32_t tx = (fu >> 16) & maskW, ty = (fv >> 16) & maskH;
            const F4 tex = UnpackF4(texels[(static_cast<size_t>(ty) << shiftW) | tx]);
            color[x] = PackF4(tex * c + sp);
            depth[x] = z;
        }
        z += zdx;
        c += colorDx;
        sp += specDx;
        fu += du;
        fv += dv;
    }
}

template <class Solver, bool kGouraud, TexMode kTex, bool kBilinear, bool kDecal = false>
void DrawShaded(const TriangleSetup& t, const TriangleShading& sh, const TileTarget& tile, int x0, int x1,
                int y0, int y1) {
    constexpr bool kTextured = kTex != TexMode::None;
    // Everything the span loop reads is copied into locals first: the stores to
    // the colour and depth rows could otherwise alias the set-up records and
    // force the compiler to reload them at every pixel.
    const Sampler sampler(kTextured ? t.texture : nullptr);
    const float zdx = t.z.dx, udx = sh.u.dx, vdx = sh.v.dx, wdx = sh.w.dx;
    const std::uint32_t flatColor = t.flatColor;
    // Texels are 0..255 and so are the colours: a textured span carries its
    // colour scaled to 0..1 so that each pixel is one multiply and one add.
    constexpr float kInv255 = 1.0f / 255.0f;
    constexpr float kColorScale = kTex != TexMode::None ? kInv255 : 1.0f;
    const F4 colorDx = LoadF4(sh.color.dx) * kColorScale, specDx = LoadF4(sh.specular.dx);
    const F4 flat = LoadF4(sh.flat), flatSpec = LoadF4(sh.flatSpec);
    const F4 flatUnit = flat * kInv255;
    // Fixed point: 65536 steps per texel; the 32-bit sum wraps at a multiple of
    // the texture size, which is exactly the wrapping addressing wants.
    // The coordinates are planes of their own, stepped in integers: at the
    // plane's origin, per column and per row.
    std::uint32_t fixedDu = 0, fixedDv = 0, fixedU0 = 0, fixedV0 = 0, fixedDuy = 0, fixedDvy = 0;
    if constexpr (kTex == TexMode::AffineFixed) {
        const double scaleU = 65536.0 * sampler.w, scaleV = 65536.0 * sampler.h;
        fixedU0 = FixedFloor(static_cast<double>(sh.u.a) * scaleU);
        fixedV0 = FixedFloor(static_cast<double>(sh.v.a) * scaleV);
        fixedDu = FixedFloor(static_cast<double>(sh.u.dx) * scaleU + 0.5);
        fixedDv = FixedFloor(static_cast<double>(sh.v.dx) * scaleV + 0.5);
        fixedDuy = FixedFloor(static_cast<double>(sh.u.dy) * scaleU + 0.5);
        fixedDvy = FixedFloor(static_cast<double>(sh.v.dy) * scaleV + 0.5);
    }
    constexpr bool kFixedGouraud = kGouraud && kTex == TexMode::AffineFixed && !kDecal;
    FixedGouraudSteps steps{};
    if constexpr (kFixedGouraud) {
        steps = {sampler.texels,
                 static_cast<std::uint32_t>(sampler.maskW),
                 static_cast<std::uint32_t>(sampler.maskH),
                 sampler.shiftW,
                 zdx,
                 colorDx,
                 specDx,
                 fixedDu,
                 fixedDv};
    }
    // The row set-up's planes and the tile, as locals too.
    const AttributePlane zPlane = t.z;
    const F4 colorA = LoadF4(sh.color.a), colorX = LoadF4(sh.color.dx), colorY = LoadF4(sh.color.dy);
    const F4 specA = LoadF4(sh.specular.a), specX = LoadF4(sh.specular.dx), specY = LoadF4(sh.specular.dy);
    const int minX = t.minX, minY = t.minY;
    const size_t stride = static_cast<size_t>(tile.stride);
    std::uint32_t* const colorRows = tile.color;
    float* const depthRows = tile.depth;
    const int tileEnd = tile.x1;
    Solver edges(t, x0, x1, y0);
    for (int y = y0; y <= y1; ++y) {
        int first, last;
        if (!edges.Next(first, last)) continue;
        const float ox = static_cast<float>(first - minX), oy = static_cast<float>(y - minY);
        float z = PlaneAt(zPlane, ox, oy);
        F4 c{}, sp{};
        float u = 0, v = 0, w = 0;
        std::uint32_t fu = 0, fv = 0;
        if constexpr (kGouraud) {
            c = (colorA + colorX * ox + colorY * oy) * kColorScale;
            sp = specA + specX * ox + specY * oy;
        }
        if constexpr (kTextured) {
            if constexpr (kTex != TexMode::AffineFixed) {
                u = PlaneAt(sh.u, ox, oy);
                v = PlaneAt(sh.v, ox, oy);
            }
            if constexpr (kTex == TexMode::Perspective) w = PlaneAt(sh.w, ox, oy);
            if constexpr (kTex == TexMode::AffineFixed) {
                const auto column = static_cast<std::uint32_t>(first - minX),
                           line = static_cast<std::uint32_t>(y - minY);
                fu = fixedU0 + fixedDu * column + fixedDuy * line;
                fv = fixedV0 + fixedDv * column + fixedDvy * line;
            }
        }
        const size_t row = static_cast<size_t>(y) * stride;
        std::uint32_t* color = colorRows + row;
        float* depth = depthRows + row;
        if constexpr (kFixedGouraud) {
            FixedGouraudSpan(steps, color, depth, first, last, z, c, sp, fu, fv);
            continue;
        }
        if constexpr (kGouraud && !kTextured) {
            plain::GouraudSpan(color, depth, first, last, tileEnd, z, zdx, [&] {
                const F4 pixel = c + sp;
                c += colorDx;
                sp += specDx;
                return pixel;
            });
            continue;
        }
        for (int x = first; x <= last; ++x) {
            if (z <= depth[x]) {
                if constexpr (kTextured) {
                    std::uint32_t texel = 0;
                    bool draw;
                    if constexpr (kTex == TexMode::Perspective) {
                        const float iw = 1.0f / w;
                        draw = sampler.template Fetch<kBilinear>(u * iw, v * iw, texel);
                    } else if constexpr (kTex == TexMode::AffineFixed) {
                        draw = sampler.template FetchFixed<kDecal>(fu, fv, texel);
                    } else {
                        draw = sampler.template Fetch<kBilinear>(u, v, texel);
                    }
                    if (draw) {
                        const F4 tex = UnpackF4(texel);
                        if constexpr (kGouraud)
                            color[x] = PackF4(tex * c + sp);
                        else
                            color[x] = PackF4(tex * flatUnit + flatSpec);
                        depth[x] = z;
                    }
                } else {
                    color[x] = flatColor;
                    depth[x] = z;
                }
            }
            z += zdx;
            if constexpr (kGouraud) {
                c += colorDx;
                sp += specDx;
            }
            if constexpr (kTex == TexMode::AffineFixed) {
                fu += fixedDu;
                fv += fixedDv;
            } else if constexpr (kTextured) {
                u += udx;
                v += vdx;
                if constexpr (kTex == TexMode::Perspective) w += wdx;
            }
        }
    }
}

// A ColorOnly triangle: the row walk of the build's own instruction set, or
// of AVX2 where the processor has it.
template <class Solver>
void DrawGouraud(const TriangleSetup& t, const ColorPlane& plane, const TileTarget& tile, int x0, int x1,
                 int y0, int y1) {
#if ZV_AVX2_ROWS
    if (g_avx2Rows.load(std::memory_order_relaxed)) {
        avx2::DrawGouraud<Solver>(t, plane, tile, x0, x1, y0, y1);
        return;
    }
#endif
    plain::DrawGouraud<Solver>(t, plane, tile, x0, x1, y0, y1);
}

template <class Solver>
void DrawFlat(const TriangleSetup& t, const TileTarget& tile, int x0, int x1, int y0, int y1) {
    Solver edges(t, x0, x1, y0);
    // Locals: the stores below could alias the record and the tile.
    const AttributePlane zPlane = t.z;
    const float zdx = zPlane.dx;
    const std::uint32_t flatColor = t.flatColor;
    const int minX = t.minX, minY = t.minY;
    const size_t stride = static_cast<size_t>(tile.stride);
    std::uint32_t* const colorRows = tile.color;
    float* const depthRows = tile.depth;
    for (int y = y0; y <= y1; ++y) {
        int first, last;
        if (!edges.Next(first, last)) continue;
        float z = PlaneAt(zPlane, static_cast<float>(first - minX), static_cast<float>(y - minY));
        const size_t row = static_cast<size_t>(y) * stride;
        std::uint32_t* color = colorRows + row;
        float* depth = depthRows + row;
        for (int x = first; x <= last; ++x) {
            if (z <= depth[x]) {
                color[x] = flatColor;
                depth[x] = z;
            }
            z += zdx;
        }
    }
}

template <class Solver>
void DrawShadow(const TriangleSetup& t, const TileTarget& tile, int x0, int x1, int y0, int y1) {
    Solver edges(t, x0, x1, y0);
    const float zdx = t.z.dx;  // a local: the stencil stores (bytes) alias everything
    for (int y = y0; y <= y1; ++y) {
        int first, last;
        if (!edges.Next(first, last)) continue;
        float z = PlaneAt(t.z, static_cast<float>(first - t.minX), static_cast<float>(y - t.minY));
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(tile.stride);
        std::uint32_t* color = tile.color + row;
        const float* depth = tile.depth + row;
        std::uint8_t* stencil = tile.stencil + row;
        for (int x = first; x <= last; ++x) {
            // Not written to depth: the shadow lies on whatever is already there.
            if (!stencil[x] && z <= depth[x]) {
                color[x] = 0xFF000000u;
                stencil[x] = 1;
            }
            z += zdx;
        }
    }
}

template <class Solver, bool kGouraud>
void DrawTextured(const TriangleSetup& t, const TriangleShading& sh, const TileTarget& tile, int x0, int x1,
                  int y0, int y1) {
    const int w = t.texture->GetWidth(), h = t.texture->GetHeight();
    const bool pow2 = (w & (w - 1)) == 0 && (h & (h - 1)) == 0 && w <= 65536 && h <= 65536;
    if (t.flags & kRasterPerspective) {
        if (tile.bilinear)
            DrawShaded<Solver, kGouraud, TexMode::Perspective, true>(t, sh, tile, x0, x1, y0, y1);
        else
            DrawShaded<Solver, kGouraud, TexMode::Perspective, false>(t, sh, tile, x0, x1, y0, y1);
    } else if (tile.bilinear) {
        DrawShaded<Solver, kGouraud, TexMode::Affine, true>(t, sh, tile, x0, x1, y0, y1);
    } else if (pow2) {
        if (t.texture->GetDecalTransparency())
            DrawShaded<Solver, kGouraud, TexMode::AffineFixed, false, true>(t, sh, tile, x0, x1, y0, y1);
        else
            DrawShaded<Solver, kGouraud, TexMode::AffineFixed, false, false>(t, sh, tile, x0, x1, y0, y1);
    } else {
        DrawShaded<Solver, kGouraud, TexMode::Affine, false>(t, sh, tile, x0, x1, y0, y1);
    }
}

template <class Solver>
void DrawClipped(const TriangleSetup& t, const TriangleShading* shadings, const ColorPlane* colors,
                 const TileTarget& tile, int x0, int x1, int y0, int y1) {
    if (t.flags & kRasterShadow) {
        if (tile.stencil) DrawShadow<Solver>(t, tile, x0, x1, y0, y1);
        return;
    }
    const bool gouraud = (t.flags & kRasterGouraud) != 0;
    if (!gouraud && !t.texture) {
        DrawFlat<Solver>(t, tile, x0, x1, y0, y1);
        return;
    }
    if (ColorOnly(t.flags)) {
        DrawGouraud<Solver>(t, colors[t.shading], tile, x0, x1, y0, y1);
        return;
    }
    const TriangleShading& sh = shadings[t.shading];
    if (t.texture) {
        if (gouraud)
            DrawTextured<Solver, true>(t, sh, tile, x0, x1, y0, y1);
        else
            DrawTextured<Solver, false>(t, sh, tile, x0, x1, y0, y1);
    } else {  // Gouraud with highlights
        DrawShaded<Solver, true, TexMode::None, false>(t, sh, tile, x0, x1, y0, y1);
    }
}

}  // namespace

bool Avx2RowsAvailable() {
#if ZV_AVX2_ROWS
    return CpuHasAvx2();
#else
    return false;
#endif
}

void UseAvx2Rows(bool use) {
#if ZV_AVX2_ROWS
    g_avx2Rows.store(use && CpuHasAvx2(), std::memory_order_relaxed);
#else
    (void)use;
#endif
}

void DrawTriangle(const TriangleSetup& t, const TriangleShading* shadings, const ColorPlane* colors,
                  const TileTarget& tile) {
    const int x0 = std::max(t.minX, tile.x0), x1 = std::min(t.maxX, tile.x1 - 1);
    const int y0 = std::max(t.minY, tile.y0), y1 = std::min(t.maxY, tile.y1 - 1);
    if (x0 > x1 || y0 > y1) return;
#if ZV_AVX2_ROWS
    // A ColorOnly triangle, the commonest, goes straight to its walk: a call
    // and the tests of the other kinds fewer for every draw.
    if (ColorOnly(t.flags) && g_avx2Rows.load(std::memory_order_relaxed)) {
        const ColorPlane& plane = colors[t.shading];
        switch (t.sides) {
            case 4 * 2 + 1:
                avx2::DrawGouraud<SidedEdgeSolver<2, 1>>(t, plane, tile, x0, x1, y0, y1);
                return;
            case 4 * 1 + 2:
                avx2::DrawGouraud<SidedEdgeSolver<1, 2>>(t, plane, tile, x0, x1, y0, y1);
                return;
            case 4 * 1 + 1:
                avx2::DrawGouraud<SidedEdgeSolver<1, 1>>(t, plane, tile, x0, x1, y0, y1);
                return;
            default:
                break;
        }
    }
#endif
    switch (t.sides) {
        case 4 * 2 + 1:
            DrawClipped<SidedEdgeSolver<2, 1>>(t, shadings, colors, tile, x0, x1, y0, y1);
            break;
        case 4 * 1 + 2:
            DrawClipped<SidedEdgeSolver<1, 2>>(t, shadings, colors, tile, x0, x1, y0, y1);
            break;
        case 4 * 1 + 1:
            DrawClipped<SidedEdgeSolver<1, 1>>(t, shadings, colors, tile, x0, x1, y0, y1);
            break;
        default:  // not made by set-up
            DrawClipped<EdgeSolver>(t, shadings, colors, tile, x0, x1, y0, y1);
            break;
    }
}

void DrawLine(const LineSetup& l, const TileTarget& tile) {
    if (l.maxX < tile.x0 || l.minX >= tile.x1 || l.maxY < tile.y0 || l.minY >= tile.y1) return;
    const float dx = l.x1 - l.x0, dy = l.y1 - l.y0, dz = l.z1 - l.z0;
    // The set-up keeps a line's ends on the screen; a NaN length still draws one step.
    const float length = std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
    const int steps = length >= 1.0f && length < 1.0e6f ? static_cast<int>(length) : 1;
    const float inv = 1.0f / static_cast<float>(steps);
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) * inv;
        const int x = FloorToInt(l.x0 + dx * t), y = FloorToInt(l.y0 + dy * t);
        if (x < tile.x0 || x >= tile.x1 || y < tile.y0 || y >= tile.y1) continue;
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(tile.stride) + static_cast<size_t>(x);
        const float z = l.z0 + dz * t;
        if (z <= tile.depth[at]) {
            tile.depth[at] = z;
            tile.color[at] = l.color;
        }
    }
}

void DrawPoint(const PointSetup& p, const TileTarget& tile) {
    if (p.x < tile.x0 || p.x >= tile.x1 || p.y < tile.y0 || p.y >= tile.y1) return;
    const size_t at = static_cast<size_t>(p.y) * static_cast<size_t>(tile.stride) + static_cast<size_t>(p.x);
    if (p.z <= tile.depth[at]) {
        tile.depth[at] = p.z;
        tile.color[at] = p.color;
    }
}

}  // namespace rm
