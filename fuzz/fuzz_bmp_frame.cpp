// libFuzzer target: a frame file through the BMP reader and, when it is taken,
// the whole GIF encoder (palette, mapping, LZW coder) into memory.
#include <cstddef>
#include <cstdint>

#include "export/bmp_file.h"
#include "export/gif_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::BmpFrame frame;
    if (!zv::ParseBmpFrame(data, size, frame)) return 0;
    // Keep each run short; the reader has already bounded the size by the input.
    if (static_cast<std::size_t>(frame.width) * frame.height > (1u << 20)) return 0;
    zv::CGifEncoder encoder;
    if (!encoder.AddFrame(std::move(frame))) __builtin_trap();
    zv::MemorySink sink;
    if (!encoder.Write(sink)) __builtin_trap();
    return 0;
}
