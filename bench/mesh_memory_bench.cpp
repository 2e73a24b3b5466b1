// Memory of mesh loading, two figures:
//
//   peak   the peak memory of loading compressed DirectX grids of 64 Ki to 4 Mi
//          triangles, each in a child process of its own (its peak resident
//          size less the child's before the load), as bytes per face corner:
//          what the loader's pre-import estimate (kImportBytesPerCorner in
//          engine/mesh_load.cpp) must cover.
//   leaks  how much 10,000 failed loads of each kind of damaged file grow this
//          process (resident size after less before, after 200 loads to warm
//          up), for the editor and screensaver that load many files in one run.
//
// Usage: mesh_memory_bench [peak|leaks] [--loads N]. Writes its files to a
// temporary folder and removes it. The leaks run also loads the damaged files
// fuzzing found assimp to leak on (tests/fixtures/mesh/leaks/).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/mesh_builder.h"
#include "tests/support/directx_grid.h"

namespace {

namespace fs = std::filesystem;

long ResidentKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

void PutLe(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

// A "tzip" DirectX file of the text, in 32 KiB blocks each against the one before.
std::string Compress(const std::string& text) {
    const std::string body = "\n" + text;
    std::string out = "xof 0303tzip0032";
    PutLe(out, static_cast<std::uint32_t>(16 + body.size()), 4);
    const std::size_t block = 32768;
    std::vector<unsigned char> packed(compressBound(block) + 64);
    for (std::size_t at = 0; at < body.size(); at += block) {
        const std::size_t n = std::min(block, body.size() - at);
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        if (at > 0) deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(body.data() + at - block), block);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
        z.avail_in = static_cast<uInt>(n);
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, Z_FINISH);
        const std::size_t got = packed.size() - z.avail_out;
        deflateEnd(&z);
        PutLe(out, static_cast<std::uint32_t>(n), 2);
        PutLe(out, static_cast<std::uint32_t>(got + 2), 2);
        out += "CK";
        out.append(reinterpret_cast<const char*>(packed.data()), got);
    }
    return out;
}

// The body of a grid of side x side quads (Compress writes the header).
std::string Grid(int side) {
    return zv::test::DirectXGrid(side).substr(17);
}

void Spill(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

int Peak(const fs::path& dir) {
    std::printf("%10s %10s %12s %12s %10s\n", "faces", "file KB", "peak MB", "kept MB", "B/corner");
    for (int side : {181, 362, 724, 1448}) {
        const fs::path file = dir / ("grid" + std::to_string(side) + ".x");
        Spill(file, Compress(Grid(side)));
        int pipeFd[2];
        if (::pipe(pipeFd) != 0) return 1;
        const pid_t child = ::fork();
        if (child == 0) {
            const long before = ResidentKb("VmRSS:");
            rm::MeshBuilder mesh;
            std::string error;
            const bool ok = mesh.Load(file.string(), {}, &error);
            const long peak = ResidentKb("VmHWM:"), kept = ResidentKb("VmRSS:");
            long out[4] = {before, peak, kept, ok ? static_cast<long>(mesh.GetFaceCount()) : -1};
            if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
            if (::write(pipeFd[1], out, sizeof out) != static_cast<ssize_t>(sizeof out)) _exit(1);
            _exit(0);
        }
        long in[4] = {};
        const bool got = ::read(pipeFd[0], in, sizeof in) == static_cast<ssize_t>(sizeof in);
        ::waitpid(child, nullptr, 0);
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        if (!got || in[3] < 0) return 1;
        const double corners = 3.0 * static_cast<double>(in[3]);
        std::printf("%10ld %10ld %12.1f %12.1f %10.0f\n", in[3],
                    static_cast<long>(fs::file_size(file) / 1024),
                    static_cast<double>(in[1] - in[0]) / 1024.0, static_cast<double>(in[2] - in[0]) / 1024.0,
                    static_cast<double>(in[1] - in[0]) * 1024.0 / corners);
    }
    return 0;
}

struct Damaged {
    const char* kind;
    const char* name;
    std::string bytes;
};

int Leaks(const fs::path& dir, int loads) {
    const std::vector<Damaged> files = {
        {"PLY", "cut.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n"},
        {"3DS", "bad.3ds",
         std::string("\x4d\x4d\x40\x00\x00\x00\x3d\x3d\x30\x00\x00\x00\x00\x40\x20\x00\x00\x00"
                     "box\0\x00\x41\x14\x00\x00\x00\x10\x41\x0e\x00\x00\x00\xff\xff",
                     36)},
        {"OBJ", "bad.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3 4 5\nusemtl\nf\n"},
        {"glTF", "bad.gltf",
         "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": "
         "7}}]}],"
         " \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}]}"},
        {"X", "bad.x",
         "xof 0302txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; "
         "3;0,0,0;; } }\n"},
    };
    std::vector<fs::path> paths;
    for (const Damaged& d : files) {
        paths.push_back(dir / d.name);
        Spill(paths.back(), d.bytes);
    }
    const fs::path found = fs::path(ZV_SOURCE_DIR) / "tests/fixtures/mesh/leaks";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(found, ec)) paths.push_back(entry.path());
    std::printf("%-24s %8s %12s %14s\n", "file", "loads", "growth KB", "bytes per load");
    for (const fs::path& file : paths) {
        auto run = [&](int n) {
            for (int i = 0; i < n; ++i) {
                rm::MeshBuilder mesh;
                mesh.Load(file.string());
            }
        };
        rm::MeshBuilder probe;
        std::string error;
        const bool loaded = probe.Load(file.string(), {}, &error);
        run(200);
        const long before = ResidentKb("VmRSS:");
        run(loads);
        const long growth = ResidentKb("VmRSS:") - before;
        std::printf("%-24s %8d %12ld %14.0f   (%s)\n", file.filename().c_str(), loads, growth,
                    static_cast<double>(growth) * 1024.0 / loads, loaded ? "loaded" : error.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "leaks";
    int loads = 10000;
    for (int i = 2; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--loads")) loads = std::atoi(argv[i + 1]);
    const fs::path dir = fs::temp_directory_path() / ("zv_mesh_memory_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const int status = mode == "peak" ? Peak(dir) : mode == "leaks" ? Leaks(dir, loads) : 2;
    fs::remove_all(dir);
    if (status == 2) std::fprintf(stderr, "usage: mesh_memory_bench [peak|leaks] [--loads N]\n");
    return status;
}
