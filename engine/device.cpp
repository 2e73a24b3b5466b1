#include "engine/device.h"

#include <algorithm>
#include <thread>

#include "engine/raster/rasterizer.h"

namespace rm {

Device::Device(int width, int height)
    : m_width(std::max(0, width)),
      m_height(std::max(0, height)),
      m_color(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0xFF000000u),
      m_depth(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 1.0f) {}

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
    if (m_rasterizer) m_rasterizer->FinishClear();
}

void Device::ForgetCleanTiles() {
    if (m_rasterizer) m_rasterizer->ForgetCleanTiles();
}

std::uint32_t* Device::Framebuffer() {
    FinishClear();
    ForgetCleanTiles();  // the caller may write
    return m_color.data();
}

const std::uint32_t* Device::Framebuffer() const {
    FinishClear();
    return m_color.data();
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
    if (m_present) m_present(*this);
    return true;
}

Rasterizer& Device::GetRasterizer() {
    if (!m_rasterizer) m_rasterizer = std::make_unique<Rasterizer>(GetThreadCount());
    return *m_rasterizer;
}

}  // namespace rm
