// The GIF export against giflib, process against process.
//
//   export_bench [--rounds N] [--frames N] [--cpu C] [--only NAME]
//   export_bench --write DIR [--frames N] [--only NAME]
//                                 only writes the frame sets into DIR/<set>/,
//                                 to profile a program on them
//
// Nine animations of 40 frames, saved as 24-bit BMP files in a temporary
// folder: three picture kinds at 128 x 128, 256 x 256 and 640 x 480,
//   few    a flat-shaded ball rolling over a floor, about 100 colours a frame;
//   4k     the same shaded smoothly, about four thousand colours (some frames
//          past the histogram's 4096);
//   rich   a drifting plasma with a little grain, as a photograph has: nearly
//          every pixel its own colour (60 to 250 thousand a frame).
// On each, whole programs are timed from start to exit, from the BMP files to
// the GIF file:
//   ours    zvtool encode-gif -o OUT.gif FRAMES...
//   giflib  giflib_pipeline OUT.gif FRAMES... (bench/giflib_pipeline.c: read,
//           GifQuantizeBuffer, EGifPutLine, in C)
// first with every core the machine lets us have, then both pinned to one core
// (--cpu, default the last one we may use). The runs alternate (ours, giflib,
// giflib, ours, ...) for --rounds rounds, so that both see the same load; each
// round gives a ratio ours / giflib (below 1: ours is faster). Printed: median
// and best time of each, the median ratio with the lowest and highest, and the
// peak resident memory of each process (the largest over the rounds).
// Targets: ratio at most 0.5 with every core and at most 1.0 on one core, on
// every set; peak memory at most twice giflib's and independent of the number
// of frames (try --frames 120).
//
// ZenVu's output is checked once per set: zvtool's file must be byte for byte
// what CGifEncoder writes in this process on one thread.
//
// Last, the colour reduction alone on the 256 x 256 4k set, in this process:
// BuildPalette and MapToPalette per frame beside the same algorithms written
// plainly (a linear histogram search, a linear nearest-colour search); target:
// at least 20 times faster, with identical results.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "export/bmp_file.h"
#include "export/colour_reduction.h"
#include "export/gif_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// --- the pictures ------------------------------------------------------------

enum class Kind { Few, Mid, Rich };

std::uint32_t Rgb(int r, int g, int b) {
    auto clamp = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// Frame t of a ball rolling over a floor, drawn on a 256-unit square stretched
// to the frame. Shades quantized to `levels` steps (few), or almost smooth.
std::vector<std::uint32_t> Ball(int width, int height, int t, Kind kind) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    const double cx = 60 + 3.5 * t, cy = 110 + 40 * std::sin(t * 0.3), radius = 55;
    const bool few = kind == Kind::Few;
    for (int py = 0; py < height; ++py) {
        const double y = py * 256.0 / height;
        for (int px = 0; px < width; ++px) {
            const double x = px * 256.0 / width;
            std::uint32_t colour;
            const double dx = (x - cx) / radius, dy = (y - cy) / radius, d2 = dx * dx + dy * dy;
            if (d2 < 1) {
                // Lambert shading from the upper left.
                const double nz = std::sqrt(1 - d2);
                const double light = std::max(0.0, -0.5 * dx - 0.6 * dy + 0.62 * nz);
                if (few) {
                    const int level = static_cast<int>(light * 40);
                    colour = Rgb(40 + 5 * level, 20 + 3 * level, 10 + level);
                } else {
                    colour = Rgb(static_cast<int>(40 + 215 * light) & 0xFE,
                                 static_cast<int>(20 + 120 * light + 30 * dx) & 0xFE,
                                 static_cast<int>(90 * light + 60 * (1 - nz)) & 0xFC);
                }
            } else if (y > 160) {
                // The floor darkens with depth; the ball's shadow lies on it.
                const double sx = (x - cx) / (radius * 1.2), sy = (y - 200) / 18.0;
                const double shadow = sx * sx + sy * sy < 1 ? 0.45 : 1.0;
                const int check = (static_cast<int>(x) / 16 + static_cast<int>(y) / 16) % 2;
                if (few) {
                    const int depth = static_cast<int>(y - 160) / 4;
                    colour = Rgb(static_cast<int>((70 + depth * 8) * shadow),
                                 static_cast<int>((90 + depth * 4) * shadow),
                                 static_cast<int>((40 + check * 30) * shadow));
                } else {
                    colour = Rgb(static_cast<int>((70 + (y - 160) * 2) * shadow) & 0xFC,
                                 static_cast<int>((90 + (y - 160)) * shadow) & 0xFC,
                                 static_cast<int>((40 + check * 30) * shadow) & 0xFC);
                }
            } else {
                colour = Rgb(200, 220, 255);  // the flat sky of a cleared viewport
            }
            pixels[static_cast<std::size_t>(py) * width + px] = colour;
        }
    }
    return pixels;
}

// A smooth plasma drifting with t, with a grain of a few steps per channel.
std::vector<std::uint32_t> Plasma(int width, int height, int t) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    std::uint32_t seed = 0x9E3779B9u * static_cast<std::uint32_t>(t + 1);
    for (int py = 0; py < height; ++py) {
        const double y = py * 256.0 / height;
        for (int px = 0; px < width; ++px) {
            const double x = px * 256.0 / width;
            const double a = std::sin(x * 0.031 + t * 0.21) + std::sin(y * 0.043 - t * 0.13);
            const double b =
                std::sin((x + y) * 0.022 + t * 0.17) + std::cos(std::hypot(x - 128, y - 100) * 0.05);
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 29) - 4;
            pixels[static_cast<std::size_t>(py) * width + px] =
                Rgb(static_cast<int>(128 + 60 * a + 20 * b) + grain,
                    static_cast<int>(128 + 55 * b - 15 * a) + (grain >> 1),
                    static_cast<int>(120 + 40 * (a - b)) - grain);
        }
    }
    return pixels;
}

std::vector<std::uint32_t> Picture(Kind kind, int width, int height, int t) {
    return kind == Kind::Rich ? Plasma(width, height, t) : Ball(width, height, t, kind);
}

// --- running a program -------------------------------------------------------

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// Runs args[0] with the arguments, pinned to `cpu` when it is not negative,
// through run_measured (see there why): wall time from fork to exit, and the
// peak resident set.
Run RunProgram(const std::vector<std::string>& args, int cpu) {
    std::string command = std::string("'") + ZV_RUN_MEASURED + "' " + std::to_string(cpu);
    for (const std::string& a : args) {
        command += " '";
        for (char c : a) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "'";
    }
    Run run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    int status = -1;
    const bool read = std::fscanf(pipe, "%lf %ld %d", &run.seconds, &run.peakKiB, &status) == 3;
    run.ok = ::pclose(pipe) == 0 && read && status == 0;
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Series {
    std::vector<double> ours, giflib, ratio;
    long oursPeak = 0, giflibPeak = 0;

    void Add(const Run& o, const Run& g) {
        ours.push_back(o.seconds);
        giflib.push_back(g.seconds);
        ratio.push_back(o.seconds / g.seconds);
        oursPeak = std::max(oursPeak, o.peakKiB);
        giflibPeak = std::max(giflibPeak, g.peakKiB);
    }
};

struct SetResult {
    std::string name;
    std::size_t colours = 0;
    Series all, one;
    bool ok = true;
};

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(file);
    }
    return bytes;
}

struct Options {
    int rounds = 5;
    int frames = 40;
    int cpu = -1;
    std::string only;
    std::string write;  // --write: the frame sets go here, nothing is timed
};

SetResult RunSet(const Options& options, const char* kindName, Kind kind, int width, int height,
                 const std::filesystem::path& dir) {
    SetResult result;
    result.name = std::to_string(width) + "x" + std::to_string(height) + " " + kindName;
    std::filesystem::create_directories(dir);
    std::vector<std::string> files;
    for (int t = 0; t < options.frames; ++t) {
        const std::vector<std::uint32_t> pixels = Picture(kind, width, height, t);
        result.colours += std::unordered_set<std::uint32_t>(pixels.begin(), pixels.end()).size();
        char name[32];
        std::snprintf(name, sizeof name, "frame%03d.bmp", t);
        files.push_back((dir / name).string());
        if (!zv::SaveBmpFile(files.back(), pixels.data(), width, height)) {
            std::fprintf(stderr, "export_bench: cannot write %s\n", files.back().c_str());
            result.ok = false;
            return result;
        }
    }
    result.colours /= static_cast<std::size_t>(options.frames);
    if (!options.write.empty()) return result;

    const std::string oursGif = (dir / "ours.gif").string(), giflibGif = (dir / "giflib.gif").string();
    std::vector<std::string> ours = {ZV_ZVTOOL, "encode-gif", "-o", oursGif};
    std::vector<std::string> giflib = {ZV_GIFLIB_PIPELINE, giflibGif};
    ours.insert(ours.end(), files.begin(), files.end());
    giflib.insert(giflib.end(), files.begin(), files.end());

    // Once untimed: the files in the page cache, the programs' pages loaded,
    // and zvtool's output checked against the encoder on one thread.
    if (!RunProgram(ours, -1).ok || !RunProgram(giflib, -1).ok) {
        std::fprintf(stderr, "export_bench: %s: a program failed\n", result.name.c_str());
        result.ok = false;
        return result;
    }
    {
        zv::CGifEncoder encoder;
        encoder.SetThreadCount(1);
        for (const std::string& file : files) result.ok = encoder.AddFrame(file) && result.ok;
        zv::MemorySink sink;
        result.ok = encoder.Write(sink) && result.ok;
        if (!result.ok || sink.Bytes() != FileBytes(oursGif)) {
            std::fprintf(stderr, "export_bench: %s: zvtool's GIF differs from the encoder's on one thread\n",
                         result.name.c_str());
            result.ok = false;
        }
    }

    for (int round = 0; round < options.rounds; ++round) {
        // Alternate who goes first, so that neither always meets the same
        // moment of the machine's load.
        for (int pinned = 0; pinned < 2; ++pinned) {
            const int cpu = pinned ? options.cpu : -1;
            Run o, g;
            if ((round + pinned) % 2 == 0) {
                o = RunProgram(ours, cpu);
                g = RunProgram(giflib, cpu);
            } else {
                g = RunProgram(giflib, cpu);
                o = RunProgram(ours, cpu);
            }
            result.ok = result.ok && o.ok && g.ok;
            (pinned ? result.one : result.all).Add(o, g);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}

// --- the colour reduction written plainly ---------------------------------

zv::GifPalette PlainPalette(const zv::BmpFrame& frame) {
    struct Entry {
        std::uint8_t b, g, r;
        std::uint32_t count;
    };
    std::vector<Entry> table(4096);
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
    std::stable_sort(table.begin(), table.begin() + n,
                     [](const Entry& a, const Entry& b) { return a.count > b.count; });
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

bool RunReduction(int frames) {
    constexpr int kSide = 256;
    std::vector<zv::BmpFrame> stored;
    std::vector<std::vector<std::uint8_t>> prepared;
    for (int t = 0; t < frames; ++t) {
        const std::vector<std::uint32_t> pixels = Picture(Kind::Mid, kSide, kSide, t);
        stored.push_back(zv::MakeBmpFrame(pixels.data(), kSide, kSide));
        prepared.push_back(*zv::PrepareFrame(stored.back()));
    }
    volatile std::size_t keep = 0;  // keeps the work from being optimised away
    double fastTime = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        for (int f = 0; f < frames; ++f) {
            const zv::GifPalette palette = zv::BuildPalette(stored[f].pixels.data(), kSide, kSide);
            keep = keep + (*zv::MapToPalette(palette, prepared[f].data(), kSide, kSide))[kSide * kSide / 2];
        }
        fastTime = std::min(fastTime, Seconds(start));
    }
    // The plain version is slow: a quarter of the frames stand for all.
    const int plainFrames = std::max(1, frames / 4);
    bool same = true;
    const auto start = Clock::now();
    for (int f = 0; f < plainFrames; ++f) {
        const zv::GifPalette palette = PlainPalette(stored[f]);
        const std::vector<std::uint8_t> indices = PlainMap(palette, prepared[f]);
        same = same && palette == zv::BuildPalette(stored[f].pixels.data(), kSide, kSide) &&
               indices == *zv::MapToPalette(palette, prepared[f].data(), kSide, kSide);
    }
    const double plainTime = Seconds(start) * frames / plainFrames;
    std::printf("colour reduction alone, %d frames of 256x256 4k, in this process:\n", frames);
    std::printf("  BuildPalette + MapToPalette  %8.1f ms\n", fastTime * 1e3);
    std::printf("  plain linear searches        %8.1f ms (%d frames, scaled)\n", plainTime * 1e3,
                plainFrames);
    std::printf("  speed-up %.1fx (target: at least 20x); results %s\n", plainTime / fastTime,
                same ? "identical" : "DIFFER");
    return same;
}

int LastAllowedCpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(cpu, &set)) return cpu;
    return 0;
}

void PrintSeries(const char* label, const Series& s) {
    auto lowest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    auto highest = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf(
        "   %-9s ours %8.1f ms (best %8.1f)   giflib %8.1f ms (best %8.1f)   ratio %.2f [%.2f-%.2f]\n", label,
        Median(s.ours) * 1e3, lowest(s.ours) * 1e3, Median(s.giflib) * 1e3, lowest(s.giflib) * 1e3,
        Median(s.ratio), lowest(s.ratio), highest(s.ratio));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rounds" && hasValue) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--frames" && hasValue) {
            options.frames = std::clamp(std::atoi(argv[++i]), 1, zv::CGifEncoder::kMaxFrames);
        } else if (arg == "--cpu" && hasValue) {
            options.cpu = std::atoi(argv[++i]);
        } else if (arg == "--write" && hasValue) {
            options.write = argv[++i];
        } else if (arg == "--only" && hasValue) {
            options.only = argv[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: export_bench [--rounds N] [--frames N] [--cpu C] [--only NAME] [--write DIR]\n");
            return 2;
        }
    }
    if (options.cpu < 0) options.cpu = LastAllowedCpu();

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zv-export-bench-" + std::to_string(::getpid()));
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{128, 128}, {256, 256}, {640, 480}};
    const std::pair<const char*, Kind> kinds[] = {
        {"few", Kind::Few}, {"4k", Kind::Mid}, {"rich", Kind::Rich}};
    std::printf("%d frames a set, %d rounds, one-core runs on cpu %d; times are whole processes\n\n",
                options.frames, options.rounds, options.cpu);
    bool ok = true;
    std::vector<SetResult> results;
    for (const Size& size : sizes) {
        for (const auto& [kindName, kind] : kinds) {
            const std::string name =
                std::to_string(size.width) + "x" + std::to_string(size.height) + " " + kindName;
            if (!options.only.empty() && name.find(options.only) == std::string::npos) continue;
            if (!options.write.empty()) {
                std::string folder = name;
                std::replace(folder.begin(), folder.end(), ' ', '-');
                ok = RunSet(options, kindName, kind, size.width, size.height,
                            std::filesystem::path(options.write) / folder)
                         .ok &&
                     ok;
                continue;
            }
            SetResult r = RunSet(options, kindName, kind, size.width, size.height, dir / "set");
            ok = ok && r.ok;
            if (r.all.ours.empty()) continue;
            std::printf("%s, %zu colours a frame%s\n", r.name.c_str(), r.colours, r.ok ? "" : "  (FAILED)");
            PrintSeries("all cores", r.all);
            PrintSeries("one core", r.one);
            std::printf("   peak memory: ours %.1f MiB, giflib %.1f MiB (ours / giflib %.2f)\n\n",
                        r.all.oursPeak / 1024.0, r.all.giflibPeak / 1024.0,
                        static_cast<double>(std::max(r.all.oursPeak, r.one.oursPeak)) /
                            std::max(r.all.giflibPeak, r.one.giflibPeak));
            std::fflush(stdout);
            results.push_back(std::move(r));
        }
    }

    if (!results.empty()) {
        std::printf("%-16s %9s %22s %22s %18s\n", "set", "colours", "all cores: ratio", "one core: ratio",
                    "peak MiB ours/gl");
        for (const SetResult& r : results) {
            auto range = [](const Series& s) {
                char text[64];
                std::snprintf(text, sizeof text, "%.2f [%.2f-%.2f]", Median(s.ratio),
                              *std::min_element(s.ratio.begin(), s.ratio.end()),
                              *std::max_element(s.ratio.begin(), s.ratio.end()));
                return std::string(text);
            };
            char peaks[64];
            std::snprintf(peaks, sizeof peaks, "%.1f / %.1f",
                          std::max(r.all.oursPeak, r.one.oursPeak) / 1024.0,
                          std::max(r.all.giflibPeak, r.one.giflibPeak) / 1024.0);
            std::printf("%-16s %9zu %22s %22s %18s\n", r.name.c_str(), r.colours, range(r.all).c_str(),
                        range(r.one).c_str(), peaks);
        }
        std::printf("targets: all cores at most 0.50, one core at most 1.00, peak at most 2 x giflib's\n\n");
    }

    if (options.only.empty() && options.write.empty()) ok = RunReduction(options.frames) && ok;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
