/*
 * Keeps a picture's color and depth buffers in step with a rasterizer that may postpone part of a
 * clear. Access to either buffer first completes that clear, and writable access also makes the
 * rasterizer drop what it knows about clean tiles. Update then works out which rectangles may
 * differ from the previous Update and passes the device to the present callback. That comparison
 * rests on a snapshot of the last clear and on a flag set when writable color memory was handed
 * out.
 */
#include "engine/device.h"

#include <algorithm>
#include <thread>

#include "engine/raster/rasterizer.h"

namespace rm {

// Pixels supplied by the caller must have room for width * height values. Negative sizes become 0.
Device::Device(int width, int height, ColorMemory color)
    : m_width(std::max(0, width)),
      m_height(std::max(0, height)),
      m_colorOwner(std::move(color.owner)),
      m_color(color.pixels),
      m_depth(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 1.0f) {
    const size_t pixels = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    if (m_color) {
        std::fill_n(m_color, pixels, 0xFF000000u);
    } else {
        m_ownColor.assign(pixels, 0xFF000000u);
        // Points into m_ownColor, so resizing that vector would leave m_color dangling.
        m_color = m_ownColor.data();
    }
}

Device::~Device() = default;

void Device::SetThreadCount(int threads) {
    m_threads = std::max(0, threads);
    if (m_rasterizer) m_rasterizer->SetThreadCount(GetThreadCount());
}

int Device::GetThreadCount() const {
    if (m_threads > 0) return m_threads;
    // hardware_concurrency may return 0 when the number is unknown; the result is then 1.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void Device::FinishClear() const {
    if (!m_rasterizer || !m_rasterizer->HasPendingClear()) return;
    WaitForPresent();
    m_rasterizer->FinishClear();
}

void Device::WaitForPresent() const {
    if (m_presentWait) m_presentWait();
}

void Device::ForgetCleanTiles() {
    if (m_rasterizer) m_rasterizer->ForgetCleanTiles();
}

std::uint32_t* Device::Framebuffer() {
    FinishClear();
    // Not redundant: FinishClear returns without waiting when no clear is pending.
    WaitForPresent();
    ForgetCleanTiles();  // the caller may write
    // Holds until the next Update, so code that writes after an Update must fetch the pointer
    // again.
    m_writtenFromOutside = true;
    return m_color;
}

const std::uint32_t* Device::Framebuffer() const {
    FinishClear();
    return m_color;
}

float* Device::DepthBuffer() {
    FinishClear();
    ForgetCleanTiles();
    return m_depth.data();
}

const float* Device::DepthBuffer() const {
    FinishClear();
    return m_depth.data();
}

bool Device::Update() {
    FinishClear();
    // Comes before the callback, so that m_changed is current when it runs.
    FindChangedArea();
    if (m_present) m_present(*this);
    return true;
}

void Device::FindChangedArea() {
    m_changed.clear();
    Rasterizer::CleanView now;
    const bool known = m_rasterizer && m_rasterizer->GetCleanTiles(now);
    CleanSnapshot& last = m_lastClean;
    // Null when nothing is known; compare tests known first and so doesn't follow it.
    const RasterRect* grid = known ? &now.grid->scissor : nullptr;
    // Against the same clear, a pixel outside what differed from it at both
    // Updates held the clear's content both times; the rasterizer writes
    // nothing outside the grid.
    const bool compare = known && last.valid && !m_writtenFromOutside && last.color == now.grid->color &&
                         last.x0 == grid->x0 && last.y0 == grid->y0 && last.x1 == grid->x1 &&
                         last.y1 == grid->y1 && last.background == now.color && last.image == now.image &&
                         last.dirty.size() == now.dirty->size();
    if (!compare) {
        m_changed.push_back({0, 0, m_width, m_height});
    } else {
        for (std::size_t t = 0; t < last.dirty.size(); ++t) {
            const DeviceRect& a = last.dirty[t];
            const RasterRect& b = (*now.dirty)[t];
            if (a.width <= 0 && b.Empty()) continue;
            if (a.width <= 0) {
                m_changed.push_back({b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
            } else if (b.Empty()) {
                // Drawn on last time but clean now: the old area went back to the clear's content
                // and has changed as well.
                m_changed.push_back(a);
            } else {
                // The box around both areas: x from 10 to 30 and from 25 to 40 gives x0 = 10 and a
                // width of 30.
                const int x0 = std::min(a.x, b.x0), y0 = std::min(a.y, b.y0);
                const int x1 = std::max(a.x + a.width, b.x1), y1 = std::max(a.y + a.height, b.y1);
                m_changed.push_back({x0, y0, x1 - x0, y1 - y0});
            }
        }
    }
    // An unknown state makes the next Update report the whole picture too.
    last.valid = known;
    if (known) {
        last.color = now.grid->color;
        last.x0 = grid->x0;
        last.y0 = grid->y0;
        last.x1 = grid->x1;
        last.y1 = grid->y1;
        last.background = now.color;
        last.image = now.image;
        last.dirty.resize(now.dirty->size());
        for (std::size_t t = 0; t < now.dirty->size(); ++t) {
            const RasterRect& r = (*now.dirty)[t];
            last.dirty[t] = r.Empty() ? DeviceRect{} : DeviceRect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
        }
    }
    m_writtenFromOutside = false;
}

Rasterizer& Device::GetRasterizer() {
    if (!m_rasterizer) m_rasterizer = std::make_unique<Rasterizer>(GetThreadCount());
    return *m_rasterizer;
}

}  // namespace rm
