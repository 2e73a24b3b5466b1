// zvtool encode-gif: the GIF encoder alone, over BMP frames already on disk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/scene_check.h"
#include "export/gif_encoder.h"

namespace zv::cli {

namespace {

// Width times height from a BMP's headers alone; 0 when they cannot be read
// (the encoder then reports the frame).
long long BmpPixels(const std::string& path) {
    // Twenty-six bytes reach just past the two fields needed: the 14-byte file header, the 4-byte
    // size of the info header at 14, the width at 18 and the height at 22 to 25. A shorter file
    // fails the fread test and counts as 0.
    unsigned char h[26];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    const bool read = std::fread(h, 1, sizeof h, f) == sizeof h;
    std::fclose(f);
    if (!read || h[0] != 'B' || h[1] != 'M') return 0;
    // Puts a little-endian 32-bit field together byte by byte, whatever the host's byte order. The
    // bytes are widened to unsigned before the shifts, so a set top bit gives a negative number
    // only in the final cast. Bytes 80 02 00 00 (hex) give 640.
    auto i32 = [&](int at) {
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(h[at]) | static_cast<std::uint32_t>(h[at + 1]) << 8 |
            static_cast<std::uint32_t>(h[at + 2]) << 16 | static_cast<std::uint32_t>(h[at + 3]) << 24);
    };
    const long long w = i32(18), ht = i32(22);
    // A BMP stored top row first has a negative height, so the signs are dropped: 640 by -480
    // counts as 307200. The values are already long long here, so even -2^31 can be negated.
    return (w < 0 ? -w : w) * (ht < 0 ? -ht : ht);
}

}  // namespace

// Works in stages, each ending the command on failure: parse the arguments, check names and frame
// count, add up the pixels from the headers, feed the frames to the encoder, write the file.
// Mistakes in the arguments pass 2 to Fail; the pixel total and encoder failures leave that
// argument at its default.
int RunEncodeGif(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::printf(
            "usage: zvtool encode-gif -o OUT.gif FRAME.bmp... [--threads N]\n"
            "Writes the frames, in the order given, as one looping animated GIF, as the\n"
            "editor's Create Gif does: every frame a 24-bit uncompressed BMP, the colour\n"
            "table the 256 most frequent colours of the last frame, at most %d frames\n"
            "holding at most %lld pixels in all.\n"
            "--threads N codes frames on N threads (1 to 256; default: every core this\n"
            "process may use). The file is the same for any N.\n",
            CGifEncoder::kMaxFrames, kMaxGifPixels);
        return 0;
    }
    std::string output;
    std::vector<std::string> frames;
    // Stays 0 when --threads is not given, since the option itself accepts nothing below 1;
    // SetThreadCount gets that 0 as it is.
    int threads = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--threads")) {
            char* end = nullptr;
            const long value = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            // The missing value must be tested first, because end is still null then. "8x" fails
            // as strtol stops at the x, and an empty value fails as it parses to 0.
            if (i + 1 >= argc || *end != '\0' || value < 1 || value > 256)
                return Fail("encode-gif", "--threads needs a number from 1 to 256 (zvtool encode-gif --help)",
                            2);
            threads = static_cast<int>(value);
            ++i;
        } else if (!std::strcmp(argv[i], "-o")) {
            if (i + 1 >= argc)
                return Fail("encode-gif", "-o needs a file name (zvtool encode-gif --help)", 2);
            if (!output.empty()) return Fail("encode-gif", "-o given twice", 2);
            output = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return Fail("encode-gif",
                        std::string("unknown option ") + argv[i] + " (zvtool encode-gif --help)", 2);
        } else {
            // A lone "-" also ends up here and is taken as a file name. The order of the arguments
            // is the order of the frames.
            frames.emplace_back(argv[i]);
        }
    }
    if (output.empty()) return Fail("encode-gif", "expects -o OUT.gif (zvtool encode-gif --help)", 2);
    if (!HasSuffix(output, ".gif"))
        return Fail("encode-gif", "-o expects a name ending in .gif, not \"" + output + "\"", 2);
    if (frames.empty())
        return Fail("encode-gif", "expects at least one frame file (zvtool encode-gif --help)", 2);
    if (frames.size() > static_cast<std::size_t>(CGifEncoder::kMaxFrames))
        return Fail("encode-gif",
                    std::to_string(frames.size()) + " frames given, at most " +
                        std::to_string(CGifEncoder::kMaxFrames) + " fit one GIF",
                    2);

    long long pixels = 0;
    // Runs before any frame is encoded, so an oversized set is refused after reading 26 bytes of
    // each file. An unreadable frame adds 0 and is reported by AddFrame below.
    for (const std::string& frame : frames) pixels += BmpPixels(frame);
    if (pixels > kMaxGifPixels)
        return Fail("encode-gif", "the frames hold " + std::to_string(pixels) + " pixels, more than " +
                                      std::to_string(kMaxGifPixels) + "; use fewer or smaller frames");

    CGifEncoder encoder;
    encoder.SetThreadCount(threads);
    for (const std::string& frame : frames) {
        if (!encoder.AddFrame(frame)) {
            // The encoder's own text speaks of saving; its detail says what was wrong.
            const std::string& detail = encoder.GetErrorDetail();
            return Fail("encode-gif", "cannot read frame " + frame + ": " +
                                          (detail.empty() ? encoder.GetErrorText() : detail));
        }
    }
    // Reached only when every frame was accepted; one bad frame ends the command before any output
    // is written here.
    if (!encoder.Write(output)) {
        std::string text = output + ": " + encoder.GetErrorText();
        if (!encoder.GetErrorDetail().empty()) text += " (" + encoder.GetErrorDetail() + ")";
        return Fail("encode-gif", text);
    }
    return 0;
}

}  // namespace zv::cli
