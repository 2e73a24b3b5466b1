/*
 * Runs CVisualObject through loading, fitting, scaling, textures, material, shadow, placement and
 * transparency, using mesh and bitmap files in the fixture's folder and the scene in m_ctx. A
 * successful Load puts the mesh, and a shadow if m_bShadow is set, among the visuals of m_pFrame.
 * Later calls change those parts and keep public fields such as m_fScale, m_vPosition and
 * m_szTextureFile in step, so the tests compare the fields with the engine objects. Refused calls
 * return 0, or -1 for the scaling calls, and the tests also check what such a call leaves
 * untouched.
 */
#include "scene/visual_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "scene_test_support.h"

namespace zv {
namespace {

using test::SceneTest;
using test::WriteBoxMesh;

// Compares addresses, so another mesh with the same contents does not count as carried.
bool Carries(const rm::Frame& frame, const rm::Visual* visual) {
    const auto& v = frame.GetVisuals();
    return std::any_of(v.begin(), v.end(), [&](const auto& p) { return p.get() == visual; });
}

TEST_F(SceneTest, LoadFitsLargeMeshesTo24Units) {
    struct Case {
        float sx, sy, sz;
        float scale;    // m_fScale after Load
        float largest;  // largest extent after Load
    };
    // The fit starts at a largest extent of 50: 49.9 stays as it is, while 50 shrinks by 24 / 50 =
    // 0.48 and 100 by 24 / 100 = 0.24. The last row has its largest extent in y, so a fit that
    // looked at x alone would fail there.
    const Case cases[] = {
        {49.9f, 10.0f, 10.0f, 1.0f, 49.9f},
        {100.0f, 40.0f, 20.0f, 0.24f, 24.0f},
        {50.0f, 50.0f, 1.0f, 0.48f, 24.0f},
        {10.0f, 100.0f, 20.0f, 0.24f, 24.0f},
    };
    for (const Case& c : cases) {
        // The sums 69.9, 160, 101 and 130 all differ, so the trace tells which row failed.
        SCOPED_TRACE(c.sx + c.sy + c.sz);
        WriteBoxMesh(Path("fit.x"), c.sx, c.sy, c.sz);
        auto obj = LoadObject("fit.x");
        ASSERT_TRUE(obj->m_pMeshBuilder);
        EXPECT_FLOAT_EQ(obj->m_fScale, c.scale);
        rm::Vector3 size = Size(*obj);
        EXPECT_NEAR(std::max({size.x, size.y, size.z}), c.largest, 1e-4f);
        // The wrap size follows the fitted mesh, not the loaded one: for 100 x 40 x 20 it becomes
        // 24 wide and 9.6 high.
        EXPECT_NEAR(obj->m_fWrapWidth, size.x, 1e-4f);
        EXPECT_NEAR(obj->m_fWrapHeight, size.y, 1e-4f);
        // m_box keeps the size as loaded.
        EXPECT_NEAR(obj->m_box.max.x - obj->m_box.min.x, c.sx, 1e-4f);
        EXPECT_TRUE(obj->m_pMeshBuilder->GetPerspective());
        EXPECT_EQ(obj->m_bLoaded, 1);
        EXPECT_TRUE(Carries(*obj->m_pFrame, obj->m_pMeshBuilder.get()));
        EXPECT_EQ(obj->m_pFrame->GetParent(), m_ctx.m_pScene.get());
    }
}

TEST_F(SceneTest, AutoFitOnlyAtScaleOne) {
    CVisualObject obj(m_ctx);
    // A scale set before Load keeps the fit from running: the box stays 100 units wide instead of
    // shrinking to 24, and the direct call of AutoFit below changes nothing either.
    obj.m_fScale = 0.5f;
    ASSERT_EQ(obj.Load(Path("box100.x"), ""), 1);
    EXPECT_EQ(obj.m_fScale, 0.5f);
    EXPECT_FLOAT_EQ(Size(obj).x, 100.0f);
    EXPECT_FLOAT_EQ(obj.m_fWrapWidth, 50.0f);  // loaded extent times m_fScale
    obj.AutoFit();
    EXPECT_FLOAT_EQ(Size(obj).x, 100.0f);
}

TEST_F(SceneTest, ScaleIsMeasuredAgainstTheLoadedSize) {
    auto obj = LoadObject("box10.x");
    // SetScale is absolute against m_box, so 2 and then 1 brings the box from 20 back to 10 units.
    // ScaleBy multiplies the present scale: 1 * 1.1 = 1.1, then 1.1 * 0.9 = 0.99.
    EXPECT_FLOAT_EQ(obj->SetScale(2.0f), 2.0f);
    EXPECT_FLOAT_EQ(Size(*obj).x, 20.0f);
    EXPECT_FLOAT_EQ(obj->m_fWrapWidth, 20.0f);
    EXPECT_FLOAT_EQ(obj->m_fWrapHeight, 12.0f);
    EXPECT_NEAR(obj->SetScale(1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(Size(*obj).x, 10.0f, 1e-5f);
    EXPECT_NEAR(obj->ScaleBy(1.1f), 1.1f, 1e-6f);
    EXPECT_NEAR(obj->ScaleBy(0.9f), 0.99f, 1e-6f);

    // Along x, bit for bit, as scene files store it: against the largest
    // extent most of these steps would differ in their last bits.
    WriteBoxMesh(Path("tall.x"), 3.0f, 7.3f, 1.1f);
    auto tall = LoadObject("tall.x");
    // Each round of three steps multiplies the size by 1.1 * 1.1 * 0.9 = 1.089, so rounding errors
    // pile up while the mesh grows to roughly 336 times its loaded size.
    for (int step = 0; step < 200; ++step) {
        const float scale = tall->ScaleBy(step % 3 == 2 ? 0.9f : 1.1f);
        const rm::Box box = tall->m_pMeshBuilder->GetBox();
        // Exact comparison on purpose: the returned scale must equal this very quotient of x
        // extents. The loop stops at the first mismatch, as later steps build on the same mesh.
        ASSERT_EQ(scale, (box.max.x - box.min.x) / (tall->m_box.max.x - tall->m_box.min.x)) << step;
    }

    // A mesh flat in x: the scale is still the true ratio, not a division by zero.
    WriteBoxMesh(Path("flat.x"), 0.0f, 8.0f, 3.0f);
    auto flat = LoadObject("flat.x");
    EXPECT_FLOAT_EQ(flat->ScaleBy(2.0f), 2.0f);
    EXPECT_FLOAT_EQ(flat->SetScale(3.0f), 3.0f);

    CVisualObject empty(m_ctx);
    // Without a mesh there is no size to measure; -1 cannot be mistaken for a ratio of two
    // extents.
    EXPECT_EQ(empty.ScaleBy(2.0f), -1.0f);
    EXPECT_EQ(empty.SetScale(2.0f), -1.0f);
}

TEST_F(SceneTest, LoadFailuresAndRefusals) {
    auto obj = LoadObject("box10.x");
    auto mesh = obj->m_pMeshBuilder;
    // A loaded object refuses a second Load and keeps its mesh and file name; the same mesh
    // pointer shows that nothing was reloaded.
    EXPECT_EQ(obj->Load(Path("box100.x"), ""), 0);
    EXPECT_EQ(obj->m_pMeshBuilder, mesh);
    EXPECT_EQ(obj->m_szMeshFile, Path("box10.x"));

    CVisualObject missing(m_ctx);
    // This text is there before any call, so finding it does not mean that something has failed.
    EXPECT_EQ(missing.m_szError, "Error occured");
    EXPECT_EQ(missing.Load(Path("nothere.x"), ""), 0);
    EXPECT_EQ(missing.m_szError, "Unable to Load Mesh");
    EXPECT_FALSE(missing.m_pMeshBuilder);
    EXPECT_TRUE(missing.m_pFrame);  // the frame stays
    EXPECT_EQ(missing.m_bLoaded, 0);

    SceneContext noEngine;
    CVisualObject orphan(noEngine);
    EXPECT_EQ(orphan.Load(Path("box10.x"), ""), 0);
    // Without an engine Load fails and leaves the initial text in place, unlike the missing file
    // above, which sets a message of its own.
    EXPECT_EQ(orphan.m_szError, "Error occured");
}

TEST_F(SceneTest, NamesOf128CharactersAreRefusedNotCut) {
    const std::string dir = Path("");
    // Keeps the unsigned subtractions below from wrapping round: with a folder name of 99
    // characters, 127 - 99 - 4 still leaves 24 letters for the texture name.
    ASSERT_LT(dir.size(), 100u);
    for (std::size_t length : {127u, 128u}) {
        SCOPED_TRACE(length);
        std::string name = dir + std::string(length - dir.size() - 2, 'm') + ".x";
        ASSERT_EQ(name.size(), length);
        // The file is written under its full name even at 128 characters, so a refusal comes from
        // the length and not from a missing file.
        WriteBoxMesh(name, 1.0f, 1.0f, 1.0f);
        CVisualObject obj(m_ctx);
        int loaded = obj.Load(name, "");
        EXPECT_EQ(loaded, length <= 127 ? 1 : 0);
        // One check for both outcomes: the stored name after a success, the error text after a
        // refusal.
        EXPECT_EQ(loaded ? obj.m_szMeshFile : obj.m_szError, loaded ? name : "Unable to Load Mesh");

        std::string texture = dir + std::string(length - dir.size() - 4, 't') + ".bmp";
        test::WriteSmallBmp(texture);
        auto textured = LoadObject("box10.x");
        EXPECT_EQ(textured->LoadTexture(texture), length <= 127 ? 1 : 0);
        EXPECT_EQ(textured->m_szTextureFile, length <= 127 ? texture : "");
    }
}

TEST_F(SceneTest, Textures) {
    // An empty texture name loads the mesh without a texture.
    auto plain = LoadObject("box10.x");
    EXPECT_FALSE(plain->m_pTexture);
    // Load succeeded all the same, so m_szError alone does not tell whether the mesh was loaded;
    // the return value does.
    EXPECT_EQ(plain->m_szError, "Unable to Load Texture");
    EXPECT_EQ(plain->m_szTextureFile, "");

    auto textured = LoadObject("box10.x", "tex.bmp");
    ASSERT_TRUE(textured->m_pTexture);
    EXPECT_EQ(textured->m_szTextureFile, Path("tex.bmp"));
    auto before = textured->m_pTexture;
    ASSERT_EQ(textured->LoadTextureResource(kBuiltinTextureId), 1);
    EXPECT_NE(textured->m_pTexture, before);
    EXPECT_EQ(textured->m_pTexture->GetWidth(), 64);
    // The mask drops the top byte, so only the three colour bytes are compared.
    EXPECT_EQ(textured->m_pTexture->Texel(5, 7) & 0xFFFFFF, 0xC0C0C0u);
    // The built-in texture comes from no file, so the name tex.bmp must not linger here. The faces
    // have to move to the new texture as well, which the next check covers.
    EXPECT_EQ(textured->m_szTextureFile, "");
    EXPECT_EQ(textured->m_pMeshBuilder->Faces()[0].texture, textured->m_pTexture);

    EXPECT_EQ(textured->LoadTextureResource(142), 0);
    SceneContext saver;  // a program without the resource
    MakeScene(saver);
    saver.m_builtinTexture.clear();
    CVisualObject noResource(saver);
    // The mesh is loaded first, so the failure below can only come from the emptied resource.
    ASSERT_EQ(noResource.Load(Path("box10.x"), ""), 1);
    EXPECT_EQ(noResource.LoadTextureResource(kBuiltinTextureId), 0);

    // A missing or unreadable texture fails and leaves the texture the mesh
    // shows, and its name, in place.
    ASSERT_EQ(textured->LoadTexture(Path("tex.bmp")), 1);
    const auto shown = textured->m_pTexture;
    // Starts with the two letters of a bitmap file but has no valid header after them. The
    // temporary stream closes at the end of the statement, so the bytes are on disk before the
    // file is read.
    std::ofstream(Path("broken.bmp"), std::ios::binary) << "BM not a bitmap";
    for (const char* bad : {"none.bmp", "broken.bmp", ""}) {
        SCOPED_TRACE(bad);
        // Cleared so that the message checked below must come from this round.
        textured->m_szError.clear();
        // The empty name is passed as it is, since Path("") would give the test folder.
        EXPECT_EQ(textured->LoadTexture(*bad ? Path(bad) : std::string()), 0);
        EXPECT_EQ(textured->m_pTexture, shown);
        EXPECT_EQ(textured->m_pMeshBuilder->Faces()[0].texture, shown);
        EXPECT_EQ(textured->m_szTextureFile, Path("tex.bmp"));
        EXPECT_EQ(textured->m_szError, "Unable to Load Texture");
    }
    // So transparency still reaches the texture shown.
    textured->m_bTransparent = 1;
    textured->ApplyTransparency();
    EXPECT_TRUE(shown->GetDecalTransparency());
}

TEST_F(SceneTest, NamesFromOtherSystemsAreFoundWithoutRegardToCase) {
    std::filesystem::create_directories(m_dir / "Sub");
    WriteBoxMesh(Path("Sub/Ship.x"), 2.0f, 2.0f, 2.0f);
    test::WriteSmallBmp(Path("Sub/Hull.BMP"));
    CVisualObject obj(m_ctx);
    std::string mesh = Path("sub\\SHIP.X");
    std::string texture = Path("SUB\\hull.bmp");
    ASSERT_EQ(obj.Load(mesh, texture), 1);
    // The names are kept as the caller spelled them, with backslash and case, not as the files
    // were found on disk.
    EXPECT_EQ(obj.m_szMeshFile, mesh);
    EXPECT_TRUE(obj.m_pTexture);
    EXPECT_EQ(obj.m_szTextureFile, texture);
}

TEST_F(SceneTest, MaterialOfANewObjectComesFromTheEngine) {
    CVisualObject obj(m_ctx);
    // Load overwrites the specular and emissive values set here but leaves m_fPower alone. The
    // face still gets a material of power 5, so the field and the mesh differ until ApplyMaterial
    // is called.
    obj.m_fPower = 9.0f;
    obj.m_fSpecularR = 0.25f;
    obj.m_fEmissiveG = 0.75f;
    ASSERT_EQ(obj.Load(Path("box10.x"), ""), 1);
    EXPECT_EQ(obj.m_fPower, 9.0f);
    EXPECT_EQ(obj.m_fSpecularR, 1.0f);
    EXPECT_EQ(obj.m_fSpecularG, 1.0f);
    EXPECT_EQ(obj.m_fSpecularB, 1.0f);
    EXPECT_EQ(obj.m_fEmissiveR, 0.0f);
    EXPECT_EQ(obj.m_fEmissiveG, 0.0f);
    ASSERT_TRUE(obj.m_pMeshBuilder->Faces()[0].material);
    EXPECT_EQ(obj.m_pMeshBuilder->Faces()[0].material->GetPower(), 5.0f);
    EXPECT_FALSE(obj.m_pMaterial);

    obj.m_fEmissiveR = 0.5f;
    // Builds the face material from the fields as they stand now: power 9, and an emissive colour
    // with only red changed.
    ASSERT_EQ(obj.ApplyMaterial(), 1);
    const auto& material = obj.m_pMeshBuilder->Faces()[0].material;
    EXPECT_EQ(material->GetPower(), 9.0f);
    EXPECT_EQ(material->GetEmissive(), (rm::ColorRGB{0.5f, 0.0f, 0.0f}));
}

TEST_F(SceneTest, ShadowFollowsLoadAndSetShadow) {
    auto obj = LoadObject("box10.x");
    ASSERT_TRUE(obj->m_pShadow);
    EXPECT_TRUE(Carries(*obj->m_pFrame, obj->m_pShadow.get()));
    EXPECT_EQ(obj->m_pShadow->GetPlanePoint(), (rm::Vector3{0.0f, -15.0f, 0.0f}));

    EXPECT_EQ(obj->SetShadow(0), 1);
    EXPECT_FALSE(obj->m_pShadow);
    EXPECT_EQ(obj->m_bShadow, 0);
    EXPECT_EQ(obj->m_pFrame->GetVisuals().size(), 1u);

    // SetShadow(1) takes the plane from the context at the time of the call, so the point has to
    // be changed first.
    m_ctx.m_vShadowPoint = {0.0f, -3.0f, 0.0f};
    EXPECT_EQ(obj->SetShadow(1), 1);
    ASSERT_TRUE(obj->m_pShadow);
    EXPECT_EQ(obj->m_pShadow->GetPlanePoint(), (rm::Vector3{0.0f, -3.0f, 0.0f}));
    m_ctx.m_vShadowNormal = {0.0f, 0.0f, 1.0f};
    // RefreshShadow brings a changed plane to a shadow that is already there, replacing it rather
    // than adding another.
    EXPECT_EQ(obj->RefreshShadow(), 1);
    EXPECT_EQ(obj->m_pShadow->GetPlaneNormal().z, 1.0f);
    EXPECT_EQ(obj->m_pFrame->GetVisuals().size(), 2u);  // never two shadows
    obj->m_bShadow = 2;                                 // a flag as a file may hold it stays as it is
    EXPECT_EQ(obj->RefreshShadow(), 1);
    EXPECT_EQ(obj->m_bShadow, 2);
    EXPECT_TRUE(obj->m_pShadow);

    // Unload takes mesh and shadow out; the frame and texture stay.
    EXPECT_EQ(obj->Unload(), 1);
    EXPECT_FALSE(obj->m_pMeshBuilder);
    EXPECT_FALSE(obj->m_pShadow);
    EXPECT_TRUE(obj->m_pFrame->GetVisuals().empty());
    // The flag stays at 1 after Unload, so whether a mesh is present has to be read from
    // m_pMeshBuilder.
    EXPECT_EQ(obj->m_bLoaded, 1);
    EXPECT_EQ(obj->Unload(), 0);

    CVisualObject noShadow(m_ctx);
    // Has to be cleared before Load, which creates the shadow.
    noShadow.m_bShadow = 0;
    ASSERT_EQ(noShadow.Load(Path("box10.x"), ""), 1);
    EXPECT_FALSE(noShadow.m_pShadow);
}

TEST_F(SceneTest, PlacementAndOrientation) {
    auto obj = LoadObject("box10.x");
    const rm::Frame* scene = m_ctx.m_pScene.get();
    EXPECT_EQ(obj->SetPosition(scene, 1.0f, 2.0f, 3.0f), 1);
    EXPECT_EQ(obj->MoveBy(scene, 1.0f, -1.0f, 0.5f), 1);
    // (1, 2, 3) plus (1, -1, 0.5); m_vPosition must agree with the frame after each move.
    EXPECT_EQ(obj->m_vPosition, (rm::Vector3{2.0f, 1.0f, 3.5f}));
    EXPECT_EQ(obj->m_pFrame->GetPosition(scene), (rm::Vector3{2.0f, 1.0f, 3.5f}));

    // Rotate turns about the scene's axes, carrying the position round.
    EXPECT_EQ(obj->Rotate(0.0f, 1.0f, 0.0f, 1.5707964f), 1);
    // A quarter turn about y takes x from z and z from -x, so (2, 1, 3.5) becomes (3.5, 1, -2).
    EXPECT_NEAR(obj->m_vPosition.x, 3.5f, 1e-5f);
    EXPECT_NEAR(obj->m_vPosition.z, -2.0f, 1e-5f);

    // AddRotation turns about the object's own origin.
    ASSERT_EQ(obj->ResetOrientation(), 1);
    rm::Vector3 at = obj->m_pFrame->GetPosition(scene);
    EXPECT_EQ(obj->AddRotation(1.0f, 0.0f, 0.0f, 0.3f), 1);
    EXPECT_EQ(obj->m_pFrame->GetPosition(scene), at);
    ASSERT_EQ(obj->SaveOrientation(), 1);
    // Resetting between saving and restoring makes sure that the turn found below comes from the
    // saved vectors.
    obj->ResetOrientation();
    ASSERT_EQ(obj->RestoreOrientation(), 1);
    rm::Vector3 dir, up;
    obj->m_pFrame->GetOrientation(scene, dir, up);
    EXPECT_NEAR(dir.y, obj->m_vOrientDir.y, 1e-6f);
    // Turning the forward direction (0, 0, 1) by 0.3 about x gives y = -sin(0.3), about -0.2955.
    EXPECT_NEAR(dir.y, -std::sin(0.3f), 1e-5f);

    EXPECT_EQ(obj->SetColor(0xFF00FF00u), 1);
    EXPECT_EQ(obj->m_color, 0xFF00FF00u);
    // Looking at the last face shows that the colour got further than the first one.
    EXPECT_EQ(obj->m_pMeshBuilder->Faces().back().color, 0xFF00FF00u);

    CVisualObject none(m_ctx);
    // Before any Load the placement calls and ApplyWrap report 0, while ApplyTransparency reports
    // 1 even without a texture.
    EXPECT_EQ(none.SetPosition(scene, 0, 0, 0), 0);
    EXPECT_EQ(none.AddRotation(0, 1, 0, 1), 0);
    EXPECT_EQ(none.Rotate(0, 1, 0, 1), 0);
    EXPECT_EQ(none.SetRotation(0, 1, 0, 1), 0);
    EXPECT_EQ(none.ApplyWrap(), 0);
    EXPECT_EQ(none.ApplyTransparency(), 1);
}

TEST_F(SceneTest, TransparencyFollowsTheFlag) {
    auto obj = LoadObject("box10.x", "tex.bmp");
    EXPECT_FALSE(obj->m_pTexture->GetDecalTransparency());
    obj->m_bTransparent = 1;
    // Setting the flag alone does not reach the texture; ApplyWrap passes it on, so no separate
    // ApplyTransparency is needed here.
    EXPECT_EQ(obj->ApplyWrap(), 1);
    EXPECT_TRUE(obj->m_pTexture->GetDecalTransparency());
}

}  // namespace
}  // namespace zv
