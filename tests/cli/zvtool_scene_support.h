// Helpers of the zvtool tests that render scenes: running the built tool in a
// temporary folder, scene files made with the scene core's writer, the sample
// meshes and textures copied beside them, and pictures read back.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export/bmp_file.h"
#include "scene/archive.h"
#include "scene/scene_format.h"
#include "tests/export/export_test_support.h"

namespace zv::cli_test {

namespace fs = std::filesystem;
using test::TempDir;

struct ToolRun {
    int status = -1;
    std::string out, err;
};

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs "zvtool ARGS" with the temporary folder as the current directory.
inline ToolRun Zvtool(const TempDir& dir, const std::string& args) {
    const std::string cmd = "cd '" + dir.File("") + "' && '" ZV_BINARY_DIR "/cli/zvtool' " + args + " >'" +
                            dir.File(".out") + "' 2>'" + dir.File(".err") + "'";
    const int raw = std::system(cmd.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(dir.File(".out"));
    run.err = Slurp(dir.File(".err"));
    fs::remove(dir.File(".out"));
    fs::remove(dir.File(".err"));
    return run;
}

// The bytes of a scene file as the writer stores it (version 4). A different
// `version` is patched into the first word: version 3 has the same layout.
inline std::string SceneBytes(const SceneHeader& header, const std::vector<SceneRecord>& records,
                              std::int32_t version = 4) {
    std::vector<std::uint8_t> out;
    {
        Archive ar(&out);
        SceneHeader h = header;
        h.objectCount = static_cast<std::int32_t>(records.size());
        WriteSceneHeader(ar, h);
        for (const SceneRecord& r : records) WriteSceneRecord(ar, r);
        ar.Close();
    }
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(version) >> (8 * i));
    return {out.begin(), out.end()};
}

// A record of a sample mesh, scaled up: the samples are 2 units across.
inline SceneRecord Sample(const std::string& mesh, const std::string& texture, float scale,
                          rm::Vector3 position = {}) {
    SceneRecord r;
    r.meshFile = mesh;
    r.textureFile = texture;
    r.scale = scale;
    r.position = position;
    return r;
}

// Copies sample files (examples/demo) into folder.
inline void CopySamples(const fs::path& folder, const std::vector<std::string>& names) {
    fs::create_directories(folder);
    for (const std::string& name : names)
        fs::copy_file(fs::path(ZV_SOURCE_DIR) / "examples/demo" / name, folder / name,
                      fs::copy_options::overwrite_existing);
}

// A picture as 0xRRGGBB values, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// stb_image_for_tests.cpp
bool DecodePng(const std::string& path, Picture& picture);

inline bool ReadBmp(const std::string& path, Picture& picture) {
    BmpFrame frame;
    if (!ReadBmpFrame(path, frame)) return false;
    picture.width = frame.width;
    picture.height = frame.height;
    picture.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = frame.pixels.data() + (frame.height - 1 - y) * frame.RowSize();
        for (int x = 0; x < frame.width; ++x)
            picture.pixels[static_cast<std::size_t>(y) * frame.width + x] =
                static_cast<std::uint32_t>(row[3 * x + 2]) << 16 |
                static_cast<std::uint32_t>(row[3 * x + 1]) << 8 | row[3 * x];
    }
    return true;
}

}  // namespace zv::cli_test
