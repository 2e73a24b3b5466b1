#include "engine/device.h"

#include <algorithm>
#include <thread>

#include "engine/raster/rasterizer.h"

namespace rm {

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
    WaitForPresent();
    ForgetCleanTiles();  // the caller may write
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
    FindChangedArea();
    if (m_present) m_present(*this);
    return true;
}

void Device::FindChangedArea() {
    m_changed.clear();
    Rasterizer::CleanView now;
    const bool known = m_rasterizer && m_rasterizer->GetCleanTiles(now);
    CleanSnapshot& last = m_lastClean;
    const RasterRect* grid = known ? &now.grid->scissor : nullptr;
    // A tile that held the clear's content both times holds the same pixels;
    // the rasterizer writes nothing outside the grid of its clean tiles.
    const bool compare = known && last.valid && !m_writtenFromOutside && last.color == now.grid->color &&
                         last.x0 == grid->x0 && last.y0 == grid->y0 && last.x1 == grid->x1 &&
                         last.y1 == grid->y1 && last.background == now.color && last.image == now.image &&
                         last.clean.size() == now.clean->size();
    if (!compare) {
        m_changed.push_back({0, 0, m_width, m_height});
    } else {
        const int tilesX = (grid->x1 - grid->x0 + kTileSize - 1) / kTileSize;
        const int tilesY = tilesX > 0 ? static_cast<int>(now.clean->size()) / tilesX : 0;
        const auto changed = [&](int tx, int ty) {
            const auto t = static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX) +
                           static_cast<std::size_t>(tx);
            return !(last.clean[t] && (*now.clean)[t]);
        };
        // Runs of changed tiles along each row of tiles, a run joined to the
        // one just above it when both span the same columns.
        std::size_t rowStart = 0;
        for (int ty = 0; ty < tilesY; ++ty) {
            const std::size_t aboveStart = rowStart, aboveEnd = m_changed.size();
            rowStart = m_changed.size();
            const int y0 = grid->y0 + ty * kTileSize, y1 = std::min(grid->y1, y0 + kTileSize);
            for (int tx = 0; tx < tilesX;) {
                if (!changed(tx, ty)) {
                    ++tx;
                    continue;
                }
                const int first = tx;
                while (tx < tilesX && changed(tx, ty)) ++tx;
                const int x0 = grid->x0 + first * kTileSize,
                          x1 = std::min(grid->x1, grid->x0 + tx * kTileSize);
                bool joined = false;
                for (std::size_t a = aboveStart; a < aboveEnd && !joined; ++a) {
                    DeviceRect& r = m_changed[a];
                    if (r.x == x0 && r.width == x1 - x0 && r.y + r.height == y0) {
                        r.height += y1 - y0;
                        // Moved into this row, so that the next row can join it.
                        m_changed.push_back(r);
                        m_changed[a].height = 0;
                        joined = true;
                    }
                }
                if (!joined) m_changed.push_back({x0, y0, x1 - x0, y1 - y0});
            }
        }
        std::erase_if(m_changed, [](const DeviceRect& r) { return r.height == 0; });
    }
    last.valid = known;
    if (known) {
        last.color = now.grid->color;
        last.x0 = grid->x0;
        last.y0 = grid->y0;
        last.x1 = grid->x1;
        last.y1 = grid->y1;
        last.background = now.color;
        last.image = now.image;
        last.clean = *now.clean;
    }
    m_writtenFromOutside = false;
}

Rasterizer& Device::GetRasterizer() {
    if (!m_rasterizer) m_rasterizer = std::make_unique<Rasterizer>(GetThreadCount());
    return *m_rasterizer;
}

}  // namespace rm
