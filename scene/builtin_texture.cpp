#include "scene/builtin_texture.h"

namespace zv {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> BuiltinTextureBmp() {
    constexpr std::uint32_t kSide = 64, kColours = 256;
    constexpr std::uint32_t kPixelOffset = 14 + 40 + kColours * 4;
    constexpr std::uint32_t kPixelBytes = kSide * kSide;  // rows of 64 bytes need no padding
    constexpr std::uint8_t kGrey = 192;

    std::vector<std::uint8_t> out;
    out.reserve(kPixelOffset + kPixelBytes);
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    Put32(out, kPixelOffset + kPixelBytes);
    Put32(out, 0);
    Put32(out, kPixelOffset);
    // BITMAPINFOHEADER: bottom-up, 8 bits, uncompressed, 72 dpi
    Put32(out, 40);
    Put32(out, kSide);
    Put32(out, kSide);
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, 0);
    Put32(out, kPixelBytes);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, kColours);
    Put32(out, 0);
    // A grey ramp, entry i = (i, i, i), so index 192 is the grey of every pixel.
    for (std::uint32_t i = 0; i < kColours; ++i) {
        out.push_back(static_cast<std::uint8_t>(i));
        out.push_back(static_cast<std::uint8_t>(i));
        out.push_back(static_cast<std::uint8_t>(i));
        out.push_back(0);
    }
    out.insert(out.end(), kPixelBytes, kGrey);
    return out;
}

}  // namespace zv
