// A scene for the tests: engine, standard set-up on a small device, a message
// recorder, the built-in texture, and a temporary folder with generated ".x"
// box meshes and a BMP texture. Every file lives in the folder; nothing depends
// on the current directory.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "scene/builtin_texture.h"
#include "scene/scene_document.h"
#include "scene/standard_scene.h"
#include "scene/visual_object.h"

namespace zv::test {

// A text ".x" box from (0, 0, 0) to (sx, sy, sz), with texture coordinates.
inline void WriteBoxMesh(const std::string& path, float sx, float sy, float sz) {
    std::ofstream out(path);
    // Fixed notation writes 10 as 10.000000, so every coordinate has a decimal point and none
    // turns into an exponent.
    out << std::fixed;
    out << "xof 0302txt 0064\nMesh Box {\n 8;\n";
    // The bits of i pick the corner: bit 0 for x, bit 1 for y, bit 2 for z, so i = 5 is (sx, 0,
    // sz). A comma separates the entries and a semicolon closes the list.
    for (int i = 0; i < 8; ++i)
        out << " " << ((i & 1) ? sx : 0.0f) << ";" << ((i & 2) ? sy : 0.0f) << ";" << ((i & 4) ? sz : 0.0f)
            << ";" << (i < 7 ? "," : ";") << "\n";
    // Two triangles for each of the six sides, using the corner numbers above.
    out << " 12;\n"
           " 3;0,2,3;, 3;0,3,1;, 3;4,5,7;, 3;4,7,6;, 3;0,1,5;, 3;0,5,4;,\n"
           " 3;2,6,7;, 3;2,7,3;, 3;0,4,6;, 3;0,6,2;, 3;1,3,7;, 3;1,7,5;;\n"
           " MeshTextureCoords {\n  8;\n";
    for (int i = 0; i < 8; ++i)
        out << "  " << (i & 1) << ";" << ((i >> 1) & 1) << ";" << (i < 7 ? "," : ";") << "\n";
    out << " }\n}\n";
}

// A 2 by 2 24-bit BMP.
inline void WriteSmallBmp(const std::string& path) {
    const unsigned char bmp[] = {'B', 'M', 70, 0, 0,   0, 0, 0, 0, 0, 54,  0,   0,   0,   40, 0, 0,  0,
                                 2,   0,   0,  0, 2,   0, 0, 0, 1, 0, 24,  0,   0,   0,   0,  0, 16, 0,
                                 0,   0,   0,  0, 0,   0, 0, 0, 0, 0, 0,   0,   0,   0,   0,  0, 0,  0,
                                 255, 0,   0,  0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0,  0};
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be loaded at once.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
}

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id separates test processes running side by side. Cutting the test name to
        // 24 characters helps to keep full paths below the 127 characters a mesh name may have.
        m_dir = std::filesystem::temp_directory_path() /
                ("zvs_" + std::string(info->name()).substr(0, 24) + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        WriteBoxMesh(Path("box10.x"), 10.0f, 6.0f, 4.0f);
        WriteBoxMesh(Path("box100.x"), 100.0f, 40.0f, 20.0f);
        WriteSmallBmp(Path("tex.bmp"));
        MakeScene(m_ctx);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Also used for a second context, whose messages then land in the same recorder. The root
    // comes first, because the device is created through ctx.m_pD3DRM. A failed ASSERT only leaves
    // this function, not the calling test.
    void MakeScene(SceneContext& ctx) {
        ASSERT_TRUE(CreateSceneRoot(ctx));
        ASSERT_TRUE(SetUpStandardScene(ctx, ctx.m_pD3DRM->CreateDevice(64, 48)));
        ctx.m_pMessages = &m_messages;
        ctx.m_builtinTexture = BuiltinTextureBmp();
    }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // The object belongs to m_ctx and is in no document until the caller adds it. An empty texture
    // name stays empty, as Path would turn it into the folder. A failed load is reported, but the
    // object is still returned.
    std::unique_ptr<CVisualObject> LoadObject(const std::string& mesh, const std::string& texture = "") {
        auto object = std::make_unique<CVisualObject>(m_ctx);
        EXPECT_EQ(object->Load(Path(mesh), texture.empty() ? "" : Path(texture)), 1) << mesh;
        return object;
    }

    // Measured on the mesh itself, so it shows whether a scale really reached the vertices:
    // box100.x at 0.24 gives (24, 9.6, 4.8).
    static rm::Vector3 Size(const CVisual& v) {
        rm::Box b = v.m_pMeshBuilder->GetBox();
        return b.max - b.min;
    }

    std::filesystem::path m_dir;
    SceneContext m_ctx;
    RecordingMessageSink m_messages;
};

}  // namespace zv::test
