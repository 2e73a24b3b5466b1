// Feeds arbitrary bytes to the scene file readers: the raw reader and the
// document reader with a real engine. It works in a folder of its own that
// holds one small mesh "a.x" and one texture "t.bmp", so records that name them
// build real objects and other relative names find nothing (give libFuzzer
// absolute paths: the folder becomes the current directory). Each must stop at the end of the input with the
// end-of-file error, without crashing, hanging or allocating without bound;
// whatever it read must write out again and read back to the same values, bit
// for bit.
#include <unistd.h>

#include <bit>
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
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("zv_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        std::FILE* mesh = std::fopen("a.x", "w");
        std::fputs(
            "xof 0302txt 0064\nMesh M {\n 4;\n 0.0;0.0;0.0;,\n 60.0;0.0;0.0;,\n 0.0;2.0;0.0;,\n"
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

// Bit for bit, so that NaN payloads and -0.0 count.
bool Same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
bool Same(const rm::Vector3& a, const rm::Vector3& b) {
    return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z);
}

// Everything a record stores except the orientation, which the frame holds
// (and normalises) between reading and writing.
bool SameStoredValues(const zv::SceneRecord& a, const zv::SceneRecord& b) {
    return Same(a.position, b.position) && a.meshFile == b.meshFile && a.textureFile == b.textureFile &&
           a.color == b.color && Same(a.scale, b.scale) && Same(a.power, b.power) &&
           Same(a.specularB, b.specularB) && Same(a.specularG, b.specularG) &&
           Same(a.specularR, b.specularR) && Same(a.emissiveB, b.emissiveB) &&
           Same(a.emissiveG, b.emissiveG) && Same(a.emissiveR, b.emissiveR) &&
           Same(a.wrapOrigin, b.wrapOrigin) && Same(a.wrapUp, b.wrapUp) && Same(a.wrapDir, b.wrapDir) &&
           Same(a.wrapOriginU, b.wrapOriginU) && Same(a.wrapOriginV, b.wrapOriginV) &&
           Same(a.wrapScaleU, b.wrapScaleU) && Same(a.wrapScaleV, b.wrapScaleV) &&
           a.transparent == b.transparent && a.shadow == b.shadow && a.motion == b.motion &&
           Same(a.velocity, b.velocity);
}

// A scene the document wrote reads back into a new scene and writes again
// with the same stored values (the camera and object orientations aside).
void CheckDocumentRoundTrip(const std::vector<std::uint8_t>& written) {
    zv::SceneContext ctx;
    zv::CreateSceneRoot(ctx);
    zv::SetUpStandardScene(ctx, ctx.m_pD3DRM->CreateDevice(32, 32));
    zv::SceneDocument doc(ctx);
    zv::Archive ar(written);
    doc.Serialize(ar);  // a written scene is whole: an end-of-file error here is a fault
    std::vector<std::uint8_t> again;
    {
        zv::Archive store(&again);
        doc.Serialize(store);
    }
    doc.DeleteAllObjects();
    const zv::SceneFileInfo a = zv::ReadSceneFileInfo(written), b = zv::ReadSceneFileInfo(again);
    if (!a.complete || !b.complete || a.records.size() != b.records.size() ||
        a.header.background != b.header.background || !Same(a.header.shadowPoint, b.header.shadowPoint) ||
        !Same(a.header.shadowNormal, b.header.shadowNormal) ||
        a.header.sceneRotation != b.header.sceneRotation ||
        !Same(a.header.rotationSpeed, b.header.rotationSpeed) ||
        a.header.backgroundImage != b.header.backgroundImage)
        std::abort();
    for (std::size_t i = 0; i < a.records.size(); ++i)
        if (!SameStoredValues(a.records[i].record, b.records[i].record)) std::abort();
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
        CheckDocumentRoundTrip(out);
    }
    return 0;
}
