// The GIF export against other ways of making the same animation.
//
// Two animations of 40 frames of 256 by 256, each saved as 24-bit BMP files in
// a temporary folder: a scene of the example meshes and textures rendered by
// our engine (Gouraud, spinning objects, the scene turning), and a drawn one, a
// shaded ball rolling over a shaded floor (about four thousand colours a frame,
// some frames past the histogram's 4096). Timed on each, in one run:
//   - ours: CGifEncoder AddFrame for every file, then Write;
//   - giflib: the same files read, quantized (GifQuantizeBuffer) and encoded
//     (EGifPutLine) into one looping GIF;
//   - ImageMagick: "convert -loop 0 FRAMES out.gif" as a subprocess;
// and the colour reduction alone (BuildPalette and MapToPalette per frame)
// beside the same algorithms written plainly: a linear histogram search and a
// linear nearest-colour search. Targets: no slower than giflib; the reduction
// at least 20 times faster than the plain one.
#include <gif_lib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "export/bmp_file.h"
#include "export/colour_reduction.h"
#include "export/gif_encoder.h"
#include "scene/motion.h"
#include "scene/scene_document.h"
#include "scene/standard_scene.h"
#include "scene/visual_object.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 40;
constexpr int kSide = 256;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Best of `runs`: the least disturbed by the other work on the machine.
template <class F>
double Best(int runs, F work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, Seconds(start));
    }
    return best;
}

std::vector<std::uint32_t> RenderFrame(int t) {
    std::vector<std::uint32_t> pixels(kSide * kSide);
    const double cx = 60 + 3.5 * t, cy = 110 + 40 * std::sin(t * 0.3), radius = 55;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            int r, g, b;
            const double dx = (x - cx) / radius, dy = (y - cy) / radius, d2 = dx * dx + dy * dy;
            if (d2 < 1) {
                // Lambert shading from the upper left, 16 shades per channel step.
                const double nz = std::sqrt(1 - d2);
                const double light = std::max(0.0, -0.5 * dx - 0.6 * dy + 0.62 * nz);
                r = static_cast<int>(40 + 215 * light) & 0xFE;
                g = static_cast<int>(20 + 120 * light + 30 * dx) & 0xFE;
                b = static_cast<int>(90 * light + 60 * (1 - nz)) & 0xFC;
            } else if (y > 160) {
                // The floor darkens with depth; the ball's shadow lies on it.
                const double sx = (x - cx) / (radius * 1.2), sy = (y - 200) / 18.0;
                const double shadow = sx * sx + sy * sy < 1 ? 0.45 : 1.0;
                r = static_cast<int>((70 + (y - 160) * 2) * shadow) & 0xFC;
                g = static_cast<int>((90 + (y - 160)) * shadow) & 0xFC;
                b = static_cast<int>((40 + ((x / 16 + y / 16) % 2) * 30) * shadow) & 0xFC;
            } else {
                r = 200, g = 220, b = 255;  // the flat sky of a cleared viewport
            }
            pixels[y * kSide + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    return pixels;
}

// The example scene: three textured meshes turning in front of the camera while
// the scene turns round; frames taken after each motion step and tick, as the
// editor's Create Gif takes them. Empty when the examples cannot be loaded.
std::vector<std::vector<std::uint32_t>> RenderExampleScene() {
    zv::SceneContext context;
    std::vector<std::vector<std::uint32_t>> frames;
    if (!zv::CreateSceneRoot(context)) return frames;
    const std::shared_ptr<rm::Device> device = context.m_pD3DRM->CreateDevice(kSide, kSide);
    if (!device || !zv::SetUpStandardScene(context, device)) return frames;
    device->SetQuality(rm::kRenderGouraud);
    context.m_pScene->SetSceneBackgroundRGB(0.1f, 0.15f, 0.3f);
    zv::SceneDocument document(context);
    struct Placed {
        const char *mesh, *texture;
        float x, y, z;
        std::int32_t motion;
        float velocity;
    };
    const Placed objects[] = {{"knot.x", "marble.bmp", -9, 4, 0, zv::kMotionSpinY, 0.05f},
                              {"torus.x", "wood.bmp", 10, 5, 5, zv::kMotionSpinX, 0.07f},
                              {"sphere.x", "checker.bmp", 0, -8, -4, zv::kMotionDriftLeft, 0.02f}};
    const std::string folder = ZV_EXAMPLES_DIR "/";
    for (const Placed& placed : objects) {
        auto object = std::make_unique<zv::CVisualObject>(context);
        if (!object->Load(folder + placed.mesh, folder + placed.texture)) return frames;
        object->SetScale(0.5f);
        object->SetPosition(context.m_pScene.get(), placed.x, placed.y, placed.z);
        object->m_nMotion = placed.motion;
        object->m_fVelocity = placed.velocity;
        document.AddObject(std::move(object));
    }
    for (int t = 0; t < kFrames; ++t) {
        context.m_pD3DRM->Tick(1.0f);
        frames.emplace_back(device->Framebuffer(), device->Framebuffer() + kSide * kSide);
        zv::MotionStep(document);
    }
    return frames;
}

// --- the colour reduction written plainly ---------------------------------

zv::GifPalette PlainPalette(const zv::BmpFrame& frame) {
    struct Entry {
        std::uint8_t b, g, r;
        std::uint32_t count;
    };
    Entry table[4096] = {};
    int n = 0;
    const std::size_t rowSize = frame.RowSize();
    for (int y = 0; y < frame.height && n < 4096; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (n == 4096) break;
            const std::uint8_t* p = frame.pixels.data() + y * rowSize + 3 * x;
            int i = 0;
            while (i < n && !(table[i].b == p[0] && table[i].g == p[1] && table[i].r == p[2])) ++i;
            if (i < n) {
                ++table[i].count;
            } else {
                table[n++] = {p[0], p[1], p[2], 1};
            }
        }
    }
    std::stable_sort(table, table + n, [](const Entry& a, const Entry& b) { return a.count > b.count; });
    zv::GifPalette palette;
    for (int i = 0; i < 256; ++i) {
        palette.red[i] = table[i].r;
        palette.green[i] = table[i].g;
        palette.blue[i] = table[i].b;
    }
    return palette;
}

std::vector<std::uint8_t> PlainMap(const zv::GifPalette& palette, const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> out(rgb.size() / 3);
    for (std::size_t p = 0; p < out.size(); ++p) {
        int best = 0, bestDistance = 1 << 30;
        for (int i = 0; i < 256; ++i) {
            const int dr = palette.red[i] - rgb[3 * p], dg = palette.green[i] - rgb[3 * p + 1],
                      db = palette.blue[i] - rgb[3 * p + 2];
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        out[p] = static_cast<std::uint8_t>(best);
    }
    return out;
}

// --- giflib's pipeline ----------------------------------------------------

bool GiflibEncode(const std::vector<std::string>& files, const std::string& out) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(out.c_str(), false, &error);
    if (!gif) return false;
    EGifSetGifVersion(gif, true);
    bool ok = true;
    bool first = true;
    std::vector<GifByteType> red, green, blue, indices;
    for (const std::string& file : files) {
        zv::BmpFrame frame;
        if (!zv::ReadBmpFrame(file, frame)) return EGifCloseFile(gif, &error), false;
        const int w = frame.width, h = frame.height;
        red.resize(w * h), green.resize(w * h), blue.resize(w * h), indices.resize(w * h);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* p = frame.pixels.data() + (h - 1 - y) * frame.RowSize();
            for (int x = 0; x < w; ++x, p += 3)
                blue[y * w + x] = p[0], green[y * w + x] = p[1], red[y * w + x] = p[2];
        }
        int mapSize = 256;
        GifColorType colours[256];
        ok = ok && GifQuantizeBuffer(w, h, &mapSize, red.data(), green.data(), blue.data(), indices.data(),
                                     colours) == GIF_OK;
        ColorMapObject* map = GifMakeMapObject(256, colours);
        if (first) {
            ok = ok && EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
            first = false;
        }
        ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, map) == GIF_OK;
        for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, indices.data() + y * w, w) == GIF_OK;
        GifFreeMapObject(map);
    }
    GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof netscape, netscape) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// --- ImageMagick -------------------------------------------------------------

int RunConvert(const std::vector<std::string>& files, const std::string& out) {
    const char* program = std::filesystem::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
    std::vector<std::string> args = {program, "-loop", "0"};
    args.insert(args.end(), files.begin(), files.end());
    args.push_back(out);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Times every pipeline on one animation; false when an encoder failed or the
// two colour reductions disagree.
bool RunSet(const char* title, const std::vector<std::vector<std::uint32_t>>& pictures,
            const std::filesystem::path& dir) {
    std::error_code ignored;
    std::filesystem::create_directories(dir);
    std::vector<std::string> files;
    std::vector<zv::BmpFrame> frames;
    std::size_t colourSum = 0;
    for (const std::vector<std::uint32_t>& pixels : pictures) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%02zu.bmp", files.size());
        files.push_back((dir / name).string());
        if (!zv::SaveBmpFile(files.back(), pixels.data(), kSide, kSide)) {
            std::fprintf(stderr, "export_bench: cannot write %s\n", files.back().c_str());
            return false;
        }
        frames.push_back(zv::MakeBmpFrame(pixels.data(), kSide, kSide));
        colourSum += std::unordered_set<std::uint32_t>(pixels.begin(), pixels.end()).size();
    }
    std::printf("== %s: %d frames of %d x %d, %zu colours per frame on average\n\n", title, kFrames, kSide,
                kSide, colourSum / kFrames);
    // Whole pipelines, files in and a GIF file out.
    const std::string ours = (dir / "ours.gif").string();
    bool ok = true;
    const double oursTime = Best(5, [&] {
        zv::CGifEncoder encoder;
        for (const std::string& file : files) ok = encoder.AddFrame(file) && ok;
        ok = encoder.Write(ours) && ok;
    });
    const std::string giflib = (dir / "giflib.gif").string();
    const double giflibTime = Best(5, [&] { ok = GiflibEncode(files, giflib) && ok; });
    int convertStatus = 0;
    const std::string magick = (dir / "convert.gif").string();
    const double convertTime = Best(2, [&] { convertStatus = RunConvert(files, magick); });
    if (!ok) {
        std::fprintf(stderr, "export_bench: an encoder failed\n");
        return false;
    }
    auto size = [&](const std::string& f) { return std::filesystem::file_size(f, ignored) / 1024.0; };
    std::printf("%-40s %10s %10s %10s\n", "animated GIF, 40 BMP files in", "total ms", "ms/frame", "KiB");
    std::printf("%-40s %10.1f %10.2f %10.1f\n", "CGifEncoder AddFrame + Write", oursTime * 1e3,
                oursTime * 1e3 / kFrames, size(ours));
    std::printf("%-40s %10.1f %10.2f %10.1f\n", "giflib GifQuantizeBuffer + EGifPutLine", giflibTime * 1e3,
                giflibTime * 1e3 / kFrames, size(giflib));
    if (convertStatus == 0)
        std::printf("%-40s %10.1f %10.2f %10.1f\n", "ImageMagick convert -loop 0", convertTime * 1e3,
                    convertTime * 1e3 / kFrames, size(magick));
    else
        std::printf("%-40s %10s\n", "ImageMagick convert -loop 0", "not run (convert failed or missing)");
    std::printf("ours / giflib: %.2f (target: at most 1)\n\n", oursTime / giflibTime);

    // The colour reduction alone, each frame reduced onto its own palette.
    std::vector<std::vector<std::uint8_t>> prepared;
    for (const zv::BmpFrame& frame : frames) prepared.push_back(*zv::PrepareFrame(frame));
    volatile std::size_t sink = 0;  // keeps the work from being optimised away
    const double fastTime = Best(5, [&] {
        for (int f = 0; f < kFrames; ++f) {
            const zv::GifPalette palette = zv::BuildPalette(frames[f].pixels.data(), kSide, kSide);
            sink = sink + (*zv::MapToPalette(palette, prepared[f].data(), kSide, kSide))[kSide * kSide / 2];
        }
    });
    // The plain version is slow: a quarter of the frames stand for all.
    constexpr int kPlainFrames = kFrames / 4;
    bool same = true;
    const double plainTime =
        Best(1,
             [&] {
                 for (int f = 0; f < kPlainFrames; ++f) {
                     const zv::GifPalette palette = PlainPalette(frames[f]);
                     const std::vector<std::uint8_t> indices = PlainMap(palette, prepared[f]);
                     same = same && palette == zv::BuildPalette(frames[f].pixels.data(), kSide, kSide) &&
                            indices == *zv::MapToPalette(palette, prepared[f].data(), kSide, kSide);
                 }
             }) *
        kFrames / kPlainFrames;
    std::printf("%-40s %10s %10s\n", "colour reduction, 40 frames", "total ms", "ms/frame");
    std::printf("%-40s %10.1f %10.2f\n", "BuildPalette + MapToPalette", fastTime * 1e3,
                fastTime * 1e3 / kFrames);
    std::printf("%-40s %10.1f %10.2f\n", "plain linear searches (10 frames, scaled)", plainTime * 1e3,
                plainTime * 1e3 / kFrames);
    std::printf("speed-up: %.1fx (target: at least 20x); results %s\n", plainTime / fastTime,
                same ? "identical" : "DIFFER");

    std::printf("\n");
    std::filesystem::remove_all(dir, ignored);
    return same;
}

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zv-export-bench-" + std::to_string(::getpid()));
    bool ok = true;
    const std::vector<std::vector<std::uint32_t>> rendered = RenderExampleScene();
    if (rendered.size() == static_cast<std::size_t>(kFrames))
        ok = RunSet("example scene rendered by the engine", rendered, dir / "rendered") && ok;
    else
        std::printf("== example scene: not rendered (examples missing?)\n\n");
    std::vector<std::vector<std::uint32_t>> drawn;
    for (int t = 0; t < kFrames; ++t) drawn.push_back(RenderFrame(t));
    ok = RunSet("drawn rolling ball", drawn, dir / "drawn") && ok;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
