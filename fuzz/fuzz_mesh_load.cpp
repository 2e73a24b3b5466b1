// libFuzzer target: MeshBuilder::Load through a temporary file. The first input
// byte picks the file name's extension (and so the importer); the rest is the
// file. A first byte of 0x80 or more makes the rest the content of a compressed
// DirectX file instead: the target compresses it ("tzip" when the byte is even,
// "bzip" when odd, in blocks of 256 << ((byte >> 1) & 7) bytes, at most 32 KiB,
// each against the block before), so that mutations reach the parser behind
// the decompression rather than only breaking the deflate data.
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/mesh_builder.h"
#include "engine/texture.h"

namespace {

const char* const kExtensions[] = {".x", ".obj", ".ply", ".stl", ".3ds", ".gltf", ".glb", ".dae"};

std::string TempPath(const char* ext) {
    static const std::string base = "/tmp/zv_fuzz_mesh_" + std::to_string(::getpid());
    return base + ext;
}

void PutLe(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

std::string CompressedDirectX(std::uint8_t mode, const std::uint8_t* body, std::size_t size) {
    std::string out = std::string("xof 0303") + ((mode & 1) ? "bzip" : "tzip") + "0032";
    PutLe(out, static_cast<std::uint32_t>(16 + size), 4);
    const std::size_t block = std::min<std::size_t>(std::size_t{256} << ((mode >> 1) & 7), 32768);
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(block)) + 64);
    for (std::size_t at = 0; at < size; at += block) {
        const std::size_t n = std::min(block, size - at);
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        if (at > 0) deflateSetDictionary(&z, body + at - block, static_cast<uInt>(block));
        z.next_in = const_cast<Bytef*>(body + at);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool compress = data[0] >= 0x80;
    const std::string path =
        TempPath(compress ? ".x" : kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)]);
    const std::string file = compress ? CompressedDirectX(data[0], data + 1, size - 1)
                                      : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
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
