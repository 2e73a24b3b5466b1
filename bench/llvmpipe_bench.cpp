// llvmpipe_bench: our rasterizer against Mesa's llvmpipe on the same models,
// side by side:
//
//   llvmpipe_bench [--rounds R] [--threads 1,2,4,8] [--only engine|epileptic] [--frames N]
//                  [--save FOLDER] [--pin]
//
// Scenarios (from Debian's assimp-testmodels; one that is not installed is
// skipped):
//   engine     2CylinderEngine (121 k triangles) at 1920x1080
//   epileptic  BCN_Epileptic (5 k triangles) at 640x480
// For each round and thread count it runs render_bench --mesh (ours) and
// gl_yardstick (llvmpipe, LP_NUM_THREADS = the thread count) one after the
// other, the order swapped every round, each as a process of its own. Both
// time the same frame (clear, draw the turning model, finished in memory)
// and print the median over about a second of frames. The table gives, per
// thread count, each renderer's median over the rounds with its lowest and
// highest, and the ratio llvmpipe's time / ours (each round's pair taken
// together) with its lowest and highest: above 1, ours is faster.
//
// llvmpipe's thread count is that of its rasterizer threads: the calling
// thread transforms, lights and sets up the triangles besides. With --pin
// each program is held to as many cores as it is given threads, so that
// llvmpipe at 1 thread, say, has one core like ours.
//
// With --save FOLDER, one frame of each renderer after the same turns (25
// frames, 2 threads) is first written as FOLDER/<scenario>/model_2thr.png
// (ours) and FOLDER/<scenario>/llvmpipe_2thr.png, and the share of pixels
// where they differ is printed: near 0, both drew the same picture.
//
// gl_yardstick is built only where EGL's and OpenGL's development files are
// found (scripts/setup installs them); without it this prints ours alone.
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#ifndef ZV_GL_YARDSTICK
#define ZV_GL_YARDSTICK ""
#endif

namespace {

struct Scenario {
    const char* name;
    const char* label;
    const char* path;
    const char* size;
};

constexpr Scenario kScenarios[] = {
    {"engine", "2CylinderEngine",
     "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", "1920x1080"},
    {"epileptic", "BCN_Epileptic", "/usr/share/assimp/models/X/BCN_Epileptic.X", "640x480"},
};

struct Run {
    bool ok = false;
    double ms = 0;
    long triangles = 0;
    std::string renderer;  // gl_yardstick's GL_RENDERER line
};

// --pin: each program held to as many cores as it has threads.
bool g_pin = false;

// Keeps the calling process on the first `cores` cores it may use.
void Pin(int cores) {
    cpu_set_t allowed, chosen;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    CPU_ZERO(&chosen);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    sched_setaffinity(0, sizeof chosen, &chosen);
}

// Runs a program with its standard output read back; its errors go to ours.
bool Capture(const std::vector<std::string>& args, int cores, std::string& out) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return false;
    }
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (g_pin) Pin(cores);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        std::fprintf(stderr, "llvmpipe_bench: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Both programs end with render_bench's line: "... T thr N tris X ms Y fps".
Run Measure(const std::vector<std::string>& args, int threads) {
    Run run;
    std::string out;
    if (!Capture(args, threads, out)) {
        std::fprintf(stderr, "llvmpipe_bench: %s failed\n", args[0].c_str());
        return run;
    }
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        if (line.rfind("gl_yardstick: GL_RENDERER ", 0) == 0)
            run.renderer = line.substr(26, line.find(", LP_NUM_THREADS") - 26);
        const std::size_t thr = line.rfind(" thr ");
        if (thr == std::string::npos) continue;
        double fps = 0;
        if (std::sscanf(line.c_str() + thr, " thr %ld tris %lf ms %lf fps", &run.triangles, &run.ms, &fps) ==
                3 &&
            run.ms > 0 && fps > 0) {
            // Milliseconds come with two decimals, frames per second with one:
            // below 10 ms the latter is the finer figure.
            if (run.ms < 10) run.ms = 1000.0 / fps;
            run.ok = true;
        }
    }
    if (!run.ok) std::fprintf(stderr, "llvmpipe_bench: no time in the output of %s\n", args[0].c_str());
    return run;
}

struct Spread {
    double median, lo, hi;
};

Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    return {median, v.front(), v.back()};
}

std::vector<std::string> OursArgs(const Scenario& s, int threads, int frames) {
    std::vector<std::string> args{ZV_RENDER_BENCH,        "--mesh", s.path, "--size", s.size, "--threads",
                                  std::to_string(threads)};
    if (frames > 0) args.insert(args.end(), {"--frames", std::to_string(frames)});
    return args;
}

std::vector<std::string> TheirsArgs(const Scenario& s, int threads, int frames) {
    std::vector<std::string> args = OursArgs(s, threads, frames);
    args[0] = ZV_GL_YARDSTICK;
    return args;
}

// The share of pixels whose colours differ by more than 8 levels in a channel.
bool Differ(const std::string& a, const std::string& b, double& share) {
    int wa = 0, ha = 0, wb = 0, hb = 0, n = 0;
    stbi_uc* pa = stbi_load(a.c_str(), &wa, &ha, &n, 3);
    stbi_uc* pb = stbi_load(b.c_str(), &wb, &hb, &n, 3);
    const bool ok = pa && pb && wa == wb && ha == hb;
    if (ok) {
        long differing = 0;
        const long pixels = static_cast<long>(wa) * ha;
        for (long i = 0; i < pixels; ++i)
            for (int c = 0; c < 3; ++c)
                if (std::abs(pa[i * 3 + c] - pb[i * 3 + c]) > 8) {
                    ++differing;
                    break;
                }
        share = static_cast<double>(differing) / static_cast<double>(pixels);
    }
    stbi_image_free(pa);
    stbi_image_free(pb);
    return ok;
}

void SaveFrames(const Scenario& s, const std::string& folder) {
    const std::string dir = folder + "/" + s.name;
    for (const std::string& made : {folder, dir})
        if (mkdir(made.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "llvmpipe_bench: cannot make %s: %s\n", made.c_str(), std::strerror(errno));
            return;
        }
    std::vector<std::string> ours = OursArgs(s, 2, 20), theirs = TheirsArgs(s, 2, 20);
    ours.insert(ours.end(), {"--save", dir});
    theirs.insert(theirs.end(), {"--save", dir});
    if (!Measure(ours, 2).ok || !Measure(theirs, 2).ok) return;
    double share = 0;
    if (Differ(dir + "/model_2thr.png", dir + "/llvmpipe_2thr.png", share))
        std::printf("frames in %s: %.3f %% of the pixels differ by more than 8 levels\n", dir.c_str(),
                    100.0 * share);
}

void Bench(const Scenario& s, int rounds, const std::vector<int>& threads, int frames, bool yardstick) {
    const std::size_t n = threads.size();
    std::vector<std::vector<double>> ours(n), theirs(n), ratio(n);
    long oursTriangles = 0, theirTriangles = 0;
    std::string renderer;
    for (int r = 0; r < rounds; ++r)
        for (std::size_t t = 0; t < n; ++t) {
            Run a, b;
            if (!yardstick) {
                a = Measure(OursArgs(s, threads[t], frames), threads[t]);
            } else if (r % 2 == 0) {
                a = Measure(OursArgs(s, threads[t], frames), threads[t]);
                b = Measure(TheirsArgs(s, threads[t], frames), threads[t]);
            } else {
                b = Measure(TheirsArgs(s, threads[t], frames), threads[t]);
                a = Measure(OursArgs(s, threads[t], frames), threads[t]);
            }
            if (a.ok) {
                ours[t].push_back(a.ms);
                oursTriangles = a.triangles;
            }
            if (b.ok) {
                theirs[t].push_back(b.ms);
                theirTriangles = b.triangles;
                renderer = b.renderer;
            }
            if (a.ok && b.ok) ratio[t].push_back(b.ms / a.ms);
        }
    char theirCount[48] = "";
    if (theirTriangles > 0) std::snprintf(theirCount, sizeof theirCount, " (llvmpipe: %ld)", theirTriangles);
    std::printf("\n%s %s, %ld triangles%s, %d rounds%s%s\n", s.label, s.size, oursTriangles, theirCount,
                rounds, renderer.empty() ? "" : ", ", renderer.c_str());
    std::printf("%4s  %-26s  %-26s  %s\n", "thr", "ours ms (lo - hi)", "llvmpipe ms (lo - hi)",
                "llvmpipe / ours (lo - hi)");
    std::vector<double> oursMedian(n, 0);
    for (std::size_t t = 0; t < n; ++t) {
        char a[64] = "-", b[64] = "-", c[64] = "-";
        if (!ours[t].empty()) {
            const Spread sp = SpreadOf(ours[t]);
            oursMedian[t] = sp.median;
            std::snprintf(a, sizeof a, "%.3f (%.3f - %.3f)", sp.median, sp.lo, sp.hi);
        }
        if (!theirs[t].empty()) {
            const Spread sp = SpreadOf(theirs[t]);
            std::snprintf(b, sizeof b, "%.3f (%.3f - %.3f)", sp.median, sp.lo, sp.hi);
        }
        if (!ratio[t].empty()) {
            const Spread sp = SpreadOf(ratio[t]);
            std::snprintf(c, sizeof c, "%.2f (%.2f - %.2f)", sp.median, sp.lo, sp.hi);
        }
        std::printf("%4d  %-26s  %-26s  %s\n", threads[t], a, b, c);
    }
    // More threads should never make ours slower.
    if (n < 2) return;
    std::printf("ours, time with more threads / with fewer:");
    bool never = true;
    for (std::size_t t = 1; t < n; ++t) {
        if (oursMedian[t] <= 0 || oursMedian[t - 1] <= 0) continue;
        const double q = oursMedian[t] / oursMedian[t - 1];
        never = never && q <= 1.0;
        std::printf(" %d->%d %.2f", threads[t - 1], threads[t], q);
    }
    std::printf("%s\n", never ? " (never slower)" : " (slower somewhere)");
    std::fflush(stdout);
}

bool ParseThreads(const char* text, std::vector<int>& out) {
    out.clear();
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p || v < 1 || v > 64) return false;
        out.push_back(static_cast<int>(v));
        if (*end == ',')
            ++end;
        else if (*end)
            return false;
        p = end;
    }
    return !out.empty();
}

bool ParseInt(const char* text, int lo, int hi, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || end == text || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: llvmpipe_bench [--rounds R] [--threads 1,2,4,8] [--only engine|epileptic] [--frames N]\n"
        "                      [--save FOLDER]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5, frames = 0;
    std::vector<int> threads{1, 2, 4, 8};
    std::string only, save;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rounds" && hasValue) {
            if (!ParseInt(argv[++i], 1, 1000, rounds)) return Usage();
        } else if (arg == "--threads" && hasValue) {
            if (!ParseThreads(argv[++i], threads)) return Usage();
        } else if (arg == "--frames" && hasValue) {
            if (!ParseInt(argv[++i], 1, 1000000, frames)) return Usage();
        } else if (arg == "--only" && hasValue) {
            only = argv[++i];
            if (only != "engine" && only != "epileptic") return Usage();
        } else if (arg == "--save" && hasValue) {
            save = argv[++i];
        } else if (arg == "--pin") {
            g_pin = true;
        } else {
            return Usage();
        }
    }
    const bool yardstick = *ZV_GL_YARDSTICK != '\0';
    if (!yardstick)
        std::printf(
            "llvmpipe_bench: gl_yardstick was not built (no EGL or OpenGL development files): ours alone\n");
    for (const Scenario& s : kScenarios) {
        if (!only.empty() && only != s.name) continue;
        if (access(s.path, R_OK) != 0) {
            std::printf("llvmpipe_bench: %s skipped, %s not installed (assimp-testmodels)\n", s.label,
                        s.path);
            continue;
        }
        if (yardstick && !save.empty()) SaveFrames(s, save);
        Bench(s, rounds, threads, frames, yardstick);
    }
    return 0;
}
