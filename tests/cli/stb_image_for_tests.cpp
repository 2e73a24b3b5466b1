// PNG decoding for the zvtool tests, through stb_image: a decoder that is not
// the one zvtool writes with.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "tests/cli/zvtool_scene_support.h"

namespace zv::cli_test {

bool DecodePng(const std::string& path, Picture& picture) {
    int w = 0, h = 0, comp = 0;
    // The final 3 makes stb_image deliver RGB whatever the file holds, so grey or alpha pictures
    // fit the loop below; comp receives the file's own channel count.
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &comp, 3);
    if (!rgb) return false;
    picture.width = w;
    picture.height = h;
    // Widening w first makes the product a size_t instead of an int.
    picture.pixels.resize(static_cast<std::size_t>(w) * h);
    // Packs each pixel as 0x00RRGGBB: bytes 0x10, 0x20, 0x30 become 0x00102030, with the top byte
    // zero.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                            static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    stbi_image_free(rgb);
    return true;
}

}  // namespace zv::cli_test
