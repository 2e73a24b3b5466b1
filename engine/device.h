// Device: the drawing surface. It owns a 32-bit framebuffer (0xAARRGGBB, alpha
// 0xFF, the layout of QImage::Format_RGB32), a depth buffer, the render quality
// and the rasterizer's worker pool. Viewports draw into it; Update hands the
// finished frame to the present hook its owner set (the window that shows it).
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

class Device {
  public:
    using PresentHook = std::function<void(const Device& device)>;

    Device(int width, int height);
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

    // The rasterizer's per-device state (worker pool, scratch memory).
    Rasterizer& GetRasterizer();

  private:
    friend class Viewport;  // clears and renders into the buffers as they are
    void FinishClear() const;
    void ForgetCleanTiles();

    int m_width, m_height;
    CacheAlignedVector<std::uint32_t> m_color;
    CacheAlignedVector<float> m_depth;
    RenderQuality m_quality = kRenderFlat;
    std::uint32_t m_shades = 16;
    bool m_dither = false;
    TextureFilter m_filter = TextureFilter::Nearest;
    int m_threads = 0;
    PresentHook m_present;
    std::unique_ptr<Rasterizer> m_rasterizer;
};

}  // namespace rm
