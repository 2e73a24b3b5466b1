// zvtool render: one picture of a scene as the editor shows it after opening.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "cli/commands.h"
#include "cli/headless_scene.h"
#include "cli/picture_file.h"
#include "cli/scene_check.h"

namespace zv::cli {

// Checks the command line and the scene file first, then runs SetUp, ReadScene and Render in that
// order and writes the picture last.
int RunRender(int argc, char** argv) {
    const char* cmd = "render";
    if (WantsHelp(argc, argv)) {
        std::printf(
            "usage: zvtool render SCENE.zvw -o OUT.bmp|OUT.png [--size WxH]\n"
            "Renders the scene as the editor shows it right after opening it: white\n"
            "background unless the file sets one, the camera 50 units in front of the\n"
            "origin turned as the file says, Gouraud shading with the two standard lights,\n"
            "shadows on the shadow plane. Meshes, textures and the background image are\n"
            "found in the scene's folder; an object whose mesh does not load is left out\n"
            "with a message. The picture is a 24-bit BMP, or a PNG when OUT ends in\n"
            "\".png\" (in any letter case); OUT must end in \".bmp\" or \".png\". --size\n"
            "defaults to 640x480, each side 1 to %d. A scene file that ends early is\n"
            "rendered as far as it was read, with a warning, if an object record was read\n"
            "whole. A file that is not a scene file (a mesh, a package) is refused.\n",
            kMaxPictureSide);
        return 0;
    }
    std::string scene, output;
    // Declared outside the try block, so that the out-of-memory message can name the size asked
    // for.
    int width = 640, height = 480;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" || arg == "--size") {
            if (i + 1 >= argc) return Fail(cmd, arg + " needs a value (zvtool render --help)", 2);
            // The next argument is taken as the value whatever it looks like: "-o --size" makes
            // "--size" the output name, which then fails the test of its ending.
            const std::string value = argv[++i];
            if (arg == "-o") {
                // A second output is refused, whereas a repeated --size simply replaces the first.
                if (!output.empty()) return Fail(cmd, "-o given twice", 2);
                output = value;
            } else if (!ParseSize(value, width, height)) {
                return Fail(cmd,
                            "--size expects WxH, each side 1 to " + std::to_string(kMaxPictureSide) +
                                ", not \"" + value + "\"",
                            2);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Fail(cmd, "unknown option " + arg + " (zvtool render --help)", 2);
        } else if (scene.empty()) {
            scene = arg;
        } else {
            return Fail(cmd, "expects one scene file (zvtool render --help)", 2);
        }
    }
    if (scene.empty()) return Fail(cmd, "expects a scene file (zvtool render --help)", 2);
    if (output.empty()) return Fail(cmd, "expects -o OUT.bmp or -o OUT.png (zvtool render --help)", 2);
    // Tested before any work, so a wrong ending is reported at once and not after the scene has
    // been loaded and drawn.
    if (!HasSuffix(output, ".bmp") && !HasSuffix(output, ".png"))
        return Fail(cmd, "-o expects a name ending in .bmp or .png, not \"" + output + "\"", 2);
    if (const std::string why = NotLoadable(scene); !why.empty()) return Fail(cmd, why);

    try {
        HeadlessScene view(cmd);
        std::string error;
        if (!view.SetUp(width, height, &error)) return Fail(cmd, error);
        const SceneReadResult read = view.ReadScene(scene);
        if (read.status == SceneReadStatus::CannotOpen) return Fail(cmd, "cannot open " + read.message);
        // Unlike in info --load, an early end is only a warning here: the command goes on and
        // returns 0 if the picture is written.
        if (read.status == SceneReadStatus::EndOfFile)
            std::fprintf(stderr, "zvtool render: warning: %s; rendering the %d object(s) read\n",
                         read.message.c_str(), view.Document().m_nObjectCount);
        // The output is written only after drawing succeeded, so a failed rendering leaves an
        // existing picture as it was.
        if (!view.Render()) return Fail(cmd, "the scene could not be rendered");
        // Width and height must be the ones given to SetUp, as the device was made with them. The
        // view is still alive here, and with it the device the pixels come from.
        if (!WritePicture(output, view.Device().Framebuffer(), width, height, &error))
            return Fail(cmd, error);
    } catch (const std::bad_alloc&) {
        // Reached from the set-up, the loading and the writing alike, since all of them run inside
        // the try block.
        return Fail(
            cmd, "out of memory for a " + std::to_string(width) + "x" + std::to_string(height) + " picture");
    }
    return 0;
}

}  // namespace zv::cli
