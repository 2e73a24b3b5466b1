// The one translation unit that compiles stb_image_write, for PNG output.
// Only the in-memory writer is used, so that write errors are ours to report.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO

#include <cstdint>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace zv::cli {

bool EncodePng(const std::uint8_t* rgb, int width, int height, std::vector<std::uint8_t>& out) {
    out.clear();
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes->insert(bytes->end(), p, p + size);
    };
    return stbi_write_png_to_func(append, &out, width, height, 3, rgb, width * 3) != 0 && !out.empty();
}

}  // namespace zv::cli
