// Temporary: weak stand-ins for engine parts that are still being written
// (texture loading, mesh loading, drawing, the device), so that these tests
// link. Remove this file as soon as the real ones are in.
#include "scene/engine/device.h"
#include "scene/engine/mesh_builder.h"
#include "scene/engine/texture.h"
#include "scene/engine/viewport.h"

namespace rm {

class Rasterizer {};

__attribute__((weak)) Texture::Texture(int width, int height, std::vector<std::uint32_t> pixels,
                                       std::vector<std::uint8_t> indices, std::vector<std::uint32_t> palette)
    : m_width(width), m_height(height), m_pixels(std::move(pixels)), m_indices(std::move(indices)),
      m_palette(std::move(palette)) {}
__attribute__((weak)) std::shared_ptr<Texture> Texture::LoadFromFile(const std::string&, std::string*) {
    return std::make_shared<Texture>(1, 1, std::vector<std::uint32_t>{0xFFFFFFFF});
}
__attribute__((weak)) std::shared_ptr<Texture> Texture::LoadFromMemory(std::span<const std::uint8_t>, std::string*) {
    return nullptr;
}
__attribute__((weak)) bool MeshBuilder::Load(const std::string&, const TextureLoader&, std::string*) { return false; }
__attribute__((weak)) bool Viewport::Clear() { return true; }
__attribute__((weak)) bool Viewport::Render(Frame&) { return true; }
__attribute__((weak)) Device::Device(int width, int height) : m_width(width), m_height(height) {}
__attribute__((weak)) Device::~Device() = default;
__attribute__((weak)) bool Device::Update() {
    if (m_present) m_present(*this);
    return true;
}

}  // namespace rm
