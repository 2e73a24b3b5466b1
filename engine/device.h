// Device: the drawing surface. It has a 32-bit framebuffer (0xAARRGGBB, alpha
// 0xFF, the layout of QImage::Format_RGB32), a depth buffer, the render quality
// and the rasterizer's worker pool. Viewports draw into it; Update hands the
// finished frame to the present hook its owner set (the window that shows it).
//
// The framebuffer is the device's own memory, or memory its maker hands in
// (ColorMemory): a window system's shared image, so that the frame is drawn
// where it is shown from and presenting copies nothing. Whoever shows that
// memory may go on reading it after Update returns (the display server copies
// it meanwhile): the present wait, when set, is called before the framebuffer
// is written and returns once that reading is done.
//
// Defaults: quality flat lit solid (136), 16 shades, dither off, nearest
// texture sampling, one worker per hardware thread. Rendering is deterministic:
// the same scene gives the same pixels whatever the thread count.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/aligned_allocator.h"
#include "engine/rm_types.h"

namespace rm {

class Rasterizer;

struct DeviceRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Memory a device draws its frame into instead of its own: width * height
// pixels, row-major with no padding, cache-line aligned. The owner keeps it
// alive for as long as the device exists.
struct ColorMemory {
    std::uint32_t* pixels = nullptr;
    std::shared_ptr<void> owner;
};

class Device {
  public:
    using PresentHook = std::function<void(const Device& device)>;
    using PresentWait = std::function<void()>;

    // Without memory (pixels null) the device allocates its own. Either way the
    // frame starts opaque black.
    Device(int width, int height, ColorMemory color = {});
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    void SetQuality(RenderQuality quality) { m_quality = quality; }
    RenderQuality GetQuality() const { return m_quality; }
    void SetShades(std::uint32_t shades) { m_shades = shades; }
    std::uint32_t GetShades() const { return m_shades; }
    void SetDither(bool on) { m_dither = on; }
    bool GetDither() const { return m_dither; }
    void SetTextureFilter(TextureFilter filter) { m_filter = filter; }
    TextureFilter GetTextureFilter() const { return m_filter; }
    // 0 = one per hardware thread.
    void SetThreadCount(int threads);
    int GetThreadCount() const;

    // Row-major, top row first, width * height pixels. A viewport clear that
    // was left for the next render to do tile by tile is finished first. Ask
    // through a const Device to read only: the writable forms also make the
    // next clear redo every pixel (it skips those it knows unchanged).
    std::uint32_t* Framebuffer();
    const std::uint32_t* Framebuffer() const;
    float* DepthBuffer();
    const float* DepthBuffer() const;

    // Presents the frame through the hook; true also when no hook is set.
    bool Update();
    void SetPresentHook(PresentHook hook) { m_present = std::move(hook); }
    // The parts of the frame the last Update presented that may differ from
    // the frame the Update before presented, at most one rectangle a tile; the
    // whole frame when that is not known (the first frame, a write through
    // Framebuffer, another background). Read it in the present hook.
    const std::vector<DeviceRect>& GetChangedArea() const { return m_changed; }
    // Called before the framebuffer is written.
    void SetPresentWait(PresentWait wait) { m_presentWait = std::move(wait); }

    // The rasterizer's per-device state (worker pool, scratch memory).
    Rasterizer& GetRasterizer();

  private:
    friend class Viewport;  // clears and renders into the buffers as they are
    void FinishClear() const;
    void ForgetCleanTiles();
    // Waits until the frames presented are no longer being read.
    void WaitForPresent() const;
    // m_changed for the frame about to be presented.
    void FindChangedArea();

    int m_width, m_height;
    CacheAlignedVector<std::uint32_t> m_ownColor;  // empty with memory handed in
    std::shared_ptr<void> m_colorOwner;
    std::uint32_t* m_color;
    CacheAlignedVector<float> m_depth;
    RenderQuality m_quality = kRenderFlat;
    std::uint32_t m_shades = 16;
    bool m_dither = false;
    TextureFilter m_filter = TextureFilter::Nearest;
    int m_threads = 0;
    PresentHook m_present;
    PresentWait m_presentWait;
    // What differed from a clear's content at the last Update, per tile.
    struct CleanSnapshot {
        bool valid = false;
        const std::uint32_t* color = nullptr;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the grid's rectangle
        std::uint32_t background = 0;
        const void* image = nullptr;
        std::vector<DeviceRect> dirty;  // empty rectangles where the tile held the clear
    } m_lastClean;
    bool m_writtenFromOutside = true;  // through Framebuffer() since the last Update
    std::vector<DeviceRect> m_changed;
    std::unique_ptr<Rasterizer> m_rasterizer;
};

}  // namespace rm
