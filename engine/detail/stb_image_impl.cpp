// The one translation unit that compiles stb_image. Only the formats our own
// decoders do not cover are built in, to keep the parser surface small.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "engine/detail/stb_decode.h"

namespace rm::detail {

bool StbInfo(const std::uint8_t* data, int length, int* width, int* height) {
    int comp = 0;
    return stbi_info_from_memory(data, length, width, height, &comp) != 0;
}

std::uint8_t* StbLoadRgba(const std::uint8_t* data, int length, int* width, int* height) {
    int comp = 0;
    return stbi_load_from_memory(data, length, width, height, &comp, 4);
}

void StbFree(std::uint8_t* pixels) {
    stbi_image_free(pixels);
}

const char* StbFailureReason() {
    const char* why = stbi_failure_reason();
    return why ? why : "unknown";
}

}  // namespace rm::detail
