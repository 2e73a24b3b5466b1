// An inserted mesh looks as it will look after saving and reopening: a mesh
// file that names textures of its own keeps them; only an untextured mesh gets
// the built-in grey texture.
#include <gtest/gtest.h>

#include <vector>

#include <QImage>

#include "editor/commands/command_ids.h"
#include "editor/view/scene_view.h"
#include "scene/builtin_texture.h"
#include "view_fixture.h"

namespace zv {
namespace {

using testing_support::ViewTest;

// A cube 16 units wide whose material names a texture file.
const char kTexturedCubeX[] = R"(xof 0303txt 0032
Mesh box {
 8;
 -8.0;-8.0;-8.0;, 8.0;-8.0;-8.0;, 8.0;8.0;-8.0;, -8.0;8.0;-8.0;,
 -8.0;-8.0;8.0;, 8.0;-8.0;8.0;, 8.0;8.0;8.0;, -8.0;8.0;8.0;;
 6;
 4;0,3,2,1;, 4;4,5,6,7;, 4;0,1,5,4;, 4;2,3,7,6;, 4;0,4,7,3;, 4;1,2,6,5;;
 MeshMaterialList {
  1;
  6;
  0,0,0,0,0,0;;
  Material {
   1.0;1.0;1.0;1.0;;
   5.0;
   0.0;0.0;0.0;;
   0.0;0.0;0.0;;
   TextureFilename { "red.bmp"; }
  }
 }
 MeshTextureCoords {
  8;
  0.0;1.0;, 1.0;1.0;, 1.0;0.0;, 0.0;0.0;, 0.0;1.0;, 1.0;1.0;, 1.0;0.0;, 0.0;0.0;;
 }
}
)";

class InsertTexturedMeshTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        WriteFile("box.x", kTexturedCubeX);
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(qRgb(255, 0, 0));
        ASSERT_TRUE(red.save("red.bmp", "BMP"));
    }
    // The view as rendered now.
    std::vector<std::uint32_t> Picture() {
        EXPECT_TRUE(m_view->RenderPass());
        const rm::Device& device = *m_view->Context().m_pDevice;
        const std::uint32_t* pixels = device.Framebuffer();
        return std::vector<std::uint32_t>(pixels, pixels + device.GetWidth() * device.GetHeight());
    }
    std::uint32_t Centre(const std::vector<std::uint32_t>& picture) const {
        const rm::Device& device = *m_view->Context().m_pDevice;
        return picture[static_cast<size_t>(device.GetHeight() / 2 * device.GetWidth() +
                                           device.GetWidth() / 2)];
    }
};

TEST_F(InsertTexturedMeshTest, AMeshWithItsOwnTexturesKeepsThemAndLooksTheSameAfterReopening) {
    m_files.Answer("box.x");
    ASSERT_TRUE(m_view->OnCommand(cmd::kInsertObject));
    CVisualObject* box = m_view->State().m_pSelected;
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->m_pTexture);
    EXPECT_EQ(box->m_szTextureFile, "");
    ASSERT_TRUE(box->m_pMeshBuilder->Faces()[0].texture);
    EXPECT_EQ(box->m_pMeshBuilder->Faces()[0].texture->GetWidth(), 4);

    // The view shows the red texels, lit, not the grey of the built-in texture.
    const std::vector<std::uint32_t> inserted = Picture();
    const std::uint32_t centre = Centre(inserted);
    const std::uint32_t r = (centre >> 16) & 0xFF, g = (centre >> 8) & 0xFF, b = centre & 0xFF;
    EXPECT_GT(r, 100u) << std::hex << centre;
    EXPECT_GT(r, 4 * g) << std::hex << centre;
    EXPECT_GT(r, 4 * b) << std::hex << centre;

    m_files.Answer("box.zvw");
    m_view->OnCommand(cmd::kFileSaveAs);
    ASSERT_EQ(m_view->State().m_bModified, 0);
    m_view->OnCommand(cmd::kFileNew);
    ASSERT_EQ(m_view->OpenScene("box.zvw"), 1);
    EXPECT_EQ(Picture(), inserted);

    // Remove lays the grey built-in texture over all of it.
    m_view->State().m_pSelected = m_view->Document().m_objects.front().get();
    m_view->OnCommand(cmd::kTextureRemove);
    const std::uint32_t grey = Centre(Picture());
    EXPECT_EQ((grey >> 16) & 0xFF, grey & 0xFF) << std::hex << grey;
    EXPECT_EQ((grey >> 8) & 0xFF, grey & 0xFF) << std::hex << grey;
}

TEST_F(InsertTexturedMeshTest, AMeshWithoutTexturesGetsTheBuiltInOne) {
    for (const char* start : {"insert", "argument"}) {
        SCOPED_TRACE(start);
        if (std::string(start) == "insert") {
            m_files.Answer("cube.x");
            m_view->OnCommand(cmd::kInsertObject);
        } else {
            ASSERT_EQ(m_view->LoadMesh("cube.x"), 1);
        }
        const CVisualObject* cube = m_view->State().m_pSelected;
        ASSERT_NE(cube, nullptr);
        ASSERT_TRUE(cube->m_pTexture);
        EXPECT_EQ(cube->m_pTexture->GetWidth(), 64);
        EXPECT_EQ(cube->m_pTexture->Texel(0, 0) & 0xFFFFFFu, 0xC0C0C0u);
        EXPECT_EQ(cube->m_pMeshBuilder->Faces()[0].texture, cube->m_pTexture);
        EXPECT_EQ(cube->m_szTextureFile, "");
    }
    // The start-up argument's textured mesh keeps its textures too.
    ASSERT_EQ(m_view->LoadMesh("box.x"), 1);
    EXPECT_FALSE(m_view->State().m_pSelected->m_pTexture);
    EXPECT_TRUE(m_view->State().m_pSelected->m_pMeshBuilder->Faces()[0].texture);
}

}  // namespace
}  // namespace zv
