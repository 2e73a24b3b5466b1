#include "engine/raster/rasterizer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/raster/draw.h"
#include "engine/raster/geometry.h"
#include "engine/texture.h"

namespace rm {

RasterRect ClampScissor(const RasterTarget& target) {
    RasterRect r = target.scissor;
    r.x0 = std::clamp(r.x0, 0, target.width);
    r.x1 = std::clamp(r.x1, 0, target.width);
    r.y0 = std::clamp(r.y0, 0, target.height);
    r.y1 = std::clamp(r.y1, 0, target.height);
    return r;
}

namespace {

// A tile's bounds before anything is drawn into it: empty, and any rectangle
// joined to it by min and max is that rectangle.
constexpr RasterRect kNothingDrawn{INT_MAX, INT_MAX, INT_MIN, INT_MIN};

// The tile holding a column or row this far into the scissor (never negative).
int TileOf(int offset) {
    return static_cast<int>(static_cast<unsigned>(offset) / kTileSize);
}

RasterRect Union(const RasterRect& a, const RasterRect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

RasterRect Intersection(const RasterRect& a, const RasterRect& b) {
    const RasterRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                       std::min(a.y1, b.y1)};
    return r.Empty() ? RasterRect{} : r;
}

}  // namespace

// ---- batches ----

void RasterBatch::Reset(Rasterizer* owner, std::size_t index, const RasterTarget* target, int tilesX,
                        int tilesY) {
    m_owner = owner;
    m_index = index;
    m_decided = false;
    m_direct = false;
    m_drawnCount = 0;
    m_target = target;
    m_tilesX = tilesX;
    m_tilesY = tilesY;
    m_triangles.clear();
    m_shadings.clear();
    m_colors.clear();
    m_lines.clear();
    m_points.clear();
    m_order.clear();
    m_tileSpans.clear();
    m_bounds.clear();
    m_binStart.clear();
    m_binItems.clear();
    m_hasShadows = false;
    m_closed = false;
}

void RasterBatch::Decide() {
    m_decided = true;
    m_direct = m_owner->TakeDirect(m_index);
}

void RasterBatch::Close() {
    if (m_closed) return;
    if (Direct()) {
        m_owner->DrawRun();
        m_owner->m_directNext.store(m_index + 1, std::memory_order_release);
    } else {
        FinishBins();
    }
    m_closed = true;
}

void RasterBatch::Bin(std::uint32_t item, int minX, int minY, int maxX, int maxY) {
    const RasterRect& s = m_target->scissor;
    TileSpan span;
    span.x0 = static_cast<std::uint16_t>((minX - s.x0) / kTileSize);
    span.y0 = static_cast<std::uint16_t>((minY - s.y0) / kTileSize);
    span.x1 = static_cast<std::uint16_t>((maxX - s.x0) / kTileSize);
    span.y1 = static_cast<std::uint16_t>((maxY - s.y0) / kTileSize);
    m_order.push_back(item);
    m_tileSpans.push_back(span);
    m_bounds.push_back({minX, minY, maxX, maxY});
}

void RasterBatch::AddTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                              const RasterState& state) {
    if (Direct()) {
        const std::size_t slot = m_owner->RunSlot();
        if (!SetupTriangle(v0, v1, v2, state, m_target->scissor, m_owner->m_runSetups[slot],
                           NeedsShading(state.flags) ? &m_owner->m_runShadings[slot] : nullptr))
            return;
        m_owner->Keep(slot);
        ++m_drawnCount;
        return;
    }
    // Set up in place: the records are large and there are many of them.
    TriangleSetup& setup = m_triangles.emplace_back();
    TriangleShading* shading = NeedsShading(state.flags) ? &m_shadings.emplace_back() : nullptr;
    if (!SetupTriangle(v0, v1, v2, state, m_target->scissor, setup, shading)) {
        m_triangles.pop_back();
        if (shading) m_shadings.pop_back();
        return;
    }
    if (shading) {
        if (ColorOnly(setup.flags)) {
            setup.shading = static_cast<std::uint32_t>(m_colors.size());
            m_colors.push_back(shading->color);
            m_shadings.pop_back();
        } else if (NeedsShading(setup.flags)) {
            setup.shading = static_cast<std::uint32_t>(m_shadings.size() - 1);
        } else {
            m_shadings.pop_back();
        }
    }
    if (setup.flags & kRasterShadow) m_hasShadows = true;
    const auto index = static_cast<std::uint32_t>(m_triangles.size() - 1);
    Bin(kTriangle | index, setup.minX, setup.minY, setup.maxX, setup.maxY);
}

void RasterBatch::AddFramedTriangle(const TriangleFrame& frame, const RasterVertex& v0,
                                    const RasterVertex& v1, const RasterVertex& v2,
                                    const RasterState& state) {
    if (Direct()) {
        const std::size_t slot = m_owner->RunSlot();
        FinishTriangle(frame, v0, v1, v2, state, m_owner->m_runSetups[slot],
                       NeedsShading(state.flags) ? &m_owner->m_runShadings[slot] : nullptr);
        m_owner->Keep(slot);
        ++m_drawnCount;
        return;
    }
    // Made on the stack and copied in: emplace_back() would clear each
    // record first (value-initialisation), which costs more than the copy.
    TriangleSetup setup;  // every member is set by FinishTriangle
    if (NeedsShading(state.flags)) {
        TriangleShading shading;
        FinishTriangle(frame, v0, v1, v2, state, setup, &shading);
        if (ColorOnly(setup.flags)) {
            setup.shading = static_cast<std::uint32_t>(m_colors.size());
            m_colors.push_back(shading.color);
        } else if (NeedsShading(setup.flags)) {
            setup.shading = static_cast<std::uint32_t>(m_shadings.size());
            m_shadings.push_back(shading);
        }
    } else {
        FinishTriangle(frame, v0, v1, v2, state, setup, nullptr);
    }
    if (setup.flags & kRasterShadow) m_hasShadows = true;
    const auto index = static_cast<std::uint32_t>(m_triangles.size());
    m_triangles.push_back(setup);
    Bin(kTriangle | index, setup.minX, setup.minY, setup.maxX, setup.maxY);
}

void RasterBatch::AddLine(const RasterVertex& v0, const RasterVertex& v1, std::uint32_t color) {
    LineSetup setup;
    if (!SetupLine(v0, v1, color, m_target->scissor, setup)) return;
    if (Direct()) {
        m_owner->DrawRun();
        // The steps along a line are rounded: it may touch a pixel beyond its ends'.
        m_owner->DrawDirect(setup, {setup.minX - 1, setup.minY - 1, setup.maxX + 2, setup.maxY + 2});
        ++m_drawnCount;
        return;
    }
    auto index = static_cast<std::uint32_t>(m_lines.size());
    m_lines.push_back(setup);
    Bin(kLine | index, setup.minX, setup.minY, setup.maxX, setup.maxY);
    // The steps along a line are rounded: it may touch a pixel beyond its ends'.
    PixelBounds& b = m_bounds.back();
    b = {b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1};
}

void RasterBatch::AddPoint(const RasterVertex& v, std::uint32_t color) {
    if (!(v.x >= -kMaxScreenCoordinate && v.x <= kMaxScreenCoordinate && v.y >= -kMaxScreenCoordinate &&
          v.y <= kMaxScreenCoordinate))
        return;
    const RasterRect& s = m_target->scissor;
    int x = static_cast<int>(std::floor(v.x)), y = static_cast<int>(std::floor(v.y));
    if (x < s.x0 || x >= s.x1 || y < s.y0 || y >= s.y1) return;
    if (Direct()) {
        m_owner->DrawRun();
        m_owner->DrawDirect(PointSetup{x, y, v.z, color});
        ++m_drawnCount;
        return;
    }
    auto index = static_cast<std::uint32_t>(m_points.size());
    m_points.push_back({x, y, v.z, color});
    Bin(kPoint | index, x, y, x, y);
}

void RasterBatch::FinishBins() {
    const int tiles = m_tilesX * m_tilesY;
    m_binStart.assign(static_cast<size_t>(tiles) + 1, 0);
    // Most primitives of a large model lie inside one tile: those skip the
    // loops over the tiles they span.
    for (const TileSpan& span : m_tileSpans) {
        if (span.x0 == span.x1 && span.y0 == span.y1) {
            ++m_binStart[static_cast<size_t>(span.y0 * m_tilesX + span.x0) + 1];
            continue;
        }
        for (int ty = span.y0; ty <= span.y1; ++ty)
            for (int tx = span.x0; tx <= span.x1; ++tx)
                ++m_binStart[static_cast<size_t>(ty * m_tilesX + tx) + 1];
    }
    for (int t = 0; t < tiles; ++t)
        m_binStart[static_cast<size_t>(t) + 1] += m_binStart[static_cast<size_t>(t)];
    m_binItems.resize(m_binStart[static_cast<size_t>(tiles)]);
    m_binRows.resize(m_binItems.size());
    // Filling in submission order keeps every tile's list in that order.
    std::vector<std::uint32_t>& fill = m_binFill;
    fill.assign(m_binStart.begin(), m_binStart.end() - 1);
    m_tileBounds.assign(static_cast<size_t>(tiles), RasterRect{});
    for (size_t i = 0; i < m_order.size(); ++i) {
        const TileSpan& span = m_tileSpans[i];
        const PixelBounds& b = m_bounds[i];
        // Clamped to the grid: a line's bounds reach a row beyond its ends.
        const std::uint32_t rows = static_cast<std::uint32_t>(std::clamp(b.y0, 0, 0xFFFF)) << 16 |
                                   static_cast<std::uint32_t>(std::clamp(b.y1, 0, 0xFFFF));
        const std::uint32_t item = m_order[i];
        auto put = [&](size_t t) {
            const std::uint32_t at = fill[t]++;
            m_binRows[at] = rows;
            m_binItems[at] = item;
            RasterRect& r = m_tileBounds[t];
            if (r.Empty()) {
                r = {b.x0, b.y0, b.x1 + 1, b.y1 + 1};
            } else {
                r = {std::min(r.x0, b.x0), std::min(r.y0, b.y0), std::max(r.x1, b.x1 + 1),
                     std::max(r.y1, b.y1 + 1)};
            }
        };
        if (span.x0 == span.x1 && span.y0 == span.y1) {
            put(static_cast<size_t>(span.y0 * m_tilesX + span.x0));
            continue;
        }
        for (int ty = span.y0; ty <= span.y1; ++ty)
            for (int tx = span.x0; tx <= span.x1; ++tx) put(static_cast<size_t>(ty * m_tilesX + tx));
    }
}

// ---- rasterizer ----

Rasterizer::Rasterizer(int threads)
    : m_pool(std::make_unique<WorkerPool>(threads)), m_scratch(std::make_unique<RenderScratch>()) {}
Rasterizer::~Rasterizer() = default;

void Rasterizer::SetThreadCount(int threads) {
    threads = std::clamp(threads, 1, WorkerPool::kMaxThreads);  // as the pool does
    if (threads != m_pool->GetThreadCount()) m_pool = std::make_unique<WorkerPool>(threads);
}

namespace {

// Rows in bands of this many, one band per task.
constexpr int kFillBand = 32;

// Fills n 32-bit words. Written out with 16-byte stores: at -O2 GCC leaves
// std::fill of a run of unknown length as a loop of single stores, and
// clearing is a large share of a frame.
void FillWords(std::uint32_t* dst, std::uint32_t value, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    for (; i + 16 <= n; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 12), v);
    }
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
#endif
    for (; i < n; ++i) dst[i] = value;
}

void FillDepth(float* dst, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps(1.0f);
    for (; i + 16 <= n; i += 16) {
        _mm_storeu_ps(dst + i, one);
        _mm_storeu_ps(dst + i + 4, one);
        _mm_storeu_ps(dst + i + 8, one);
        _mm_storeu_ps(dst + i + 12, one);
    }
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(dst + i, one);
#endif
    for (; i < n; ++i) dst[i] = 1.0f;
}

}  // namespace

void Rasterizer::PrepareColumns(const RasterRect& r, int tw) {
    // Column c of the rectangle shows texel floor((c + 0.5) tw / width),
    // sampled at pixel centres.
    const int width = r.x1 - r.x0;
    m_columns.resize(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c)
        m_columns[static_cast<size_t>(c)] =
            std::min(tw - 1, static_cast<int>((static_cast<std::int64_t>(2 * c + 1) * tw) / (2 * width)));
}

void Rasterizer::ClearRect(const PendingClear& clear, int x0, int y0, int x1, int y1) const {
    const RasterTarget& target = clear.target;
    const RasterRect& r = target.scissor;
    const auto stride = static_cast<size_t>(target.width);
    if (!clear.image) {
        for (int y = y0; y < y1; ++y) {
            const size_t row = static_cast<size_t>(y) * stride;
            FillWords(target.color + row + x0, clear.color, x1 - x0);
            FillDepth(target.depth + row + x0, x1 - x0);
        }
        return;
    }
    const Texture& image = *clear.image;
    const int tw = image.GetWidth(), th = image.GetHeight(), height = r.y1 - r.y0;
    const std::uint32_t* texels = image.Pixels().data();
    const int* columns = m_columns.data() + (x0 - r.x0);
    int previous = -1;  // picture row of the row above
    for (int y = y0; y < y1; ++y) {
        const int fromTop = std::min(
            th - 1, static_cast<int>((static_cast<std::int64_t>(2 * (y - r.y0) + 1) * th) / (2 * height)));
        const size_t row = static_cast<size_t>(y) * stride;
        std::uint32_t* dst = target.color + row + x0;
        if (fromTop == previous) {
            // A picture smaller than the viewport repeats rows: copy the one above.
            std::copy_n(dst - stride, x1 - x0, dst);
        } else {
            // Texture row 0 is the picture's bottom row.
            const std::uint32_t* src =
                texels + static_cast<size_t>(th - 1 - fromTop) * static_cast<size_t>(tw);
            for (int c = 0; c < x1 - x0; ++c) dst[c] = src[columns[c]] | 0xFF000000u;
        }
        previous = fromTop;
        FillDepth(target.depth + row + x0, x1 - x0);
    }
}

void Rasterizer::FillColor(const RasterTarget& target, std::uint32_t color) {
    PendingClear clear;
    clear.target = target;
    clear.target.scissor = ClampScissor(target);
    clear.color = color;
    ForgetCleanTiles();
    FillBands(clear);
}

void Rasterizer::FillImage(const RasterTarget& target, const Texture& image) {
    PendingClear clear;
    clear.target = target;
    clear.target.scissor = ClampScissor(target);
    // Not owned: the picture outlives this call.
    clear.image = std::shared_ptr<const Texture>(std::shared_ptr<const Texture>{}, &image);
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0) return;
    ForgetCleanTiles();
    FillBands(clear);
}

void Rasterizer::FillBands(const PendingClear& clear) {
    const RasterRect& r = clear.target.scissor;
    if (r.Empty()) return;
    if (clear.image) PrepareColumns(r, clear.image->GetWidth());
    m_pool->Run((r.y1 - r.y0 + kFillBand - 1) / kFillBand, [&](int band, int) {
        const int y0 = r.y0 + band * kFillBand;
        ClearRect(clear, r.x0, y0, r.x1, std::min(r.y1, y0 + kFillBand));
    });
}

bool Rasterizer::SameGrid(const RasterTarget& a, const RasterTarget& b) {
    return a.color == b.color && a.depth == b.depth && a.width == b.width && a.height == b.height &&
           a.scissor.x0 == b.scissor.x0 && a.scissor.y0 == b.scissor.y0 && a.scissor.x1 == b.scissor.x1 &&
           a.scissor.y1 == b.scissor.y1;
}

void Rasterizer::AdoptClear(const PendingClear& clear) {
    const bool same = m_clean.valid && SameGrid(m_clean.target, clear.target) &&
                      m_clean.image == clear.image && (clear.image || m_clean.color == clear.color);
    if (same) return;
    const RasterRect& r = clear.target.scissor;
    const int tiles =
        r.Empty() ? 0
                  : ((r.x1 - r.x0 + kTileSize - 1) / kTileSize) * ((r.y1 - r.y0 + kTileSize - 1) / kTileSize);
    m_clean.valid = true;
    m_clean.target = clear.target;
    m_clean.color = clear.color;
    m_clean.image = clear.image;
    m_clean.clean.assign(static_cast<size_t>(tiles), 0);
    m_clean.dirty.resize(static_cast<size_t>(tiles));
    for (int tile = 0; tile < tiles; ++tile) m_clean.dirty[static_cast<size_t>(tile)] = TileRect(r, tile);
}

RasterRect Rasterizer::TileRect(const RasterRect& scissor, int tile) {
    const int tilesX = (scissor.x1 - scissor.x0 + kTileSize - 1) / kTileSize;
    const int x0 = scissor.x0 + (tile % tilesX) * kTileSize, y0 = scissor.y0 + (tile / tilesX) * kTileSize;
    return {x0, y0, std::min(scissor.x1, x0 + kTileSize), std::min(scissor.y1, y0 + kTileSize)};
}

void Rasterizer::RunClear(const PendingClear& clear) {
    const RasterRect& r = clear.target.scissor;
    if (r.Empty()) return;
    AdoptClear(clear);
    std::vector<std::uint8_t>& clean = m_clean.clean;
    if (std::find(clean.begin(), clean.end(), 1) == clean.end()) {
        // Nothing to skip: whole rows are quicker to fill than tiles.
        FillBands(clear);
    } else {
        if (clear.image) PrepareColumns(r, clear.image->GetWidth());
        m_pool->Run(static_cast<int>(clean.size()), [&](int tile, int) {
            const RasterRect& d = m_clean.dirty[static_cast<size_t>(tile)];
            if (!d.Empty()) ClearRect(clear, d.x0, d.y0, d.x1, d.y1);
        });
    }
    std::fill(clean.begin(), clean.end(), 1);
    std::fill(m_clean.dirty.begin(), m_clean.dirty.end(), RasterRect{});
}

bool Rasterizer::GetCleanTiles(CleanView& view) const {
    if (!m_clean.valid) return false;
    view = {&m_clean.target, m_clean.color, m_clean.image.get(), &m_clean.dirty};
    return true;
}

void Rasterizer::DeferClear(const RasterTarget& target, std::uint32_t color,
                            std::shared_ptr<const Texture> image) {
    FinishClear();
    m_pending.active = true;
    m_pending.target = target;
    m_pending.target.scissor = ClampScissor(target);
    m_pending.color = color;
    m_pending.image = (image && image->GetWidth() > 0 && image->GetHeight() > 0) ? std::move(image) : nullptr;
}

void Rasterizer::FinishClear() {
    if (!m_pending.active) return;
    PendingClear clear = std::move(m_pending);
    m_pending = PendingClear{};
    RunClear(clear);
}

void Rasterizer::Begin(const RasterTarget& target) {
    m_target = target;
    m_target.scissor = ClampScissor(target);
    m_tileClear = PendingClear{};
    if (m_pending.active) {
        const RasterRect& a = m_pending.target.scissor;
        const RasterRect& b = m_target.scissor;
        const bool same = m_pending.target.color == target.color && m_pending.target.depth == target.depth &&
                          m_pending.target.width == target.width && a.x0 == b.x0 && a.y0 == b.y0 &&
                          a.x1 == b.x1 && a.y1 == b.y1;
        if (same && !b.Empty()) {
            m_tileClear = std::move(m_pending);
            m_pending = PendingClear{};
        } else {
            FinishClear();
        }
    }
    const RasterRect& s = m_target.scissor;
    m_tilesX = s.Empty() ? 0 : (s.x1 - s.x0 + kTileSize - 1) / kTileSize;
    m_tilesY = s.Empty() ? 0 : (s.y1 - s.y0 + kTileSize - 1) / kTileSize;
    m_batchCount = 0;
    m_directNext.store(0, std::memory_order_relaxed);
    m_directStarted = false;
    m_directShadows = false;
}

void Rasterizer::PrepareBatches(std::size_t count) {
    while (m_batches.size() < count) m_batches.push_back(std::make_unique<RasterBatch>());
    for (std::size_t i = 0; i < count; ++i) m_batches[i]->Reset(this, i, &m_target, m_tilesX, m_tilesY);
    m_batchCount = count;
}

// ---- drawing as the batches are filled ----

namespace {

// A small picture of small primitives: at most this many pixels drawn (by the
// bounds per tile) in all, as many as one core's cache holds of colour and
// depth, and per primitive.
constexpr std::uint64_t kDirectPixels = 65536, kDirectPixelsPerPrimitive = 24;

}  // namespace

bool Rasterizer::TakeDirect(std::size_t index) {
    if (index != m_directNext.load(std::memory_order_acquire) || m_tilesX * m_tilesY == 0) return false;
    // With several threads the batches filled first are drawn directly too
    // while the others fill and bin theirs, when the last render drew a small
    // picture of small primitives: that saves binning them, and moving their
    // records from the core that set them up to those that draw them, which
    // then costs more than the pixels they cover. Otherwise the tile pass is
    // better: the pixels the first thread drew would go on to the tile
    // threads' caches, and its last batch would keep them waiting.
    if (m_pool->GetThreadCount() > 1 && !m_directBeside) return false;
    if (!m_directStarted) StartDirect();
    return true;
}

void Rasterizer::StartDirect() {
    m_directStarted = true;
    const auto tiles = static_cast<size_t>(m_tilesX * m_tilesY);
    // What Execute does before its tile pass. Each tile then does its share of
    // the clear just before the first primitive is drawn into it, and Execute
    // does it for those nothing was drawn into.
    if (m_tileClear.active) {
        AdoptClear(m_tileClear);  // now the grid of this render
        if (m_tileClear.image) PrepareColumns(m_target.scissor, m_tileClear.image->GetWidth());
    } else if (m_clean.valid && !SameGrid(m_clean.target, m_target)) {
        ForgetCleanTiles();  // drawn on a grid other than the one remembered
    }
    m_directBounds.assign(tiles, kNothingDrawn);
    if (!m_runSetups) {
        m_runSetups = std::make_unique<TriangleSetup[]>(kRun);
        m_runShadings = std::make_unique<TriangleShading[]>(kRun);
    }
    m_runCount = 0;
    m_stencilZeroed.assign(tiles, 0);
}

void Rasterizer::ClearFirstTouch(size_t tile) {
    // The first primitive drawn into the tile: it still holds the last frame.
    if (!m_tileClear.active) return;  // (and then the grid may be unknown)
    const RasterRect& d = m_clean.dirty[tile];
    if (!d.Empty()) ClearRect(m_tileClear, d.x0, d.y0, d.x1, d.y1);
}

inline void Rasterizer::TouchTile(size_t tile, const RasterRect& b) {
    RasterRect& r = m_directBounds[tile];
    if (r.x1 == kNothingDrawn.x1) [[unlikely]]
        ClearFirstTouch(tile);
    r = {std::min(r.x0, b.x0), std::min(r.y0, b.y0), std::max(r.x1, b.x1), std::max(r.y1, b.y1)};
}

inline void Rasterizer::MarkDrawn(int tx0, int ty0, int tx1, int ty1, const RasterRect& b) {
    if (tx0 == tx1 && ty0 == ty1) [[likely]] {
        TouchTile(static_cast<size_t>(ty0 * m_tilesX + tx0), b);
        return;
    }
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) TouchTile(static_cast<size_t>(ty * m_tilesX + tx), b);
}

void Rasterizer::PrepareStencil(int tx0, int ty0, int tx1, int ty1) {
    m_stencil.resize(static_cast<size_t>(m_target.width) * static_cast<size_t>(m_target.height));
    m_directShadows = true;
    const RasterRect& s = m_target.scissor;
    const auto stride = static_cast<size_t>(m_target.width);
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) {
            const auto tile = static_cast<size_t>(ty * m_tilesX + tx);
            if (m_stencilZeroed[tile]) continue;
            m_stencilZeroed[tile] = 1;
            const RasterRect r = TileRect(s, static_cast<int>(tile));
            for (int y = r.y0; y < r.y1; ++y)
                std::fill_n(m_stencil.data() + static_cast<size_t>(y) * stride + r.x0, r.x1 - r.x0, 0);
        }
}

void Rasterizer::DrawRun() {
    const RasterRect s = m_target.scissor;
    // Rows are independent of where the tiles cut them: all of them at once.
    // Columns are not (a span's steps start at its tile's first column): one
    // column of tiles at a time.
    TileTarget t{m_target.color, m_target.depth,   nullptr, m_target.width, 0, s.y0, 0,
                 s.y1,           m_target.bilinear};
    for (std::size_t i = 0; i < m_runCount; ++i) {
        const TriangleSetup& tri = m_runSetups[i];
        const TriangleShading* shading = &m_runShadings[i];
        const int tx0 = TileOf(tri.minX - s.x0), tx1 = TileOf(tri.maxX - s.x0);
        const int ty0 = TileOf(tri.minY - s.y0), ty1 = TileOf(tri.maxY - s.y0);
        MarkDrawn(tx0, ty0, tx1, ty1, {tri.minX, tri.minY, tri.maxX + 1, tri.maxY + 1});
        t.stencil = nullptr;
        if (tri.flags & kRasterShadow) [[unlikely]] {
            PrepareStencil(tx0, ty0, tx1, ty1);
            t.stencil = m_stencil.data();
        }
        t.x0 = s.x0 + tx0 * kTileSize;
        t.x1 = std::min(s.x1, t.x0 + kTileSize);
        DrawTriangle(tri, shading, &shading->color, t);
        for (int tx = tx0 + 1; tx <= tx1; ++tx) {
            t.x0 = t.x1;
            t.x1 = std::min(s.x1, t.x0 + kTileSize);
            DrawTriangle(tri, shading, &shading->color, t);
        }
    }
    m_runCount = 0;
}

void Rasterizer::DrawDirect(const LineSetup& line, const RasterRect& touched) {
    // Into the tiles its ends span, as binning would put it, and no others.
    const RasterRect& s = m_target.scissor;
    const int tx0 = (line.minX - s.x0) / kTileSize, tx1 = (line.maxX - s.x0) / kTileSize;
    const int ty0 = (line.minY - s.y0) / kTileSize, ty1 = (line.maxY - s.y0) / kTileSize;
    TileTarget t;
    t.color = m_target.color;
    t.depth = m_target.depth;
    t.stencil = nullptr;
    t.stride = m_target.width;
    t.x0 = s.x0 + tx0 * kTileSize;
    t.x1 = std::min(s.x1, s.x0 + (tx1 + 1) * kTileSize);
    t.y0 = s.y0 + ty0 * kTileSize;
    t.y1 = std::min(s.y1, s.y0 + (ty1 + 1) * kTileSize);
    t.bilinear = m_target.bilinear;
    MarkDrawn(tx0, ty0, tx1, ty1, touched);
    DrawLine(line, t);
}

void Rasterizer::DrawDirect(const PointSetup& point) {
    const RasterRect& s = m_target.scissor;
    TileTarget t;
    t.color = m_target.color;
    t.depth = m_target.depth;
    t.stencil = nullptr;
    t.stride = m_target.width;
    t.x0 = s.x0;
    t.x1 = s.x1;
    t.y0 = s.y0;
    t.y1 = s.y1;
    t.bilinear = m_target.bilinear;
    const int tx = (point.x - s.x0) / kTileSize, ty = (point.y - s.y0) / kTileSize;
    MarkDrawn(tx, ty, tx, ty, {point.x, point.y, point.x + 1, point.y + 1});
    DrawPoint(point, t);
}

namespace {

// What the tile pass reckons work in: one primitive drawn into one tile.
// Clearing a whole tile costs about as much as this many of them.
constexpr std::uint32_t kClearCost = 48;
// Below this much work a band is not worth its own task, nor a thread its
// wake-up (a few microseconds each).
constexpr std::uint32_t kMinBandCost = 24;
constexpr std::uint32_t kCostPerThread = 96;
// Bands are at least this many rows high.
constexpr int kMinBandRows = 16;

}  // namespace

void Rasterizer::Execute() {
    const int tiles = m_tilesX * m_tilesY;
    if (tiles == 0 || m_batchCount == 0) {
        if (m_tileClear.active) {
            m_pending = std::move(m_tileClear);
            m_tileClear = PendingClear{};
            FinishClear();
        }
        return;
    }
    bool shadows = false;
    bool open = false;
    for (std::size_t i = 0; i < m_batchCount; ++i) open = open || !m_batches[i]->m_closed;
    if (open)
        m_pool->Run(static_cast<int>(m_batchCount),
                    [&](int i, int) { m_batches[static_cast<size_t>(i)]->Close(); });
    for (std::size_t i = 0; i < m_batchCount; ++i) shadows = shadows || m_batches[i]->m_hasShadows;
    if (shadows) m_stencil.resize(static_cast<size_t>(m_target.width) * static_cast<size_t>(m_target.height));
    m_shadowsThisRender = shadows || m_directShadows;
    if (m_directStarted) {
        // StartDirect has done this.
    } else if (m_tileClear.active) {
        AdoptClear(m_tileClear);  // now the grid of this render
        if (m_tileClear.image) PrepareColumns(m_target.scissor, m_tileClear.image->GetWidth());
    } else if (m_clean.valid && !SameGrid(m_clean.target, m_target)) {
        ForgetCleanTiles();  // drawn on a grid other than the one remembered
    }
    PlanBands();
    m_pool->PauseFollows();  // the last loop of a render
    m_pool->Run(
        static_cast<int>(m_bands.size()),
        [&](int band, int) { DrawBand(m_bands[static_cast<size_t>(band)]); }, m_bandThreads,
        m_bandCosts.data());
    m_tileClear = PendingClear{};
    m_directStarted = false;
}

void Rasterizer::PlanBands() {
    // Which tiles have anything to do, and how much: what is binned to them,
    // and a clear for those that do not still hold it. From here on a tile is
    // clean when it was cleared (or still held the clear) and nothing is drawn
    // into it.
    const RasterRect& s = m_target.scissor;
    const int tiles = m_tilesX * m_tilesY;
    m_tileClears.assign(static_cast<size_t>(tiles), RasterRect{});
    m_tileCosts.assign(static_cast<size_t>(tiles), 0);
    std::uint64_t total = 0, drawnArea = 0;
    for (int tile = 0; tile < tiles; ++tile) {
        const auto t = static_cast<size_t>(tile);
        const RasterRect whole = TileRect(s, tile);
        std::uint32_t items = 0;
        RasterRect drawn;  // what this render may write into the tile
        // Drawn into directly: cleared already, just before.
        const bool touched = m_directStarted && m_directBounds[t].x1 != kNothingDrawn.x1;
        if (touched) drawn = m_directBounds[t];
        for (std::size_t b = 0; b < m_batchCount; ++b) {
            const RasterBatch& batch = *m_batches[b];
            if (batch.m_direct) continue;  // drawn already
            const std::uint32_t n = batch.m_binStart[t + 1] - batch.m_binStart[t];
            if (n == 0) continue;
            items += n;
            drawn = Union(drawn, batch.m_tileBounds[t]);
        }
        drawn = Intersection(drawn, whole);
        if (!drawn.Empty())
            drawnArea += static_cast<std::uint64_t>(drawn.x1 - drawn.x0) *
                         static_cast<std::uint64_t>(drawn.y1 - drawn.y0);
        if (m_tileClear.active && !touched) m_tileClears[t] = m_clean.dirty[t];
        if (m_clean.valid) {
            RasterRect& dirty = m_clean.dirty[t];
            dirty = m_tileClear.active ? drawn : Union(dirty, drawn);
            m_clean.clean[t] = dirty.Empty();
        }
        const RasterRect& clear = m_tileClears[t];
        const std::uint64_t cleared = clear.Empty() ? 0
                                                    : static_cast<std::uint64_t>(clear.x1 - clear.x0) *
                                                          static_cast<std::uint64_t>(clear.y1 - clear.y0);
        m_tileCosts[t] =
            items + (clear.Empty()
                         ? 0
                         : static_cast<std::uint32_t>(1 + kClearCost * cleared / (kTileSize * kTileSize)));
        total += m_tileCosts[t];
    }
    // One thread draws whole tiles. Several share the work out finely enough
    // that each has a few pieces of it: tiles with much to draw are cut into
    // bands of rows, so that a small picture covering only a few tiles still
    // keeps every thread busy. A band draws exactly the pixels the whole tile
    // would draw there, in the same order. The bands stay in the order of the
    // picture and go to the threads in runs of equal cost: from frame to frame
    // a thread mostly draws the same part of the picture, whose pixels are
    // still in its cache.
    const int threads = m_pool->GetThreadCount();
    const std::uint64_t pieces = std::max(16, 4 * threads);
    const std::uint64_t target = std::max<std::uint64_t>(kMinBandCost, total / pieces);
    m_bands.clear();
    for (int tile = 0; tile < tiles; ++tile) {
        const std::uint32_t cost = m_tileCosts[static_cast<size_t>(tile)];
        if (cost == 0) continue;  // nothing to draw, nothing to clear
        const int y0 = s.y0 + (tile / m_tilesX) * kTileSize, y1 = std::min(s.y1, y0 + kTileSize);
        int bands = 1;
        if (threads > 1)
            bands = static_cast<int>(std::clamp<std::uint64_t>((cost + target - 1) / target, 1,
                                                               static_cast<std::uint64_t>(kTileSize)));
        bands = std::max(1, std::min(bands, (y1 - y0) / kMinBandRows));
        const int rows = (y1 - y0 + bands - 1) / bands;
        for (int y = y0; y < y1; y += rows)
            m_bands.push_back({static_cast<std::uint32_t>(tile), y, std::min(y1, y + rows),
                               cost / static_cast<std::uint32_t>(bands)});
    }
    m_bandCosts.clear();
    for (const Band& band : m_bands) m_bandCosts.push_back(band.cost);
    m_bandThreads = static_cast<int>(
        std::clamp<std::uint64_t>(total / kCostPerThread, 1, static_cast<std::uint64_t>(threads)));
    // For the next render (see TakeDirect).
    std::uint64_t primitives = 0;
    for (std::size_t b = 0; b < m_batchCount; ++b) primitives += m_batches[b]->GetPrimitiveCount();
    m_directBeside =
        primitives > 0 && drawnArea <= kDirectPixelsPerPrimitive * primitives && drawnArea <= kDirectPixels;
}

void Rasterizer::DrawBand(const Band& band) {
    const int tile = static_cast<int>(band.tile);
    const auto at = static_cast<size_t>(tile);
    const RasterRect& s = m_target.scissor;
    TileTarget t;
    t.color = m_target.color;
    t.depth = m_target.depth;
    t.stencil = m_shadowsThisRender ? m_stencil.data() : nullptr;
    t.stride = m_target.width;
    t.x0 = s.x0 + (tile % m_tilesX) * kTileSize;
    t.y0 = band.y0;
    t.x1 = std::min(s.x1, t.x0 + kTileSize);
    t.y1 = band.y1;
    t.bilinear = m_target.bilinear;
    const RasterRect& clear = m_tileClears[at];
    if (!clear.Empty()) {
        const int y0 = std::max(clear.y0, t.y0), y1 = std::min(clear.y1, t.y1);
        if (y0 < y1) ClearRect(m_tileClear, clear.x0, y0, clear.x1, y1);
    }
    // Unless direct drawing has zeroed it already, and maybe drawn shadows there.
    if (t.stencil && !(m_directStarted && m_stencilZeroed[at]))
        for (int y = t.y0; y < t.y1; ++y)
            std::fill_n(t.stencil + static_cast<size_t>(y) * static_cast<size_t>(t.stride) + t.x0,
                        t.x1 - t.x0, 0);
    // Draws entries entry(0) .. entry(n - 1) of a batch's bins, in that order.
    const auto drawEntries = [&](const RasterBatch& batch, std::uint32_t n, auto entry) {
        for (std::uint32_t i = 0; i < n; ++i) {
            // The records a tile reads are spread over far more memory than
            // the caches hold: ask for the set-up of the triangle four entries
            // on, and the shading of the one two on (its set-up, asked for
            // two entries ago, says where that is).
            if (i + 4 < n) {
                const std::uint32_t ahead = batch.m_binItems[entry(i + 4)];
                if ((ahead & RasterBatch::kKindMask) == RasterBatch::kTriangle) {
                    const char* p = reinterpret_cast<const char*>(&batch.m_triangles[ahead]);
                    for (std::size_t off = 0; off < sizeof(TriangleSetup); off += 64)
                        __builtin_prefetch(p + off);
                }
            }
            if (i + 2 < n) {
                const std::uint32_t ahead = batch.m_binItems[entry(i + 2)];
                if ((ahead & RasterBatch::kKindMask) == RasterBatch::kTriangle) {
                    const TriangleSetup& next = batch.m_triangles[ahead];
                    const char* p = nullptr;
                    if (ColorOnly(next.flags))
                        p = reinterpret_cast<const char*>(&batch.m_colors[next.shading]);
                    else if (NeedsShading(next.flags))
                        p = reinterpret_cast<const char*>(&batch.m_shadings[next.shading]);
                    if (p) {
                        __builtin_prefetch(p);
                        __builtin_prefetch(p + sizeof(ColorPlane) - 1);
                    }
                }
            }
            const std::uint32_t item = batch.m_binItems[entry(i)];
            const std::uint32_t index = item & ~RasterBatch::kKindMask;
            switch (item & RasterBatch::kKindMask) {
                case RasterBatch::kTriangle: {
                    DrawTriangle(batch.m_triangles[index], batch.m_shadings.data(), batch.m_colors.data(), t);
                    break;
                }
                case RasterBatch::kLine:
                    DrawLine(batch.m_lines[index], t);
                    break;
                default:
                    DrawPoint(batch.m_points[index], t);
                    break;
            }
        }
    };
    const bool whole =
        t.y0 == s.y0 + (tile / m_tilesX) * kTileSize && t.y1 == std::min(s.y1, t.y0 + kTileSize);
    const auto bandFirst = static_cast<std::uint32_t>(t.y0), bandLast = static_cast<std::uint32_t>(t.y1 - 1);
    for (std::size_t b = 0; b < m_batchCount; ++b) {
        const RasterBatch& batch = *m_batches[b];
        if (batch.m_direct) continue;
        const std::uint32_t begin = batch.m_binStart[at];
        const std::uint32_t end = batch.m_binStart[at + 1];
        if (whole) {
            drawEntries(batch, end - begin, [begin](std::uint32_t i) { return begin + i; });
            continue;
        }
        // A band of a tile first picks out what reaches into its rows, by the
        // rows kept beside each entry: the look-ahead then touches only
        // records the band draws, and the rest are never read at all.
        constexpr std::uint32_t kChunk = 256;
        std::uint32_t picked[kChunk];
        for (std::uint32_t k = begin; k < end;) {
            std::uint32_t n = 0;
            for (; k < end && n < kChunk; ++k) {
                const std::uint32_t rows = batch.m_binRows[k];
                picked[n] = k;
                n += (rows >> 16) <= bandLast && (rows & 0xFFFFu) >= bandFirst;
            }
            drawEntries(batch, n, [&picked](std::uint32_t i) { return picked[i]; });
        }
    }
}

}  // namespace rm
