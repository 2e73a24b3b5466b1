// The built-in texture, resource "TEXTURE" 141: a 64 by 64 BMP file with 8 bits
// per pixel and a 256-colour palette in which every pixel is grey (red, green
// and blue 192). The editor lays it on every object it inserts.
//
// BuiltinTextureBmp() makes the file's bytes, always the same; the copy in
// resources/editor/texture_141.bmp that the Qt programs embed is these bytes.
// A program hands them to its scene through SceneContext::m_builtinTexture.
#pragma once

#include <cstdint>
#include <vector>

namespace zv {

inline constexpr std::uint16_t kBuiltinTextureId = 141;

std::vector<std::uint8_t> BuiltinTextureBmp();

}  // namespace zv
