// zvtool encode-gif: the GIF encoder alone, over BMP frames already on disk.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "export/gif_encoder.h"

namespace zv::cli {

int RunEncodeGif(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::printf(
            "usage: zvtool encode-gif -o OUT.gif FRAME.bmp... [--threads N]\n"
            "Writes the frames, in the order given, as one looping animated GIF, as the\n"
            "editor's Create Gif does: every frame a 24-bit uncompressed BMP, the colour\n"
            "table the 256 most frequent colours of the last frame, at most %d frames.\n"
            "--threads N codes frames on N threads (1 to 256; default: every core this\n"
            "process may use). The file is the same for any N.\n",
            CGifEncoder::kMaxFrames);
        return 0;
    }
    std::string output;
    std::vector<std::string> frames;
    int threads = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--threads")) {
            char* end = nullptr;
            const long value = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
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
            frames.emplace_back(argv[i]);
        }
    }
    if (output.empty()) return Fail("encode-gif", "expects -o OUT.gif (zvtool encode-gif --help)", 2);
    if (frames.empty())
        return Fail("encode-gif", "expects at least one frame file (zvtool encode-gif --help)", 2);
    if (frames.size() > static_cast<std::size_t>(CGifEncoder::kMaxFrames))
        return Fail("encode-gif",
                    std::to_string(frames.size()) + " frames given, at most " +
                        std::to_string(CGifEncoder::kMaxFrames) + " fit one GIF",
                    2);

    CGifEncoder encoder;
    encoder.SetThreadCount(threads);
    for (const std::string& frame : frames) {
        if (!encoder.AddFrame(frame)) {
            std::string text = frame + ": " + encoder.GetErrorText();
            if (!encoder.GetErrorDetail().empty()) text += " (" + encoder.GetErrorDetail() + ")";
            return Fail("encode-gif", text);
        }
    }
    if (!encoder.Write(output)) {
        std::string text = output + ": " + encoder.GetErrorText();
        if (!encoder.GetErrorDetail().empty()) text += " (" + encoder.GetErrorDetail() + ")";
        return Fail("encode-gif", text);
    }
    return 0;
}

}  // namespace zv::cli
