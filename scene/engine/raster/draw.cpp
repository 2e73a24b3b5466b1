// Per-tile drawing. The inner loops step the edge functions and attribute
// planes by one pixel at a time (additions only); a pixel is drawn when all
// three edge values are non-negative, which the sign bit of their OR tells.
#include <algorithm>
#include <cmath>
#include <optional>

#include "scene/engine/raster/draw.h"
#include "scene/engine/texture.h"

namespace rm {
namespace {

// The cast truncates toward zero, so a negative fraction comes out one too high and the comparison
// takes 1 off: -1.25 casts to -1 and returns -2, while 2.75 casts to 2 and stays.
inline int FloorToInt(float f) {
    // Keeps the conversion defined for wild coordinates; they wrap anyway.
    f = std::clamp(f, -1.0e9f, 1.0e9f);
    const int i = static_cast<int>(f);
    return i - (f < static_cast<float>(i));
}

// Brings any texel index into [0, n), so textures repeat in both directions. A non-negative mask
// is n - 1 for a power of two: -1 & 7 gives 7. Otherwise the remainder keeps the sign of i and
// needs n added: -1 % 6 is -1, which becomes 5.
inline int Wrap(int i, int n, int mask) {
    if (mask >= 0) return i & mask;
    i %= n;
    return i < 0 ? i + n : i;
}

inline std::uint32_t ToByte(float f) {
    return f <= 0.0f ? 0u : (f >= 255.0f ? 255u : static_cast<std::uint32_t>(f + 0.5f));
}

// Reads one texture with repeat addressing, filtered or not. It keeps raw pointers into the
// texture, which must therefore outlive it; DrawShaded builds one for each triangle and tile it
// draws.
struct Sampler {
    const Texture* texture;
    const std::uint32_t* texels;
    int w, h, maskW, maskH;
    bool decal, bilinear;

    // The masks are computed from the members w and h, so these must stay declared before them. A
    // width of 64 gives 64 & 63 = 0 and mask 63; a width of 48 gives 48 & 47 = 32, hence -1 and
    // the slower remainder in Wrap.
    explicit Sampler(const Texture& t, bool filter)
        : texture(&t), texels(t.Pixels().data()), w(t.GetWidth()), h(t.GetHeight()),
          maskW((w & (w - 1)) == 0 ? w - 1 : -1), maskH((h & (h - 1)) == 0 ? h - 1 : -1),
          decal(t.GetDecalTransparency()), bilinear(filter) {}

    // False when the texel is the decal-transparent colour.
    bool Fetch(float u, float v, std::uint32_t& out) const {
        const float fu = u * static_cast<float>(w), fv = v * static_cast<float>(h);
        if (!bilinear) {
            const int x = Wrap(FloorToInt(fu), w, maskW), y = Wrap(FloorToInt(fv), h, maskH);
            if (decal && texture->IsTransparent(x, y)) return false;
            out = texels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            return true;
        }
        // Texel centres lie at half units, so the shift makes a sample on a centre take that texel
        // alone. With w = 4, u = 0.375 gives fu = 1.5, ix = 1, fx = 0. At u = 0, ix is -1 and fx
        // 0.5: the last column, wrapped, blends equally with the first.
        const float bu = fu - 0.5f, bv = fv - 0.5f;
        const int ix = FloorToInt(bu), iy = FloorToInt(bv);
        const float fx = bu - static_cast<float>(ix), fy = bv - static_cast<float>(iy);
        if (decal) {
            // The texel nearest the sample decides whether anything is drawn.
            const int nx = Wrap(fx < 0.5f ? ix : ix + 1, w, maskW), ny = Wrap(fy < 0.5f ? iy : iy + 1, h, maskH);
            if (texture->IsTransparent(nx, ny)) return false;
        }
        const int x0 = Wrap(ix, w, maskW), x1 = Wrap(ix + 1, w, maskW);
        const int y0 = Wrap(iy, h, maskH), y1 = Wrap(iy + 1, h, maskH);
        const std::uint32_t* r0 = texels + static_cast<size_t>(y0) * static_cast<size_t>(w);
        const std::uint32_t* r1 = texels + static_cast<size_t>(y1) * static_cast<size_t>(w);
        const std::uint32_t t00 = r0[x0], t10 = r0[x1], t01 = r1[x0], t11 = r1[x1];
        // The four weights add up to 1, so a blend of equal texels keeps their colour. For fx =
        // 0.25 and fy = 0.5 they are 0.375, 0.125, 0.375 and 0.125.
        const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
        auto mix = [&](int shift) {
            return ToByte(w00 * static_cast<float>((t00 >> shift) & 0xFF) + w10 * static_cast<float>((t10 >> shift) & 0xFF) +
                          w01 * static_cast<float>((t01 >> shift) & 0xFF) + w11 * static_cast<float>((t11 >> shift) & 0xFF));
        };
        out = 0xFF000000u | (mix(16) << 16) | (mix(8) << 8) | mix(0);
        return true;
    }
};

// The template flags turn the choices DrawTriangle made into separate loops, so no pixel pays for
// testing them; only the specular flag is still tested at run time. The rectangle is inclusive and
// must already be cut to both the tile and the triangle's bounds, since the writes below are not
// checked again. With kTextured, t.texture must not be null.
template <bool kGouraud, bool kTextured, bool kPerspective>
void DrawShaded(const TriangleSetup& t, const TileTarget& tile, int x0, int x1, int y0, int y1) {
    const bool spec = (t.flags & kRasterSpecular) != 0;
    std::optional<Sampler> sampler;
    if constexpr (kTextured) sampler.emplace(*t.texture, tile.bilinear);
    constexpr float kInv255 = 1.0f / 255.0f;
    for (int y = y0; y <= y1; ++y) {
        // Every row starts from a full evaluation instead of stepping down from the row above, so
        // rounding errors in the float planes can build up along one row only.
        std::int64_t e0 = t.ea[0] * x0 + t.eb[0] * y + t.ec[0];
        std::int64_t e1 = t.ea[1] * x0 + t.eb[1] * y + t.ec[1];
        std::int64_t e2 = t.ea[2] * x0 + t.eb[2] * y + t.ec[2];
        // The attribute planes are anchored at the triangle's (minX, minY), unlike the edge
        // functions, which take absolute pixel positions. With minX = 10 and a tile starting at
        // 64, ox begins at 54.
        const float ox = static_cast<float>(x0 - t.minX), oy = static_cast<float>(y - t.minY);
        float z = t.z.a + t.z.dx * ox + t.z.dy * oy;
        float r = 0, g = 0, b = 0, sr = 0, sg = 0, sb = 0, u = 0, v = 0, w = 0;
        if constexpr (kGouraud) {
            r = t.r.a + t.r.dx * ox + t.r.dy * oy;
            g = t.g.a + t.g.dx * ox + t.g.dy * oy;
            b = t.b.a + t.b.dx * ox + t.b.dy * oy;
            if (spec) {
                sr = t.sr.a + t.sr.dx * ox + t.sr.dy * oy;
                sg = t.sg.a + t.sg.dx * ox + t.sg.dy * oy;
                sb = t.sb.a + t.sb.dx * ox + t.sb.dy * oy;
            }
        }
        if constexpr (kTextured) {
            u = t.u.a + t.u.dx * ox + t.u.dy * oy;
            v = t.v.a + t.v.dx * ox + t.v.dy * oy;
            if constexpr (kPerspective) w = t.w.a + t.w.dx * ox + t.w.dy * oy;
        }
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(tile.stride);
        std::uint32_t* color = tile.color + row;
        float* depth = tile.depth + row;
        for (int x = x0; x <= x1; ++x) {
            // Equal depth passes, so of two coplanar primitives the one drawn later wins. The test
            // comes before the texture fetch, which hidden pixels therefore never pay for.
            if ((e0 | e1 | e2) >= 0 && z <= depth[x]) {
                std::uint32_t out;
                bool draw = true;
                float cr, cg, cb, pr, pg, pb;
                if constexpr (kGouraud) {
                    cr = r; cg = g; cb = b;
                    pr = sr; pg = sg; pb = sb;
                } else {
                    cr = t.flat[0]; cg = t.flat[1]; cb = t.flat[2];
                    pr = t.flatSpec[0]; pg = t.flatSpec[1]; pb = t.flatSpec[2];
                }
                if constexpr (kTextured) {
                    std::uint32_t texel = 0;
                    if constexpr (kPerspective) {
                        // In perspective u, v and w are the planes of values already divided by
                        // camera depth, as those are linear on the screen. Dividing by w gives
                        // back the texture position: u = 0.1 with w = 0.2 becomes 0.5.
                        const float iw = 1.0f / w;
                        draw = sampler->Fetch(u * iw, v * iw, texel);
                    } else {
                        draw = sampler->Fetch(u, v, texel);
                    }
                    // Texels are scaled to 0..1 and colours stay in 0..255. Specular is added
                    // after the product, so the texture does not tint highlights: texel 128,
                    // colour 200 and specular 30 give 100.4 + 30, stored as 130.
                    const float tr = static_cast<float>((texel >> 16) & 0xFF) * kInv255;
                    const float tg = static_cast<float>((texel >> 8) & 0xFF) * kInv255;
                    const float tb = static_cast<float>(texel & 0xFF) * kInv255;
                    out = 0xFF000000u | (ToByte(tr * cr + pr) << 16) | (ToByte(tg * cg + pg) << 8) | ToByte(tb * cb + pb);
                } else if constexpr (kGouraud) {
                    out = 0xFF000000u | (ToByte(cr + pr) << 16) | (ToByte(cg + pg) << 8) | ToByte(cb + pb);
                } else {
                    out = t.flatColor;
                }
                // A decal-transparent texel leaves depth alone as well as colour, so whatever is
                // drawn behind it later still shows through.
                if (draw) {
                    color[x] = out;
                    depth[x] = z;
                }
            }
            // The steps run for covered and uncovered pixels alike; skipping them for a rejected
            // pixel would shift all later pixels of the row.
            e0 += t.ea[0];
            e1 += t.ea[1];
            e2 += t.ea[2];
            z += t.z.dx;
            if constexpr (kGouraud) {
                r += t.r.dx; g += t.g.dx; b += t.b.dx;
                if (spec) { sr += t.sr.dx; sg += t.sg.dx; sb += t.sb.dx; }
            }
            if constexpr (kTextured) {
                u += t.u.dx; v += t.v.dx;
                if constexpr (kPerspective) w += t.w.dx;
            }
        }
    }
}

// Paints opaque black where the shadow passes the depth test. A pixel marked in the stencil is
// passed over from then on, so overlapping shadow triangles write it once until the marks are
// cleared. The stencil buffer must not be null.
void DrawShadow(const TriangleSetup& t, const TileTarget& tile, int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) {
        std::int64_t e0 = t.ea[0] * x0 + t.eb[0] * y + t.ec[0];
        std::int64_t e1 = t.ea[1] * x0 + t.eb[1] * y + t.ec[1];
        std::int64_t e2 = t.ea[2] * x0 + t.eb[2] * y + t.ec[2];
        float z = t.z.a + t.z.dx * static_cast<float>(x0 - t.minX) + t.z.dy * static_cast<float>(y - t.minY);
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(tile.stride);
        std::uint32_t* color = tile.color + row;
        const float* depth = tile.depth + row;
        std::uint8_t* stencil = tile.stencil + row;
        for (int x = x0; x <= x1; ++x) {
            // Not written to depth: the shadow lies on whatever is already there.
            if ((e0 | e1 | e2) >= 0 && !stencil[x] && z <= depth[x]) {
                color[x] = 0xFF000000u;
                stencil[x] = 1;
            }
            e0 += t.ea[0];
            e1 += t.ea[1];
            e2 += t.ea[2];
            z += t.z.dx;
        }
    }
}

}  // namespace

void DrawTriangle(const TriangleSetup& t, const TileTarget& tile) {
    // The triangle's bounds are inclusive and the tile's upper ones exclusive, hence the - 1: maxX
    // = 70 against a tile ending at 64 stops at 63.
    const int x0 = std::max(t.minX, tile.x0), x1 = std::min(t.maxX, tile.x1 - 1);
    const int y0 = std::max(t.minY, tile.y0), y1 = std::min(t.maxY, tile.y1 - 1);
    if (x0 > x1 || y0 > y1) return;
    // Shadows branch off first, so their texture and Gouraud flags have no effect. A target
    // without a stencil gets no shadows.
    if (t.flags & kRasterShadow) {
        if (tile.stencil) DrawShadow(t, tile, x0, x1, y0, y1);
        return;
    }
    const bool gouraud = (t.flags & kRasterGouraud) != 0;
    if (t.texture) {
        // The perspective flag matters for textures only; Gouraud colours are interpolated
        // linearly on the screen in either case.
        const bool persp = (t.flags & kRasterPerspective) != 0;
        if (gouraud) {
            if (persp) DrawShaded<true, true, true>(t, tile, x0, x1, y0, y1);
            else DrawShaded<true, true, false>(t, tile, x0, x1, y0, y1);
        } else {
            if (persp) DrawShaded<false, true, true>(t, tile, x0, x1, y0, y1);
            else DrawShaded<false, true, false>(t, tile, x0, x1, y0, y1);
        }
    } else if (gouraud) {
        DrawShaded<true, false, false>(t, tile, x0, x1, y0, y1);
    } else {
        DrawShaded<false, false, false>(t, tile, x0, x1, y0, y1);
    }
}

void DrawLine(const LineSetup& l, const TileTarget& tile) {
    if (l.maxX < tile.x0 || l.minX >= tile.x1 || l.maxY < tile.y0 || l.minY >= tile.y1) return;
    const float dx = l.x1 - l.x0, dy = l.y1 - l.y0, dz = l.z1 - l.z0;
    // One step per pixel of the longer extent, rounded up, leaves no gaps: dx = 7.3 and dy = 2
    // take 8 steps of 0.9125 in x. The minimum of 1 keeps a segment of zero length from dividing
    // by zero.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
    const float inv = 1.0f / static_cast<float>(steps);
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) * inv;
        const int x = FloorToInt(l.x0 + dx * t), y = FloorToInt(l.y0 + dy * t);
        // Each tile walks the whole line with the same t values and keeps its own pixels, so the
        // pieces meet without a seam at tile borders.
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
    // The upper bounds are exclusive, so a point on the border between two adjacent tiles is drawn
    // by just one of them.
    if (p.x < tile.x0 || p.x >= tile.x1 || p.y < tile.y0 || p.y >= tile.y1) return;
    const size_t at = static_cast<size_t>(p.y) * static_cast<size_t>(tile.stride) + static_cast<size_t>(p.x);
    if (p.z <= tile.depth[at]) {
        tile.depth[at] = p.z;
        tile.color[at] = p.color;
    }
}

}  // namespace rm
