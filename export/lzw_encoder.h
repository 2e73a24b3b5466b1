// The LZW coder of GIF image data, in the hashed-table form of the classic
// Unix compress program, for 8-bit index images.
//
// Encode writes one image's data as a GIF stores it: the minimum code size
// (8), data sub-blocks of at most 254 bytes each led by their length, and the
// block terminator 0. Codes start 9 bits wide and are packed least significant
// bit first; the clear code is 256, the end code 257; when the table holds
// 4096 codes the coder emits a clear and starts over.
//
// An encoder keeps its tables between images, so one object codes a whole
// animation without allocating in the coding loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv {

// The most bytes Encode can produce for `pixelCount` pixels: every pixel
// emitting a 12-bit code, the clears and the end code, the sub-block lengths,
// the minimum code size and the terminator.
std::size_t LzwMaxEncodedSize(std::size_t pixelCount);

class LzwEncoder {
  public:
    // indices: count > 0 palette indices, top row first. out is replaced by the
    // coded data; it is sized once to LzwMaxEncodedSize and trimmed at the end.
    void Encode(const std::uint8_t* indices, std::size_t count, std::vector<std::uint8_t>& out);

  private:
    static constexpr int kHashSize = 5003;

    // The string table: key (pixel << 12) + prefix code, -1 for a free slot.
    std::array<std::int32_t, kHashSize> m_hashKeys{};
    std::array<std::uint16_t, kHashSize> m_hashCodes{};
};

}  // namespace zv
