/*
 * Checks the built-in texture as a BMP, field by field and pixel by pixel, and against the copy in
 * the resources folder.
 */
#include "scene/builtin_texture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace zv {
namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is cast first, because shifting a value of 0x80 or more by 24 would reach the
    // sign bit of an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(BuiltinTexture, IsA64By64PaletteBmpOfGrey192) {
    std::vector<std::uint8_t> bmp = BuiltinTextureBmp();
    // File header, info header, 256 palette entries of 4 bytes and 64 x 64 one-byte pixels: 5174
    // bytes.
    ASSERT_EQ(bmp.size(), 14u + 40u + 1024u + 4096u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), bmp.size());
    const std::uint32_t pixels = Le32(bmp, 10);
    EXPECT_EQ(Le32(bmp, 18), 64u);         // width
    EXPECT_EQ(Le32(bmp, 22), 64u);         // height
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 8);  // bits per pixel
    EXPECT_EQ(Le32(bmp, 30), 0u);          // uncompressed
    EXPECT_EQ(Le32(bmp, 46), 256u);        // colours used
    for (std::uint32_t i = pixels; i < bmp.size(); ++i) {
        // The palette follows the two headers at 14 + 40 = 54, so the colour is checked whatever
        // index a pixel uses.
        std::size_t entry = 54 + 4 * bmp[i];
        ASSERT_EQ(bmp[entry], 192) << i;      // blue
        ASSERT_EQ(bmp[entry + 1], 192) << i;  // green
        ASSERT_EQ(bmp[entry + 2], 192) << i;  // red
    }
    EXPECT_EQ(BuiltinTextureBmp(), bmp);
}

TEST(BuiltinTexture, ResourceFileHoldsTheSameBytes) {
    std::ifstream in(ZV_SOURCE_DIR "/resources/editor/texture_141.bmp", std::ios::binary);
    ASSERT_TRUE(in) << "resources/editor/texture_141.bmp is missing";
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, BuiltinTextureBmp());
}

}  // namespace
}  // namespace zv
