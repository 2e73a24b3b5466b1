// Temporary stand-ins for engine pieces that are still being written
// elsewhere; each goes as soon as the real one is in the library.
#include "scene/engine/texture.h"

namespace rm {

Texture::Texture(int width, int height, std::vector<std::uint32_t> pixels, std::vector<std::uint8_t> indices,
                 std::vector<std::uint32_t> palette)
    : m_width(width), m_height(height), m_pixels(std::move(pixels)), m_indices(std::move(indices)),
      m_palette(std::move(palette)) {}

bool Texture::IsTransparent(int x, int y) const {
    if (!m_decalTransparency) return false;
    return ((Texel(x, y) ^ m_transparentColor) & 0xFFFFFF) == 0;
}

}  // namespace rm
