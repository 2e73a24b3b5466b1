// Triangle set-up on its own: the integer framing and the rest of the set-up
// of many small Gouraud triangles, as a finely cut model hands them over at
// 1920x1080, written into records the way a batch keeps them.
//
//   setup_bench [--triangles N] [--rounds R] [--size PIXELS]
//
// Prints the median time of R rounds (each sets up all N) of framing per
// triangle, and of the rest of the set-up per triangle kept.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/raster/draw.h"
#include "engine/raster/rasterizer.h"

namespace {

struct Triangle {
    rm::RasterVertex v[3];
};

std::vector<Triangle> MakeTriangles(std::size_t n, float size) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> px(0.0f, 1920.0f), py(0.0f, 1080.0f), side(-size, size), unit(0, 1);
    std::vector<Triangle> out(n);
    for (Triangle& t : out) {
        const float cx = px(rng), cy = py(rng);
        for (rm::RasterVertex& v : t.v) {
            v.x = cx + side(rng);
            v.y = cy + side(rng);
            v.z = unit(rng);
            v.r = unit(rng);
            v.g = unit(rng);
            v.b = unit(rng);
        }
        // One winding, as the cull in front of set-up leaves them.
        const float area =
            (t.v[1].x - t.v[0].x) * (t.v[2].y - t.v[0].y) - (t.v[2].x - t.v[0].x) * (t.v[1].y - t.v[0].y);
        if (area < 0) std::swap(t.v[1], t.v[2]);
    }
    return out;
}

template <class F>
double MedianNs(int rounds, std::size_t n, F&& f) {
    std::vector<double> t;
    for (int r = 0; r < rounds; ++r) {
        const auto a = std::chrono::steady_clock::now();
        f();
        const auto b = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double, std::nano>(b - a).count() / static_cast<double>(n));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 120000;
    int rounds = 41;
    float size = 4.0f;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--triangles")
            count = static_cast<std::size_t>(std::atol(argv[i + 1]));
        else if (arg == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--size")
            size = static_cast<float>(std::atof(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: setup_bench [--triangles N] [--rounds R] [--size PIXELS]\n");
            return 2;
        }
    }
    const std::vector<Triangle> tris = MakeTriangles(count, size);
    const rm::RasterRect scissor{0, 0, 1920, 1080};
    rm::RasterState state;
    state.flags = rm::kRasterGouraud;
    std::vector<rm::TriangleSetup> setups(count);
    std::vector<rm::ColorPlane> colors(count);
    std::size_t kept = 0;
    // Framing alone, and framing with the rest of the set-up: frames on the
    // stack, records and colour planes stored one after the other.
    auto run = [&](bool finish) {
        std::size_t at = 0;
        for (const Triangle& t : tris) {
            const std::int64_t x[3] = {rm::SnapToSubPixel(t.v[0].x), rm::SnapToSubPixel(t.v[1].x),
                                       rm::SnapToSubPixel(t.v[2].x)};
            const std::int64_t y[3] = {rm::SnapToSubPixel(t.v[0].y), rm::SnapToSubPixel(t.v[1].y),
                                       rm::SnapToSubPixel(t.v[2].y)};
            rm::TriangleFrame frame;
            if (!rm::FrameTriangle(x, y, scissor, frame)) continue;
            if (finish) {
                rm::TriangleShading shading;
                rm::TriangleSetup setup;
                rm::FinishTriangle(frame, t.v[0], t.v[1], t.v[2], state, setup, &shading);
                setup.shading = static_cast<std::uint32_t>(at);
                colors[at] = shading.color;
                setups[at] = setup;
            } else {
                setups[at].minX = frame.minX;  // keeps the framing from being optimised away
            }
            ++at;
        }
        kept = at;
    };
    const double frameNs = MedianNs(rounds, count, [&] { run(false); });
    const double bothNs = MedianNs(rounds, count, [&] { run(true); });
    const double finishNs =
        (bothNs - frameNs) * static_cast<double>(count) / static_cast<double>(std::max<std::size_t>(kept, 1));
    std::printf("setup_bench: %zu triangles of up to %.1f px a side, %zu kept\n", count,
                static_cast<double>(size), kept);
    std::printf("frame   %8.2f ns per triangle\n", frameNs);
    std::printf("both    %8.2f ns per triangle\n", bothNs);
    std::printf("finish  %8.2f ns per triangle kept, record %zu bytes\n", finishNs,
                sizeof(rm::TriangleSetup));
    return 0;
}
