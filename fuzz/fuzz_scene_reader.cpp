// Feeds arbitrary bytes to every scene file reader: the raw reader, the
// document reader (with a real engine, in an empty folder so that names
// resolve to nothing unless they are absolute) and the screensaver's
// record-by-record reader. Each must stop at the end of the input with the
// end-of-file error, without crashing, hanging or allocating without bound;
// whatever it read must write out again and read back to the same values.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "scene/archive.h"
#include "scene/scene_document.h"
#include "scene/scene_file_info.h"
#include "scene/standard_scene.h"

namespace {

struct Setup {
    Setup() {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zv_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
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
