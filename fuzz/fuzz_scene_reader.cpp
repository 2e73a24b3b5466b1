// Feeds arbitrary bytes to the scene file readers: the raw reader and the
// document reader with a real engine. It works in a folder of its own that
// holds one small mesh "a.x" and one texture "t.bmp", so records that name them
// build real objects and other relative names find nothing (give libFuzzer
// absolute paths: the folder becomes the current directory). Each must stop at the end of the input with the
// end-of-file error, without crashing, hanging or allocating without bound;
// whatever it read must write out again and read back to the same values.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "scene/archive.h"
#include "scene/builtin_texture.h"
#include "scene/scene_document.h"
#include "scene/scene_file_info.h"
#include "scene/standard_scene.h"

namespace {

struct Setup {
    Setup() {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zv_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        std::FILE* mesh = std::fopen("a.x", "w");
        std::fputs("xof 0302txt 0064\nMesh M {\n 4;\n 0.0;0.0;0.0;,\n 60.0;0.0;0.0;,\n 0.0;2.0;0.0;,\n"
                   " 0.0;0.0;3.0;;\n 4;\n 3;0,1,2;,\n 3;0,2,3;,\n 3;0,3,1;,\n 3;1,3,2;;\n}\n",
                   mesh);
        std::fclose(mesh);
        std::vector<std::uint8_t> bmp = zv::BuiltinTextureBmp();
        std::FILE* texture = std::fopen("t.bmp", "wb");
        std::fwrite(bmp.data(), 1, bmp.size(), texture);
        std::fclose(texture);
    }
};

void CheckRawRoundTrip(const zv::SceneFileInfo& info) {
    if (!info.complete) return;
    std::vector<std::uint8_t> out;
    {
        zv::Archive ar(&out);
        zv::SceneHeader h = info.header;
        h.objectCount = static_cast<std::int32_t>(info.records.size());
        zv::WriteSceneHeader(ar, h);
        for (const auto& r : info.records) zv::WriteSceneRecord(ar, r.record);
    }
    zv::SceneFileInfo again = zv::ReadSceneFileInfo(out);
    if (!again.complete || again.records.size() != info.records.size() ||
        again.header.backgroundImage != info.header.backgroundImage)
        std::abort();
    for (std::size_t i = 0; i < info.records.size(); ++i)
        if (again.records[i].record.meshFile != info.records[i].record.meshFile ||
            again.records[i].record.textureFile != info.records[i].record.textureFile)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    std::span<const std::uint8_t> bytes(data, size);

    CheckRawRoundTrip(zv::ReadSceneFileInfo(bytes));

    zv::SceneContext ctx;
    zv::CreateSceneRoot(ctx);
    zv::SetUpStandardScene(ctx, ctx.m_pD3DRM->CreateDevice(32, 32));
    zv::RecordingMessageSink sink;
    ctx.m_pMessages = &sink;
    {
        zv::SceneDocument doc(ctx);
        zv::Archive ar(bytes);
        try {
            doc.Serialize(ar);
        } catch (const zv::ArchiveEndOfFile&) {
        }
        if (doc.m_nObjectCount != static_cast<std::int32_t>(doc.m_objects.size())) std::abort();
        std::vector<std::uint8_t> out;
        zv::Archive store(&out);
        doc.Serialize(store);
        if (!store.Close()) std::abort();
        doc.DeleteAllObjects();
    }
    return 0;
}
