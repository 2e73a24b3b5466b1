// The row walk of a ColorOnly triangle (Gouraud colour and depth, nothing
// else), the commonest triangle there is, and the Gouraud span it is made of.
// Only draw.cpp includes this, twice: in a namespace of the build's own
// instruction set and in one compiled for AVX2 (three-operand instructions,
// fewer moves). Hence no include guard. ZV_GOURAUD_ROWS_AVX2 says which of
// the two this is; pixels come out the same either way.

// Four pixels of a Gouraud span from column x: the first n of them (none
// when n <= 0, all four when n >= 4) take depths z, z + zdx, ... and the
// colours next() gives in turn where they pass the depth test. All four are
// read and written back, the others unchanged: they must be the target's own
// pixels, which nothing else touches meanwhile. z comes back stepped past the
// four, and next() is called four times whatever n is. Depth and colour are
// stepped pixel by pixel and rounded exactly as one at a time.
#if defined(__SSE2__)
template <class Next>
[[gnu::always_inline]] inline void GouraudStep(std::uint32_t* color, float* depth, int n, float& z, float zdx,
                                               Next&& next) {
    const float z0 = z, z1 = z0 + zdx, z2 = z1 + zdx, z3 = z2 + zdx;
    z = z3 + zdx;
    const __m128i c0 = _mm_cvtps_epi32(static_cast<__m128>(next()));
    const __m128i c1 = _mm_cvtps_epi32(static_cast<__m128>(next()));
    const __m128i c2 = _mm_cvtps_epi32(static_cast<__m128>(next()));
    const __m128i c3 = _mm_cvtps_epi32(static_cast<__m128>(next()));
    const __m128i packed = _mm_or_si128(_mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3)),
                                        _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    const __m128 zs = _mm_setr_ps(z0, z1, z2, z3);
    const __m128 old = _mm_loadu_ps(depth);
    const __m128i inSpan = _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(n));
    const __m128i pass = _mm_and_si128(_mm_castps_si128(_mm_cmple_ps(zs, old)), inSpan);
    const __m128 passF = _mm_castsi128_ps(pass);
    _mm_storeu_ps(depth, _mm_or_ps(_mm_and_ps(passF, zs), _mm_andnot_ps(passF, old)));
    auto* const pixels = reinterpret_cast<__m128i*>(color);
    const __m128i was = _mm_loadu_si128(pixels);
    _mm_storeu_si128(pixels, _mm_or_si128(_mm_and_si128(pass, packed), _mm_andnot_si128(pass, was)));
}
#endif

// A Gouraud span [first, last] of one row, next() giving each pixel's colour
// lanes in turn: four pixels a step (GouraudStep) while the step's columns
// lie inside the target (end: one past its last column), one at a time after
// that.
template <class Next>
[[gnu::always_inline]] inline void GouraudSpan(std::uint32_t* color, float* depth, int first, int last,
                                               int end, float z, float zdx, Next&& next) {
    int x = first;
#if defined(__SSE2__)
    for (; x <= last && x <= end - 4; x += 4) GouraudStep(color + x, depth + x, last - x + 1, z, zdx, next);
#else
    (void)end;
#endif
    for (; x <= last; ++x) {
        const F4 c = next();
        if (z <= depth[x]) {
            color[x] = PackF4(c);
            depth[x] = z;
        }
        z += zdx;
    }
}

// The rows [y0, y1] of a ColorOnly triangle: Gouraud colour and depth,
// nothing else.
template <class Solver>
void DrawGouraud(const TriangleSetup& t, const ColorPlane& plane, const TileTarget& tile, int x0, int x1,
                 int y0, int y1) {
    // Locals: the stores below could alias the records and the tile.
    const AttributePlane zPlane = t.z;
    const float zdx = zPlane.dx;
    const F4 colorA = LoadF4(plane.a), colorX = LoadF4(plane.dx), colorY = LoadF4(plane.dy);
    const F4 colorDx = colorX;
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
        const float z = PlaneAt(zPlane, ox, oy);
        F4 c = colorA + colorX * ox + colorY * oy;
        const size_t row = static_cast<size_t>(y) * stride;
        GouraudSpan(colorRows + row, depthRows + row, first, last, tileEnd, z, zdx, [&] {
            const F4 pixel = c;
            c += colorDx;
            return pixel;
        });
    }
}
