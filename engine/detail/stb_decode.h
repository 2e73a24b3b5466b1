// Internal to the engine: stb_image is compiled static in one translation unit
// (stb_image_impl.cpp); these are the only entry points the decoders use.
#pragma once

#include <cstdint>

namespace rm::detail {

// Width and height of a PNG, JPEG or TGA picture without decoding it.
bool StbInfo(const std::uint8_t* data, int length, int* width, int* height);
// The picture as RGBA bytes, top row first; free with StbFree. Null on failure.
std::uint8_t* StbLoadRgba(const std::uint8_t* data, int length, int* width, int* height);
void StbFree(std::uint8_t* pixels);
// Why the last call on this thread failed.
const char* StbFailureReason();

}  // namespace rm::detail
