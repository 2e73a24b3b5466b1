// Rasterizer: the per-device drawing machinery behind Viewport::Clear and
// Viewport::Render.
//
// A render goes in three steps:
//  1. Begin(target) names the buffers and the scissor rectangle (the viewport).
//  2. Primitives are added to numbered batches (any batch may be filled on its
//     own worker: see Pool()). Each batch sets up its primitives as they arrive
//     and, in Execute, bins them into the tiles of the scissor rectangle.
//  3. Execute() draws: every tile, or every band of rows of a tile when there
//     are few tiles to share among the threads, is processed by one worker,
//     which first does its share of a deferred clear (DeferClear), then runs
//     the batches in index order and each batch's primitives in the order they
//     were added. A band draws exactly what its tile would draw in its rows
//     (spans start from the tile's columns, and the edges step from row to
//     row in exact integers). Hence the pixels depend only on what was
//     submitted, never on the thread count.
// With one thread there is nobody to share the tiles with, and a batch is
// drawn as it is filled instead, without binning: its triangles are set up a
// short run at a time and each run is drawn while its records are still in
// the cache (lines and points at once). A primitive is drawn into every column
// of tiles it spans, over the whole height of the scissor at once, and each
// tile does its share of a deferred clear just before the first primitive
// drawn into it. That draws exactly what the tiles would (a span still starts
// from its tile's columns, and the rows of a column are independent of where
// a tile or band cuts them), in the same order for every pixel, as long as
// the batches are filled in index order, one after another: so a batch is
// drawn directly only when every batch before it was drawn directly and
// closed (Close), and is otherwise kept for Execute as above, after those.
// With several threads the same goes for the batches filled first, one after
// another, while the other threads fill and bin theirs, when the last render
// drew a small picture of small primitives (see TakeDirect).
// Memory is kept between renders, so a steady scene allocates nothing.
//
// The rasterizer also remembers which tiles still hold exactly what the last
// clear put there (nothing was binned to them since): clearing such a tile
// again with the same colour or picture is skipped. Most of a frame is often
// background that stays the same from frame to frame. Anything that may write
// into the buffers behind the rasterizer's back must call ForgetCleanTiles.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/aligned_allocator.h"
#include "engine/raster/primitives.h"
#include "engine/raster/worker_pool.h"

namespace rm {

class Rasterizer;
class Texture;
struct RenderScratch;
struct TriangleFrame;

struct RasterRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

struct RasterTarget {
    std::uint32_t* color = nullptr;  // 0xAARRGGBB, row-major, top row first
    float* depth = nullptr;
    int width = 0, height = 0;  // of the buffers
    RasterRect scissor;         // clamped to the buffers by Begin
    bool bilinear = false;      // texture filter
};

inline constexpr int kTileSize = 128;

class RasterBatch {
  public:
    void AddTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                     const RasterState& state);
    // A triangle FrameTriangle kept, with the vertices it was framed from.
    void AddFramedTriangle(const TriangleFrame& frame, const RasterVertex& v0, const RasterVertex& v1,
                           const RasterVertex& v2, const RasterState& state);
    // One pixel wide, depth tested; the colour is packed 0xAARRGGBB.
    void AddLine(const RasterVertex& v0, const RasterVertex& v1, std::uint32_t color);
    void AddPoint(const RasterVertex& v, std::uint32_t color);

    std::size_t GetPrimitiveCount() const { return m_order.size() + m_drawnCount; }
    const RasterRect& GetScissor() const { return m_target->scissor; }
    // Bins what was added into the tiles; nothing may be added afterwards.
    // Execute does it for any batch not yet closed; a worker that has just
    // filled the batch can do it there and then. A batch drawn as it was
    // filled has nothing to bin: closing it lets the next be drawn so too.
    void Close();

  private:
    friend class Rasterizer;
    enum Kind : std::uint32_t { kTriangle = 0, kLine = 1u << 30, kPoint = 2u << 30 };
    static constexpr std::uint32_t kKindMask = 3u << 30;

    void Reset(Rasterizer* owner, std::size_t index, const RasterTarget* target, int tilesX, int tilesY);
    // Whether this batch is drawn as it is filled (see Rasterizer::TakeDirect);
    // decided by the first primitive or by Close, whichever comes first.
    bool Direct() {
        if (!m_decided) Decide();
        return m_direct;
    }
    void Decide();
    void Bin(std::uint32_t item, int minX, int minY, int maxX, int maxY);
    // Turns the per-tile lists into one array: m_binStart[t]..m_binStart[t+1].
    void FinishBins();

    Rasterizer* m_owner = nullptr;
    std::size_t m_index = 0;  // of this batch in its render
    const RasterTarget* m_target = nullptr;
    int m_tilesX = 0, m_tilesY = 0;
    bool m_decided = false, m_direct = false;
    std::size_t m_drawnCount = 0;  // primitives drawn directly
    std::vector<TriangleSetup> m_triangles;
    std::vector<TriangleShading> m_shadings;
    std::vector<ColorPlane> m_colors;  // the shading of ColorOnly triangles
    std::vector<LineSetup> m_lines;
    std::vector<PointSetup> m_points;
    std::vector<std::uint32_t> m_order;  // every primitive, in submission order
    struct TileSpan {
        std::uint16_t x0, y0, x1, y1;  // inclusive tile bounds
    };
    // Pixels a primitive may write, inclusive.
    struct PixelBounds {
        std::int32_t x0, y0, x1, y1;
    };
    std::vector<TileSpan> m_tileSpans;      // per primitive, same order
    std::vector<PixelBounds> m_bounds;      // per primitive, same order
    std::vector<RasterRect> m_tileBounds;   // per tile: what its primitives may write
    std::vector<std::uint32_t> m_binStart;  // tiles + 1
    std::vector<std::uint32_t> m_binItems;
    std::vector<std::uint32_t> m_binRows;  // per entry: first row << 16 | last row
    std::vector<std::uint32_t> m_binFill;
    bool m_hasShadows = false;
    bool m_closed = false;
};

class Rasterizer {
  public:
    explicit Rasterizer(int threads);
    ~Rasterizer();

    void SetThreadCount(int threads);
    int GetThreadCount() const { return m_pool->GetThreadCount(); }
    WorkerPool& Pool() { return *m_pool; }

    // ---- clearing ----
    // Fill the scissor rectangle now, every pixel.
    void FillColor(const RasterTarget& target, std::uint32_t color);
    // The picture stretched over the scissor rectangle, each axis on its own,
    // nearest texel, the picture's top row at the top.
    void FillImage(const RasterTarget& target, const Texture& image);
    // Remembers a clear of target's scissor rectangle (colour and depth) with
    // the colour, or with the picture when there is one. A Begin on the same
    // buffers and rectangle hands it to the tiles, each clearing itself just
    // before it is drawn; anything else must call FinishClear first.
    void DeferClear(const RasterTarget& target, std::uint32_t color, std::shared_ptr<const Texture> image);
    // Does a deferred clear now, if there is one.
    void FinishClear();
    bool HasPendingClear() const { return m_pending.active; }
    // From now on no tile is taken to hold a clear's content.
    void ForgetCleanTiles() { m_clean.valid = false; }
    // The grid of tiles last cleared and, per tile, the pixels that may differ
    // from that clear's content (empty when the tile holds exactly it): false
    // when unknown.
    struct CleanView {
        const RasterTarget* grid = nullptr;  // buffers and clamped scissor
        std::uint32_t color = 0;
        const Texture* image = nullptr;
        const std::vector<RasterRect>* dirty = nullptr;  // per tile, row by row
    };
    bool GetCleanTiles(CleanView& view) const;

    // ---- rendering ----
    void Begin(const RasterTarget& target);
    // Batches 0..count-1, emptied; valid until the next Begin.
    void PrepareBatches(std::size_t count);
    RasterBatch& Batch(std::size_t index) { return *m_batches[index]; }
    std::size_t GetBatchCount() const { return m_batchCount; }
    // Whether the batches filled first are drawn as they are filled (see the
    // top of this file), as far as known before the render.
    bool DrawsFirstBatchesDirectly() const { return m_pool->GetThreadCount() == 1 || m_directBeside; }
    void Execute();
    const RasterTarget& GetTarget() const { return m_target; }
    // Memory for the geometry stage of Viewport::Render.
    RenderScratch& Scratch() { return *m_scratch; }

  private:
    friend class RasterBatch;
    // Whether batch index may be drawn as it is filled: one thread, and every
    // batch before it drawn so and closed. Starts direct drawing on the first
    // grant of a render (StartDirect).
    bool TakeDirect(std::size_t index);
    // Takes this render's grid of tiles as the one the clean tiles are
    // measured on, as Execute would.
    void StartDirect();
    // Draws a primitive into the tiles it spans, now, and records what it may
    // write. Touched: the pixels it may write there, [x0, x1) x [y0, y1).
    // Triangles drawn directly are set up a run at a time into the slots
    // below, then drawn one after another: the set-up and the drawing each
    // keep their code and data in the caches for a while instead of taking
    // turns at every triangle, and the records are still in the cache when
    // they are drawn. RunSlot gives the slot to set the next one up in (and
    // draws the run first when it is full); Keep takes it into the run.
    std::size_t RunSlot() {
        if (m_runCount == kRun) DrawRun();
        return m_runCount;
    }
    void Keep(std::size_t slot) {
        m_runSetups[slot].shading = 0;  // its own TriangleShading (or its colour plane)
        ++m_runCount;
    }
    // Draws the triangles of the run, in order; anything else drawn directly
    // must come after it.
    void DrawRun();
    void DrawDirect(const LineSetup& line, const RasterRect& touched);
    void DrawDirect(const PointSetup& point);
    // Adds touched to the drawn bounds of every tile in tiles [tx0, tx1] x [ty0, ty1],
    // doing a tile's share of the deferred clear first if nothing was drawn into it yet.
    void MarkDrawn(int tx0, int ty0, int tx1, int ty1, const RasterRect& touched);
    void TouchTile(std::size_t tile, const RasterRect& touched);
    void ClearFirstTouch(std::size_t tile);
    // Zeroes the stencil of tiles [tx0, tx1] x [ty0, ty1] not yet zeroed this render.
    void PrepareStencil(int tx0, int ty0, int tx1, int ty1);
    struct PendingClear {
        bool active = false;
        RasterTarget target;
        std::uint32_t color = 0;
        std::shared_ptr<const Texture> image;
    };
    // Which tiles of a target's scissor hold exactly a clear's content
    // (colour or picture, and depth 1).
    struct CleanTiles {
        bool valid = false;
        RasterTarget target;  // buffers and scissor (clamped) of the grid
        std::uint32_t color = 0;
        std::shared_ptr<const Texture> image;
        std::vector<std::uint8_t> clean;  // per tile of the scissor, row by row
        // Per tile: the pixels that may differ from the clear's content (empty
        // exactly when the tile is clean). Clearing a tile clears only these.
        std::vector<RasterRect> dirty;
    };
    static bool SameGrid(const RasterTarget& a, const RasterTarget& b);
    // Tile tile of the grid over scissor, clipped to it.
    static RasterRect TileRect(const RasterRect& scissor, int tile);
    // Makes clear the content the tiles are measured against; every tile dirty
    // unless it already held that content.
    void AdoptClear(const PendingClear& clear);
    // Clears clear's whole rectangle, skipping tiles that already hold it.
    void RunClear(const PendingClear& clear);
    // Every pixel of clear's rectangle, in bands of rows.
    void FillBands(const PendingClear& clear);
    // A band of rows of one tile: a task of the tile pass.
    struct Band {
        std::uint32_t tile;
        int y0, y1;  // rows [y0, y1)
        std::uint32_t cost;
    };
    // Decides which tiles are cleared and which are clean after this render,
    // and cuts the tile pass into bands.
    void PlanBands();
    void DrawBand(const Band& band);
    // Rows [y0, y1) and columns [x0, x1) of a clear; with an image, m_columns
    // must hold the picture column of each column of the clear's rectangle.
    void ClearRect(const PendingClear& clear, int x0, int y0, int x1, int y1) const;
    void PrepareColumns(const RasterRect& r, int pictureWidth);

    std::unique_ptr<WorkerPool> m_pool;
    RasterTarget m_target;
    int m_tilesX = 0, m_tilesY = 0;
    std::vector<std::unique_ptr<RasterBatch>> m_batches;
    std::size_t m_batchCount = 0;
    CacheAlignedVector<std::uint8_t> m_stencil;  // shadow pixels of the current render
    bool m_shadowsThisRender = false;
    std::vector<int> m_columns;  // picture column of each cleared column
    PendingClear m_pending;      // asked for, not started
    PendingClear m_tileClear;    // being done by the tiles of this render
    CleanTiles m_clean;
    // The tile pass of the current render.
    std::vector<RasterRect> m_tileClears;  // per tile: what to clear before drawing
    std::vector<std::uint32_t> m_tileCosts;
    std::vector<Band> m_bands;
    std::vector<std::uint32_t> m_bandCosts;  // the bands' costs, in order
    int m_bandThreads = 1;
    // Direct drawing (see the top of this file), for the current render.
    std::atomic<std::size_t> m_directNext{0};  // the batch that may be drawn directly next
    // Whether batches are drawn as they are filled also with several threads
    // (see TakeDirect), from what the last render drew.
    bool m_directBeside = false;
    bool m_directStarted = false;
    bool m_directShadows = false;  // a shadow was drawn directly
    // Per tile: what direct drawing may have written, kNothingDrawn (in the
    // .cpp) until something is.
    std::vector<RasterRect> m_directBounds;
    std::vector<std::uint8_t> m_stencilZeroed;  // per tile: its stencil zeroed this render
    static constexpr std::size_t kRun = 256;    // about 90 KB of slots
    std::unique_ptr<TriangleSetup[]> m_runSetups;
    std::unique_ptr<TriangleShading[]> m_runShadings;
    std::size_t m_runCount = 0;
    std::unique_ptr<RenderScratch> m_scratch;
};

// Clamps a target's scissor to its buffers.
RasterRect ClampScissor(const RasterTarget& target);

}  // namespace rm
