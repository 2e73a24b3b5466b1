// The scene's memory budget: textures of one file shared and charged once,
// meshes and textures refused with the file named once the budget is spent.
#include "engine/memory_budget.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

namespace fs = std::filesystem;

// A BMP of 2048 x 2048 texels in 64 bytes: RLE8, one palette entry, and
// nothing but the end-of-picture code. It decodes to 20 MiB of texels.
std::string TinyHugeBmp() {
    std::string b(64, '\0');
    auto put = [&](int at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[static_cast<size_t>(at + i)] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, 64, 4);           // file size
    put(10, 58, 4);          // pixels at
    put(14, 40, 4);          // info header
    put(18, 2048, 4);        // width
    put(22, 2048, 4);        // height
    put(26, 1, 2);           // planes
    put(28, 8, 2);           // bits
    put(30, 1, 4);           // BI_RLE8
    put(34, 6, 4);           // data size
    put(46, 1, 4);           // colours used
    put(54, 0x00FF0000, 4);  // the palette: red
    put(58, 0x0100, 2);      // end of picture
    return b;
}

class MemoryBudgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("zv_budget_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Put(const std::string& name, const std::string& bytes) const {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path m_dir;
    std::shared_ptr<rm::Engine> m_engine = rm::Engine::Create();
};

TEST_F(MemoryBudgetTest, ObjectsShowingOneFileShareItsTexelsAndPayOnce) {
    const std::string path = Put("tiny.bmp", TinyHugeBmp());
    const auto& budget = m_engine->GetMemoryBudget();
    std::vector<std::shared_ptr<rm::Texture>> textures;
    for (int i = 0; i < 8; ++i) {
        std::string error;
        textures.push_back(m_engine->LoadTexture(path, &error));
        ASSERT_TRUE(textures.back()) << error;
    }
    const std::uint64_t one = textures[0]->Data()->Bytes();
    EXPECT_GE(one, std::uint64_t{2048} * 2048 * 5);
    EXPECT_EQ(budget->Used(), one);
    for (const auto& t : textures) EXPECT_EQ(t->Data(), textures[0]->Data());
    // Each keeps its own transparency.
    textures[1]->SetDecalTransparency(true);
    textures[1]->SetDecalTransparentColor(0xFFFF0000);
    EXPECT_TRUE(textures[1]->IsTransparent(0, 0));
    EXPECT_FALSE(textures[2]->IsTransparent(0, 0));
    EXPECT_EQ(textures[2]->GetDecalTransparentColor(), 0xFF000000u);

    // A file changed since is read again.
    std::string other = TinyHugeBmp();
    other[18] = 0, other[19] = 4;  // 1024 wide
    fs::remove(path);
    Put("tiny.bmp", other);
    auto changed = m_engine->LoadTexture(path);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->Data(), textures[0]->Data());
    EXPECT_EQ(changed->GetWidth(), 1024);

    // The memory goes back to the budget with the last texture showing it.
    changed.reset();
    textures.resize(1);
    EXPECT_EQ(budget->Used(), one);
    textures.clear();
    EXPECT_EQ(budget->Used(), 0u);
}

TEST_F(MemoryBudgetTest, WhatWouldPassTheBudgetIsRefusedNamingTheFile) {
    const auto& budget = m_engine->GetMemoryBudget();
    budget->SetLimit(std::uint64_t{30} << 20);
    const std::string picture = Put("tiny.bmp", TinyHugeBmp());
    const std::string mesh = std::string(ZV_FIXTURES_DIR) + "/mesh/box_materials.x";

    rm::MeshBuilder first;
    std::string error;
    ASSERT_TRUE(m_engine->LoadMesh(first, mesh, &error)) << error;
    const std::uint64_t meshBytes = budget->Used();
    EXPECT_GT(meshBytes, 0u);
    auto texture = m_engine->LoadTexture(picture, &error);
    ASSERT_TRUE(texture) << error;

    // 10 MiB left: a second picture of 20 MiB does not fit; the first shared again does.
    const std::string copy = Put("copy.bmp", TinyHugeBmp());
    EXPECT_FALSE(m_engine->LoadTexture(copy, &error));
    EXPECT_EQ(error, "not enough memory for " + copy + ": the scene would need 41 MB");
    EXPECT_TRUE(m_engine->LoadTexture(picture));

    // A mesh whose load would pass it: refused before assimp reads it.
    budget->SetLimit(budget->Used() + 1000);
    rm::MeshBuilder second;
    EXPECT_FALSE(m_engine->LoadMesh(second, mesh, &error));
    EXPECT_TRUE(rm::IsNotEnoughMemoryText(error)) << error;
    EXPECT_EQ(error.rfind("not enough memory for " + mesh + ": the scene would need ", 0), 0u) << error;
    EXPECT_EQ(second.GetFaceCount(), 0u);
    EXPECT_LE(budget->Used(), budget->Limit());

    // Dropping the first mesh frees its share.
    const std::uint64_t before = budget->Used();
    first = rm::MeshBuilder();
    EXPECT_EQ(budget->Used(), before - meshBytes);
}

}  // namespace
