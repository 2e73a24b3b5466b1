// libFuzzer target: every picture decoder behind Texture::LoadFromMemory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto texture = rm::Texture::LoadFromMemory(std::span<const std::uint8_t>(data, size), &error);
    if (texture) {
        // Touch every texel so that a short pixel buffer shows up under ASan.
        std::uint32_t sum = 0;
        for (int y = 0; y < texture->GetHeight(); ++y)
            for (int x = 0; x < texture->GetWidth(); ++x) sum += texture->Texel(x, y);
        texture->SetDecalTransparency(true);
        (void)texture->IsTransparent(0, 0);
        (void)sum;
    }
    return 0;
}
