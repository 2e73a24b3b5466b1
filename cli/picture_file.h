// Writing a rendered framebuffer (0xAARRGGBB, top row first, as the engine's
// device holds it) to disk: a 24-bit BMP as the editor's Save Bitmap writes
// it, or a PNG (8-bit RGB) when the name ends in ".png" in any letter case.
#pragma once

#include <cstdint>
#include <string>

namespace zv::cli {

bool IsPngName(const std::string& path);

// False with the reason in *error when the file cannot be made or written.
bool WritePicture(const std::string& path, const std::uint32_t* framebuffer, int width, int height,
                  std::string* error);

}  // namespace zv::cli
