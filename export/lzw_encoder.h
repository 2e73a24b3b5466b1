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
// animation without allocating in the coding loop. An image can be given in
// pieces (Start, Add, Finish), so that it never has to be held whole; the
// bytes are the same as from Encode.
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

    // out: room for LzwMaxEncodedSize of the whole image's pixel count. Add
    // takes the indices in order, in pieces of any size; Finish returns the
    // number of bytes written.
    void Start(std::uint8_t* out);
    void Add(const std::uint8_t* indices, std::size_t count);
    std::size_t Finish();

    // The bit packer and the sub-block framing; copied into locals while
    // coding, so that the loop keeps it in registers.
    struct Packer {
        std::uint8_t* out;
        std::uint8_t* count;  // the length byte of the open sub-block
        int codeWidth;
        int maxCode;
        std::uint32_t accumulator;
        int bitCount;
        int nextCode;
        bool clearFlag;
    };

  private:
    static constexpr int kHashSize = 5003;

    std::uint8_t* m_start = nullptr;
    Packer m_packer{};
    int m_current = -1;  // the string being matched, -1 before the first pixel

    // The string table: key (pixel << 12) + prefix code, -1 for a free slot.
    std::array<std::int32_t, kHashSize> m_hashKeys{};
    std::array<std::uint16_t, kHashSize> m_hashCodes{};
};

}  // namespace zv
