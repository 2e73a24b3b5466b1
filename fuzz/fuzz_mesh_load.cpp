// libFuzzer target: MeshBuilder::Load through a temporary file. The first input
// byte picks the file name's extension (and so the importer); the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/mesh_builder.h"
#include "engine/texture.h"

namespace {

const char* const kExtensions[] = {".x", ".obj", ".ply", ".stl", ".3ds", ".gltf", ".glb", ".dae"};

std::string TempPath(const char* ext) {
    static const std::string base = "/tmp/zv_fuzz_mesh_" + std::to_string(::getpid());
    return base + ext;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string path = TempPath(kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)]);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    } else {
        return 0;
    }
    rm::MeshBuilder mesh;
    std::string error;
    auto textures = [](const std::string&) {
        return std::make_shared<rm::Texture>(1, 1, std::vector<std::uint32_t>{0});
    };
    if (mesh.Load(path, textures, &error)) {
        // Every face must index real vertices.
        for (const auto& face : mesh.Faces())
            for (std::uint32_t k = 0; k < face.indexCount; ++k)
                if (mesh.Indices().at(face.firstIndex + k) >= mesh.GetVertexCount()) __builtin_trap();
    }
    std::remove(path.c_str());
    return 0;
}
