// zvtool gif: an animated GIF of a scene, captured by the editor's Create Gif
// loop (scene/animation_capture.h): the first frame is the scene as opened, and
// after every capture one motion step (the objects' motions and the scene
// rotation, as in Animate mode) and one engine tick that moves and renders the
// scene.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "cli/commands.h"
#include "cli/headless_scene.h"
#include "cli/scene_check.h"
#include "export/gif_encoder.h"
#include "scene/animation_capture.h"

namespace zv::cli {

namespace {

constexpr int kMinFrames = 2;
// With the default size this makes 128 x 128 x 40 = 655,360 pixels.
constexpr int kDefaultFrames = 40;

// Accepts plain decimal digits only, so "-5", "+5" and " 5" are refused. Nine digits at most keep
// the number to 999,999,999, which fits a 32-bit int, so std::stoi cannot throw. On failure value
// is left untouched. Zero passes; the range is the caller's to check.
bool ParseCount(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::stoi(text);
    return true;
}

}  // namespace

// Everything that can be judged from the arguments is checked before the scene is loaded. After
// that the order matters: set up the view, read the scene, render it once, capture the frames into
// the encoder, and write the file last.
int RunGif(int argc, char** argv) {
    const char* cmd = "gif";
    if (WantsHelp(argc, argv)) {
        std::printf(
            "usage: zvtool gif SCENE.zvw -o OUT.gif [--frames N] [--size WxH]\n"
            "Writes N frames (default %d, %d to %d) of the animated scene as one looping\n"
            "GIF, as the editor's Create Gif does: the first frame shows the scene as\n"
            "opened (see zvtool render --help), each further one the scene after one more\n"
            "step of every object's motion and of the scene rotation. --size defaults to\n"
            "128x128, the editor's GIF size; the frames together may hold at most %lld\n"
            "pixels. OUT must end in \".gif\". On a terminal a progress line counts the\n"
            "frames.\n",
            kDefaultFrames, kMinFrames, CGifEncoder::kMaxFrames, kMaxGifPixels);
        return 0;
    }
    std::string scene, output;
    int width = 128, height = 128, frames = kDefaultFrames;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" || arg == "--size" || arg == "--frames") {
            if (i + 1 >= argc) return Fail(cmd, arg + " needs a value (zvtool gif --help)", 2);
            // The next argument is taken as the value whatever it looks like: "-o --size" makes
            // "--size" the output name, which the .gif check below then refuses.
            const std::string value = argv[++i];
            if (arg == "-o") {
                if (!output.empty()) return Fail(cmd, "-o given twice", 2);
                output = value;
            } else if (arg == "--size") {
                if (!ParseSize(value, width, height))
                    return Fail(cmd,
                                "--size expects WxH, each side 1 to " + std::to_string(kMaxPictureSide) +
                                    ", not \"" + value + "\"",
                                2);
            } else if (!ParseCount(value, frames) || frames < kMinFrames ||
                       frames > CGifEncoder::kMaxFrames) {
                // Only --frames is left at this point. ParseCount stands first in the condition,
                // so the range tests see the newly parsed number: "1" parses, but is refused for
                // being below kMinFrames.
                return Fail(cmd,
                            "--frames expects a frame count from " + std::to_string(kMinFrames) + " to " +
                                std::to_string(CGifEncoder::kMaxFrames) + ", not \"" + value + "\"",
                            2);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Fail(cmd, "unknown option " + arg + " (zvtool gif --help)", 2);
        } else if (scene.empty()) {
            // A lone "-" is taken as a scene name too, since options need at least one more
            // character. A second name is an error.
            scene = arg;
        } else {
            return Fail(cmd, "expects one scene file (zvtool gif --help)", 2);
        }
    }
    if (scene.empty()) return Fail(cmd, "expects a scene file (zvtool gif --help)", 2);
    if (output.empty()) return Fail(cmd, "expects -o OUT.gif (zvtool gif --help)", 2);
    if (!HasSuffix(output, ".gif"))
        return Fail(cmd, "-o expects a name ending in .gif, not \"" + output + "\"", 2);
    // The cast makes the whole product 64-bit from the first multiplication. In a 32-bit int, 40
    // frames of 8192x8192, or 2,684,354,560 pixels, would overflow.
    if (static_cast<long long>(width) * height * frames > kMaxGifPixels)
        return Fail(cmd,
                    std::to_string(frames) + " frames of " + std::to_string(width) + "x" +
                        std::to_string(height) + " are more than " + std::to_string(kMaxGifPixels) +
                        " pixels; use fewer frames or a smaller size",
                    2);
    if (const std::string why = NotLoadable(scene); !why.empty()) return Fail(cmd, why);

    // With stderr sent to a file or pipe no progress is printed, which keeps carriage returns out
    // of logs.
    const bool progress = ::isatty(STDERR_FILENO) == 1;
    try {
        HeadlessScene view(cmd);
        std::string error;
        if (!view.SetUp(width, height, &error)) return Fail(cmd, error);
        const SceneReadResult read = view.ReadScene(scene);
        if (read.status == SceneReadStatus::CannotOpen) return Fail(cmd, "cannot open " + read.message);
        // A scene that ends early is not fatal: the objects read so far are animated, and the
        // warning goes to stderr.
        if (read.status == SceneReadStatus::EndOfFile)
            std::fprintf(stderr, "zvtool gif: warning: %s; animating the %d object(s) read\n",
                         read.message.c_str(), view.Document().m_nObjectCount);
        // The view on screen before the command: the scene as opened.
        if (!view.Render()) return Fail(cmd, "the scene could not be rendered");

        CGifEncoder encoder;
        std::string frameError;
        // The callback hands each captured picture to the encoder and returns whether it was
        // accepted. It can only return a bool, so the reason for a refusal is kept in frameError
        // for use after the capture.
        const int taken = CaptureAnimation(view.Document(), std::as_const(view.Device()), frames,
                                           [&](const std::uint32_t* framebuffer, int w, int h, int index) {
                                               // The carriage return rewrites the same line, and no
                                               // newline follows; that is why each way out after
                                               // the capture first prints one. The index counts
                                               // from 0, so the first frame shows as "frame 1/40"
                                               // by default.
                                               if (progress)
                                                   std::fprintf(stderr, "\rframe %d/%d", index + 1, frames);
                                               if (encoder.AddFrame(framebuffer, w, h)) return true;
                                               frameError = "frame " + std::to_string(index + 1) + ": " +
                                                            encoder.GetErrorText();
                                               return false;
                                           });
        // Fewer frames than asked for means the capture stopped early. The command then fails with
        // the callback's message instead of writing a shorter GIF.
        if (taken < frames) {
            if (progress) std::fputc('\n', stderr);
            return Fail(cmd, frameError);
        }
        if (progress) std::fputc('\n', stderr);
        if (!encoder.Write(output)) {
            std::string text = output + ": " + encoder.GetErrorText();
            if (!encoder.GetErrorDetail().empty()) text += " (" + encoder.GetErrorDetail() + ")";
            return Fail(cmd, text);
        }
    } catch (const std::bad_alloc&) {
        if (progress) std::fputc('\n', stderr);
        // By now the encoder and the view, both local to the try block, have been destroyed and
        // their memory released, which leaves room to build this message. The frame count and size
        // are declared outside the block so that they can still be named here.
        return Fail(cmd, "out of memory for " + std::to_string(frames) + " frames of " +
                             std::to_string(width) + "x" + std::to_string(height));
    }
    return 0;
}

}  // namespace zv::cli
