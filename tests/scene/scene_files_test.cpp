// Which files a scene names that a folder lacks, and copying them there: only
// names that stay inside the folder, never over a file that is there.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "scene/scene_document.h"
#include "scene/scene_files.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class SceneFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/zv-scene-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "from" / "maps");
        fs::create_directories(m_dir / "to");
        for (const char* f : {"from/a.x", "from/maps/wood.bmp", "from/sky.bmp", "from/b.x", "to/Present.X"})
            std::ofstream(m_dir / f) << f;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    void Add(const std::string& mesh, const std::string& meshPath, const std::string& texture = {},
             const std::string& texturePath = {}) {
        auto object = std::make_unique<CVisualObject>(m_ctx);
        object->m_szMeshFile = mesh;
        object->m_strMeshPath = meshPath;
        object->m_szTextureFile = texture;
        object->m_strTexturePath = texturePath;
        m_doc.AddObject(std::move(object));
    }
    std::string P(const std::string& rel) const { return (m_dir / rel).string(); }

    fs::path m_dir;
    SceneContext m_ctx;
    SceneDocument m_doc{m_ctx};
};

TEST_F(SceneFilesTest, OnlyNamesInsideTheFolderWithAnExistingSourceAreMissing) {
    m_doc.m_strBackgroundImage = "sky.bmp";
    m_doc.m_strBackgroundImagePath = P("from/sky.bmp");
    Add("a.x", P("from/a.x"), "maps\\wood.bmp", P("from/maps/wood.bmp"));
    Add("a.x", P("from/a.x"));          // named twice: offered once
    Add("present.x", P("from/a.x"));    // already there, in another case
    Add(P("from/b.x"), P("from/b.x"));  // absolute: found wherever the scene is
    Add("../b.x", P("from/b.x"));       // would land outside the folder
    Add("gone.x", P("from/gone.x"));    // its source has gone
    Add("b.x", "");                     // nothing known of where it came from
    const std::vector<SceneFileToCopy> missing = FilesMissingFrom(m_doc, P("to"));
    std::vector<std::string> names;
    for (const auto& m : missing) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"sky.bmp", "a.x", "maps\\wood.bmp"}));

    for (const auto& m : missing) {
        std::string why;
        EXPECT_TRUE(CopySceneFile(m, P("to"), &why)) << m.name << ": " << why;
    }
    std::ifstream copied(m_dir / "to" / "maps" / "wood.bmp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "from/maps/wood.bmp");
    EXPECT_TRUE(FilesMissingFrom(m_doc, P("to")).empty());

    // Never over a file that is there, never outside the folder.
    std::string why;
    EXPECT_FALSE(CopySceneFile({"a.x", P("from/b.x")}, P("to"), &why));
    EXPECT_FALSE(why.empty());
    std::ifstream kept(m_dir / "to" / "a.x");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "from/a.x");
    EXPECT_FALSE(CopySceneFile({"../escaped.x", P("from/b.x")}, P("to"), &why));
    EXPECT_FALSE(fs::exists(m_dir / "escaped.x"));
}

}  // namespace
}  // namespace zv
