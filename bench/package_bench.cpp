// Packs and unpacks about 20 MB of mixed scene files (".x" text meshes and
// 24-bit BMP textures, made here) and times both beside gzip -6 and gzip -d
// run on the same payload bytes. Prints the best of several runs.
//
// usage: package_bench [runs]   (default 5)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "scene/compress_stream.h"
#include "scene/package.h"

namespace fs = std::filesystem;

namespace {

// A sphere-like mesh as ".x" text: vertices, faces and normals with varied numbers.
std::string MeshText(int rings, int segments, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-0.01f, 0.01f);
    std::string s = "xof 0302txt 0032\n\nMesh sphere {\n";
    // Each ring has exactly `segments` vertices with no repeated seam vertex. Both poles are full
    // rings too, so 120 rings of 120 segments give 121 * 120 = 14520 vertices.
    const int n = (rings + 1) * segments;
    char line[160];
    std::snprintf(line, sizeof line, " %d;\n", n);
    s += line;
    std::vector<float> normals;
    for (int r = 0; r <= rings; ++r) {
        const float phi = 3.14159265f * r / rings;
        for (int g = 0; g < segments; ++g) {
            const float th = 6.2831853f * g / segments;
            const float x = std::sin(phi) * std::cos(th), y = std::cos(phi), z = std::sin(phi) * std::sin(th);
            // The format already ends each vertex with ";", so the last one closes the list as
            // ";;" and the others go on with ";,". The face and normal lists below end the same
            // way.
            std::snprintf(line, sizeof line, " %f;%f;%f;%s\n", 10 * x + jitter(rng), 10 * y + jitter(rng),
                          10 * z + jitter(rng), r == rings && g == segments - 1 ? ";" : ",");
            s += line;
            // Kept without the jitter or the factor 10, in vertex order, so normal i below belongs
            // to vertex i.
            normals.insert(normals.end(), {x, y, z});
        }
    }
    const int faces = rings * segments;
    std::snprintf(line, sizeof line, " %d;\n", faces);
    s += line;
    for (int r = 0; r < rings; ++r)
        for (int g = 0; g < segments; ++g) {
            // The modulo joins the last segment to the first. With 120 segments, r = 0 and g = 119
            // give a = 119 and b = 0, hence the quad 119,0,120,239.
            const int a = r * segments + g, b = r * segments + (g + 1) % segments;
            std::snprintf(line, sizeof line, " 4;%d,%d,%d,%d;%s\n", a, b, b + segments, a + segments,
                          r == rings - 1 && g == segments - 1 ? ";" : ",");
            s += line;
        }
    s += " MeshNormals {\n";
    std::snprintf(line, sizeof line, "  %d;\n", n);
    s += line;
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "  %f;%f;%f;%s\n", normals[3 * i], normals[3 * i + 1],
                      normals[3 * i + 2], i == n - 1 ? ";" : ",");
        s += line;
    }
    s += " }\n}\n";
    return s;
}

// Appends the low `bytes` bytes of v, lowest first, so 54 in 4 bytes becomes 36 00 00 00 in hex.
// `bytes` must not exceed 4, as a shift by 32 or more is undefined for this type.
void PutLe(std::string& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += static_cast<char>(v >> (8 * i));
}

// A 24-bit BMP: smooth gradients and rings with a little noise, like a photo texture.
std::string BmpTexture(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    // BMP rows are padded to a multiple of 4 bytes: w = 5 needs 15 and gets 16, while w = 512
    // needs 1536 and stays there.
    const int stride = (w * 3 + 3) & ~3;
    std::string b = "BM";
    PutLe(b, 54 + stride * h, 4);
    PutLe(b, 0, 4);
    PutLe(b, 54, 4);
    PutLe(b, 40, 4);
    PutLe(b, w, 4);
    // A positive height means rows are stored bottom up, so y = 0 below is the bottom row of the
    // picture.
    PutLe(b, h, 4);
    PutLe(b, 1, 2);
    PutLe(b, 24, 2);
    PutLe(b, 0, 4);
    PutLe(b, stride * h, 4);
    PutLe(b, 2835, 4);
    PutLe(b, 2835, 4);
    PutLe(b, 0, 4);
    PutLe(b, 0, 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float d = std::sqrt(float((x - w / 2) * (x - w / 2) + (y - h / 3) * (y - h / 3)));
            const int noise = static_cast<int>(rng() % 8);
            // Blue comes first in a BMP pixel. The mask lets the sum wrap near the right edge: x =
            // 511 of 512 gives 254, and noise 7 makes that 261, stored as 5.
            b += static_cast<char>((x * 255 / w + noise) & 0xFF);
            // Stays within 28 to 235, so green never wraps. The seed varies the ring spacing
            // through a divisor of 4 to 8.
            b += static_cast<char>(static_cast<int>(128 + 100 * std::sin(d / (4.0f + seed % 5))) + noise);
            b += static_cast<char>((y * 255 / h + noise) & 0xFF);
        }
        b.append(static_cast<std::size_t>(stride - w * 3), '\0');
    }
    return b;
}

// Returns the shortest of the runs, which is the one least disturbed by other load. `runs` must be
// at least 1, or the starting value 1e9 comes back.
double Seconds(const std::function<void()>& f, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Ends the whole process on failure, so a failed step can't contribute a time to the printed
// results.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "package_bench: %s failed\n", what);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Text that isn't a number reads as 0 and is raised to 1, which keeps Seconds from returning
    // its starting value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path dir =
        fs::temp_directory_path() / ("zv_package_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "out");

    std::vector<zv::PackEntry> entries;
    std::uint64_t total = 0;
    auto add = [&](const std::string& name, const std::string& data) {
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before packing starts.
        std::ofstream(dir / "src" / name, std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
        zv::PackEntry e;
        e.SetName(name);
        entries.push_back(e);
        total += data.size();
    };
    add("scene.zvw", std::string(4096, '\x01'));
    for (int i = 0; i < 8; ++i) add("mesh" + std::to_string(i) + ".x", MeshText(120 + 10 * i, 120, 100 + i));
    // Heights fall from 512 to 368 in steps of 16, so the textures differ in size as well as in
    // content.
    for (int i = 0; i < 10; ++i)
        add("tex" + std::to_string(i) + ".bmp", BmpTexture(512, 512 - 16 * i, 200 + i));

    zv::PackageOptions options;
    options.m_message = [](const std::string& t) { std::fprintf(stderr, "package_bench: %s\n", t.c_str()); };
    // Entries carry just a name; this turns it into the path under src. It holds `dir` by
    // reference, so `dir` must outlive the options.
    options.m_locate = [&](const std::string& name) { return (dir / "src" / name).string(); };
    const std::string pkg = (dir / "scene.zvp").string();
    // Each run writes the same package path, and the last one written is what the unpack and
    // Decompress steps below read. PackFiles and UnpackFiles report success as 1, whereas the
    // stream calls report it as 0.
    const double pack = Seconds([&] { Check(zv::PackFiles(pkg, entries, options) == 1, "PackFiles"); }, runs);
    const double unpack = Seconds(
        [&] { Check(zv::UnpackFiles(pkg, (dir / "out").string(), options) == 1, "UnpackFiles"); }, runs);

    // The same payload bytes for gzip, and the bare stream for reference.
    const std::string payload = (dir / "payload.bin").string();
    zv::CCompressStream stream;
    // Untimed: it recovers the uncompressed bytes inside the package, so gzip and the bare stream
    // get the same input as the package's own compression.
    Check(stream.Decompress(pkg, payload) == 0, "Decompress");
    const double compressOnly =
        Seconds([&] { Check(stream.Compress(payload, (dir / "p.z").string()) == 0, "Compress"); }, runs);
    // Reads the p.z left by the Compress runs above, so the two measurements must stay in this
    // order.
    const double decompressOnly = Seconds(
        [&] {
            Check(stream.Decompress((dir / "p.z").string(), (dir / "p.out").string()) == 0, "Decompress");
        },
        runs);
    // Opens a single quote that each command closes after the file name, which keeps a temporary
    // path with spaces in one piece.
    const std::string q = "'" + dir.string() + "/";
    // With -c gzip writes to standard output and leaves payload.bin in place, so the command can
    // be repeated. The time includes starting the shell and gzip.
    const std::string gz = "gzip -6 -c " + q + "payload.bin' > " + q + "payload.gz'";
    const std::string gunzip = "gzip -d -c " + q + "payload.gz' > " + q + "payload.gunzip'";
    const double gzipTime = Seconds([&] { Check(std::system(gz.c_str()) == 0, "gzip -6"); }, runs);
    const double gunzipTime = Seconds([&] { Check(std::system(gunzip.c_str()) == 0, "gzip -d"); }, runs);

    const auto payloadSize = fs::file_size(payload), pkgSize = fs::file_size(pkg);
    // The data figure sums the source files alone, while the percentage compares the package with
    // the payload.
    std::printf(
        "files: %zu, data %.1f MB, payload %llu bytes, package %llu bytes (%.1f%%), gzip %llu bytes\n",
        entries.size(), total / 1e6, static_cast<unsigned long long>(payloadSize),
        static_cast<unsigned long long>(pkgSize), 100.0 * pkgSize / payloadSize,
        static_cast<unsigned long long>(fs::file_size(dir / "payload.gz")));
    std::printf("best of %d runs:\n", runs);
    // A ratio is our time over gzip's, so below 1 means faster than gzip: 20 ms against 40 ms
    // prints 0.50.
    std::printf("  pack    (PackFiles)        %7.1f ms   gzip -6 %7.1f ms   ratio %.2f\n", pack * 1e3,
                gzipTime * 1e3, pack / gzipTime);
    std::printf("  unpack  (UnpackFiles)      %7.1f ms   gzip -d %7.1f ms   ratio %.2f\n", unpack * 1e3,
                gunzipTime * 1e3, unpack / gunzipTime);
    std::printf("  stream  Compress %7.1f ms, Decompress %7.1f ms (file to file, no package layout)\n",
                compressOnly * 1e3, decompressOnly * 1e3);

    std::error_code ec;
    // The error_code overload reports a failed removal through `ec` instead of throwing, so
    // cleanup can't change the exit status.
    fs::remove_all(dir, ec);
    return 0;
}
