/*
 * Checks SceneDocument from both sides: hand-built byte streams are fed through an Archive into a
 * document whose members are then compared, and documents are written out and read back. Part of a
 * scene lives outside the document, so the tests also look at the context: the background colour
 * on the scene, the stored orientation on the pivot, and load errors in m_messages. Later tests go
 * through real files, first with ReadSceneFile and WriteSceneFile, then with SceneRecordStream,
 * where OpenScene has to read the header before ReadNextRecord can deliver objects.
 */
#include "scene/scene_document.h"

#include <gtest/gtest.h>

#include "scene/scene_file.h"
#include "scene/scene_file_info.h"
#include "scene_bytes.h"
#include "scene_test_support.h"

namespace zv {
namespace {

using test::Bytes;
using test::SceneTest;

class SceneDocumentTest : public SceneTest {
  protected:
    // Reads bytes into m_doc; true when the whole file was there.
    bool Read(const Bytes& bytes) { return Read(bytes.Data()); }
    // Only the end-of-file exception becomes false; anything else thrown fails the test. The
    // helper does not reset m_doc after a failure, so the tests can examine what was read before
    // the cut.
    bool Read(std::span<const std::uint8_t> bytes) {
        Archive ar(bytes);
        try {
            m_doc.Serialize(ar);
        } catch (const ArchiveEndOfFile&) {
            return false;
        }
        return true;
    }
    // An Archive takes its direction from its constructor: a pointer to a vector writes, a span
    // reads, and the same Serialize serves both. Close is checked before the bytes are handed
    // back, so an incomplete write shows up here and not as a puzzling mismatch later.
    std::vector<std::uint8_t> Write(SceneDocument& doc) {
        std::vector<std::uint8_t> out;
        Archive ar(&out);
        doc.Serialize(ar);
        EXPECT_TRUE(ar.Close());
        return out;
    }
    // The direction is measured relative to the scene. The orientation in a version 3 or 4 header
    // ends up on the pivot, so this is how the tests see it.
    rm::Vector3 PivotDir() const {
        rm::Vector3 dir, up;
        m_ctx.m_pPivot->GetOrientation(m_ctx.m_pScene.get(), dir, up);
        return dir;
    }

    // Constructed before SetUp has filled m_ctx, so the document's constructor cannot count on a
    // scene being there. The context sits in the base class and therefore outlives the document.
    SceneDocument m_doc{m_ctx};
};

// The defaults matter to the read tests too: they choose other values first whenever they must
// tell "read from the file" or "left alone" from "never touched".
TEST_F(SceneDocumentTest, InitialValues) {
    EXPECT_TRUE(m_doc.m_objects.empty());
    EXPECT_EQ(m_doc.m_nObjectCount, 0);
    EXPECT_EQ(m_doc.m_vShadowPoint, (rm::Vector3{0.0f, -15.0f, 0.0f}));
    EXPECT_EQ(m_doc.m_vShadowNormal, (rm::Vector3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(m_doc.m_bSceneRotation, 1);
    EXPECT_EQ(m_doc.m_fRotationSpeed, 0.02f);
    EXPECT_EQ(m_doc.m_nFileVersion, 0);
    EXPECT_EQ(m_doc.m_nWriteVersion, 4);
    EXPECT_EQ(m_ctx.m_pScene->GetSceneBackground(), 0xFFFFFFFFu);
}

TEST_F(SceneDocumentTest, EmptySceneWritesHeaderAndCountZero) {
    std::vector<std::uint8_t> bytes = Write(m_doc);
    // The comparison is byte for byte, so the defaults that Header fills in have to match the
    // initial values of a document. Changing one side means changing the other.
    Bytes expected = Bytes().Header(4, "", 0);
    EXPECT_EQ(bytes, expected.Data());
    EXPECT_TRUE(Read(expected));
    EXPECT_TRUE(m_doc.m_objects.empty());
    EXPECT_EQ(m_doc.m_nFileVersion, 4);
}

TEST_F(SceneDocumentTest, Version3ReadsLikeVersion4) {
    for (std::int32_t version : {4, 3}) {
        SCOPED_TRACE(version);
        m_doc.Clear();
        Bytes b;
        // Header order: version, background colour, shadow point and normal, rotation flag and
        // speed, then the direction and up vectors, the image name and the object count. Nearly
        // every value differs from its default, so a skipped or shifted item shows.
        b.I32(version).U32(0xFF336699).F({0.0f, -4.0f, 0.0f, 0.0f, 1.0f, 0.0f}).I32(0).F(-0.5f);
        b.F({1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}).Str("").I32(1);
        b.Record(version, Path("box10.x"));
        ASSERT_TRUE(Read(b));
        EXPECT_EQ(m_doc.m_nFileVersion, version);
        EXPECT_EQ(m_ctx.m_pScene->GetSceneBackground(), 0xFF336699u);
        EXPECT_EQ(m_doc.m_vShadowPoint.y, -4.0f);
        EXPECT_EQ(m_doc.m_bSceneRotation, 0);
        EXPECT_EQ(m_doc.m_fRotationSpeed, -0.5f);
        EXPECT_NEAR(PivotDir().x, 1.0f, 1e-6f);
        ASSERT_EQ(m_doc.m_objects.size(), 1u);
        EXPECT_EQ(m_doc.m_nObjectCount, 1);
        EXPECT_EQ(m_doc.m_objects[0]->m_vPosition, (rm::Vector3{1.0f, 2.0f, 3.0f}));
        // The pivot belongs to the context and is turned back by hand. Otherwise the second pass
        // could find x = 1 left over from the first and pass without reading the orientation.
        m_ctx.m_pPivot->SetOrientation(m_ctx.m_pScene.get(), {0, 0, 1}, {0, 1, 0});
    }
}

TEST_F(SceneDocumentTest, LegacyFileStartsWithItsBackgroundColour) {
    Bytes b;
    // There is no version word here: the first four bytes are already the colour, and the name and
    // count follow at once. The document reports such a file as version -1.
    b.U32(0xFF000000).Str("").I32(2).Record(-1, Path("box10.x")).Record(-1, Path("box10.x"));
    ASSERT_TRUE(Read(b));
    EXPECT_EQ(m_doc.m_nFileVersion, -1);
    EXPECT_EQ(m_ctx.m_pScene->GetSceneBackground(), 0xFF000000u);
    ASSERT_EQ(m_doc.m_objects.size(), 2u);
    for (auto& obj : m_doc.m_objects) {
        // A legacy record holds neither a shadow flag nor motion values, so the object keeps what
        // it was constructed with, and the shadow must really be built, not just flagged.
        EXPECT_EQ(obj->m_bShadow, 1);
        EXPECT_TRUE(obj->m_pShadow);
        EXPECT_EQ(obj->m_nMotion, 0);
        EXPECT_EQ(obj->m_fVelocity, 0.01f);
    }
}

TEST_F(SceneDocumentTest, Version2KeepsRotationAndCamera) {
    // A version 2 header has no rotation and no orientation. Setting 0, 0.5 and a pivot along x
    // beforehand, all different from the defaults, shows that reading leaves them alone and does
    // not reset them.
    m_doc.m_bSceneRotation = 0;
    m_doc.m_fRotationSpeed = 0.5f;
    m_ctx.m_pPivot->SetOrientation(m_ctx.m_pScene.get(), {1, 0, 0}, {0, 1, 0});
    Bytes b;
    b.I32(2)
        .U32(0xFF112233)
        .F({0.0f, -9.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        .Str("")
        .I32(1)
        .Record(2, Path("box10.x"));
    ASSERT_TRUE(Read(b));
    EXPECT_EQ(m_doc.m_nFileVersion, 2);
    EXPECT_EQ(m_doc.m_bSceneRotation, 0);
    EXPECT_EQ(m_doc.m_fRotationSpeed, 0.5f);
    EXPECT_NEAR(PivotDir().x, 1.0f, 1e-6f);
    EXPECT_EQ(m_doc.m_vShadowPoint.y, -9.0f);
    EXPECT_EQ(m_doc.m_vShadowNormal.z, 1.0f);
    ASSERT_EQ(m_doc.m_objects.size(), 1u);
    EXPECT_EQ(m_doc.m_objects[0]->m_nMotion, 0);
    // The object's shadow lies on the plane just read.
    EXPECT_EQ(m_doc.m_objects[0]->m_pShadow->GetPlanePoint().y, -9.0f);
}

TEST_F(SceneDocumentTest, LongBackgroundNameUsesTheLongPrefix) {
    m_doc.m_strBackgroundImage = std::string(300, 'b') + ".bmp";
    std::vector<std::uint8_t> bytes = Write(m_doc);
    // Offset of the image name: version 4, colour 4, shadow point and normal 24, rotation flag 4,
    // speed 4, direction and up 24, which makes 64 bytes.
    const std::size_t at = 4 + 4 + 24 + 4 + 4 + 24;
    ASSERT_GT(bytes.size(), at + 3);
    EXPECT_EQ(bytes[at], 0xFF);
    // A name too long for the single length byte is written as 0xFF and a 16-bit length, low byte
    // first. Here 300 + 4 = 304 = 0x0130, stored as 0x30, 0x01. The size check above covers these
    // three bytes.
    EXPECT_EQ(bytes[at + 1] | bytes[at + 2] << 8, 304);
    SceneDocument other(m_ctx);
    Archive ar(bytes);
    other.Serialize(ar);
    EXPECT_EQ(other.m_strBackgroundImage, m_doc.m_strBackgroundImage);
}

TEST_F(SceneDocumentTest, RoundTripOfEveryStoredValue) {
    test::WriteSmallBmp(Path("sky.bmp"));
    m_doc.m_strBackgroundImage = Path("sky.bmp");
    m_ctx.m_pScene->SetSceneBackground(0xFF102030);
    m_doc.m_vShadowPoint = {1.0f, -12.0f, 2.0f};
    m_doc.m_vShadowNormal = {0.0f, 1.0f, 0.5f};
    m_doc.m_bSceneRotation = 0;
    m_doc.m_fRotationSpeed = -1.25f;
    // Both vectors have length 1 and are perpendicular (0.6 * 0.8 - 0.8 * 0.6 = 0), so the pivot
    // has nothing to correct and the values can be compared after the trip.
    m_ctx.m_pPivot->SetOrientation(m_ctx.m_pScene.get(), {0, 0.6f, 0.8f}, {0, 0.8f, -0.6f});

    // The reference stays usable after the second AddObject below, because the list holds
    // pointers: growing it moves the pointers, not the objects.
    auto& a = m_doc.AddObject(LoadObject("box10.x", "tex.bmp"));
    a.SetPosition(m_ctx.m_pScene.get(), 4.0f, -2.0f, 7.5f);
    a.AddRotation(0.0f, 1.0f, 0.0f, 0.7f);
    a.SetColor(0xFF804020);
    a.SetScale(1.75f);
    a.m_fPower = 12.0f;
    a.m_fSpecularR = 0.1f, a.m_fSpecularG = 0.2f, a.m_fSpecularB = 0.3f;
    a.m_fEmissiveR = 0.4f, a.m_fEmissiveG = 0.5f, a.m_fEmissiveB = 0.6f;
    a.m_nWrapType = 2;
    a.m_vWrapOrigin = {1, 2, 3}, a.m_vWrapUp = {0, 0, 1}, a.m_vWrapDir = {1, 0, 0};
    a.m_fWrapOriginU = 0.25f, a.m_fWrapOriginV = 0.75f, a.m_fWrapScaleU = 2.0f, a.m_fWrapScaleV = 3.0f;
    a.m_bTransparent = 1;
    a.SetShadow(0);
    a.m_nMotion = 3;
    a.m_fVelocity = -0.03f;
    m_doc.AddObject(LoadObject("box100.x"));  // the built-in texture: no texture name

    std::vector<std::uint8_t> bytes = Write(m_doc);
    // A second context with its own scene and pivot. Reading back into m_ctx would prove little,
    // as the colour and orientation set above would still be there.
    SceneContext ctx2;
    MakeScene(ctx2);
    SceneDocument doc2(ctx2);
    Archive ar(bytes);
    doc2.Serialize(ar);

    EXPECT_EQ(ctx2.m_pScene->GetSceneBackground(), 0xFF102030u);
    EXPECT_TRUE(ctx2.m_pScene->GetSceneBackgroundImage());
    EXPECT_EQ(doc2.m_strBackgroundImage, m_doc.m_strBackgroundImage);
    EXPECT_EQ(doc2.m_vShadowPoint, m_doc.m_vShadowPoint);
    EXPECT_EQ(doc2.m_vShadowNormal, m_doc.m_vShadowNormal);
    EXPECT_EQ(doc2.m_bSceneRotation, 0);
    EXPECT_EQ(doc2.m_fRotationSpeed, -1.25f);
    rm::Vector3 d1, u1, d2, u2;
    m_ctx.m_pPivot->GetOrientation(m_ctx.m_pScene.get(), d1, u1);
    ctx2.m_pPivot->GetOrientation(ctx2.m_pScene.get(), d2, u2);
    EXPECT_NEAR(d2.y, d1.y, 1e-6f);
    EXPECT_NEAR(u2.z, u1.z, 1e-6f);

    ASSERT_EQ(doc2.m_objects.size(), 2u);
    const CVisualObject& b = *doc2.m_objects[0];
    EXPECT_EQ(b.m_vPosition, a.m_vPosition);
    // The member and the frame are checked separately: a reader that only filled in m_vPosition
    // would leave the object standing in the wrong place.
    EXPECT_EQ(b.m_pFrame->GetPosition(ctx2.m_pScene.get()), a.m_vPosition);
    b.m_pFrame->GetOrientation(ctx2.m_pScene.get(), d2, u2);
    a.m_pFrame->GetOrientation(m_ctx.m_pScene.get(), d1, u1);
    EXPECT_NEAR(d2.x, d1.x, 1e-6f);
    EXPECT_NEAR(d2.z, d1.z, 1e-6f);
    EXPECT_EQ(b.m_szMeshFile, a.m_szMeshFile);
    EXPECT_EQ(b.m_szTextureFile, a.m_szTextureFile);
    EXPECT_TRUE(b.m_pTexture);
    EXPECT_EQ(b.m_color, 0xFF804020u);
    // The stored colour must also have reached the faces of the reloaded mesh, since the mesh
    // comes from its ".x" file and knows nothing of the saved colour. The power is checked on the
    // face material below for the same reason.
    EXPECT_EQ(b.m_pMeshBuilder->Faces()[0].color, 0xFF804020u);
    EXPECT_EQ(b.m_fScale, a.m_fScale);
    EXPECT_NEAR(Size(b).x, Size(a).x, 1e-5f);
    EXPECT_EQ(b.m_fPower, 12.0f);
    EXPECT_EQ(b.m_fSpecularR, 0.1f);
    EXPECT_EQ(b.m_fSpecularG, 0.2f);
    EXPECT_EQ(b.m_fSpecularB, 0.3f);
    EXPECT_EQ(b.m_fEmissiveR, 0.4f);
    EXPECT_EQ(b.m_fEmissiveG, 0.5f);
    EXPECT_EQ(b.m_fEmissiveB, 0.6f);
    EXPECT_EQ(b.m_pMeshBuilder->Faces()[0].material->GetPower(), 12.0f);
    EXPECT_EQ(b.m_nWrapType, 0);  // the wrap type is not stored
    EXPECT_EQ(b.m_vWrapOrigin, a.m_vWrapOrigin);
    EXPECT_EQ(b.m_vWrapUp, a.m_vWrapUp);
    EXPECT_EQ(b.m_vWrapDir, a.m_vWrapDir);
    EXPECT_EQ(b.m_fWrapOriginU, 0.25f);
    EXPECT_EQ(b.m_fWrapOriginV, 0.75f);
    EXPECT_EQ(b.m_fWrapScaleU, 2.0f);
    EXPECT_EQ(b.m_fWrapScaleV, 3.0f);
    EXPECT_EQ(b.m_bTransparent, 1);
    EXPECT_TRUE(b.m_pTexture->GetDecalTransparency());
    EXPECT_EQ(b.m_bShadow, 0);
    // The flag and the shadow have to agree: a new object has a shadow, so a stored 0 must remove
    // it or keep it from being made.
    EXPECT_FALSE(b.m_pShadow);
    EXPECT_EQ(b.m_nMotion, 3);
    EXPECT_EQ(b.m_fVelocity, -0.03f);

    const CVisualObject& c = *doc2.m_objects[1];
    EXPECT_FALSE(c.m_pTexture);
    EXPECT_EQ(c.m_szTextureFile, "");
    EXPECT_TRUE(c.m_pShadow);
}

// Loading fits this 100 unit wide box to 24 units, a scale of 0.24. A stored scale of 1 is
// therefore not a no-op: if the reader skipped it, the object would come back 24 wide instead of
// 100. The wrap width has to follow the restored size as well.
TEST_F(SceneDocumentTest, ObjectsComeBackAtTheScaleTheyWereSavedWith) {
    auto& fitted = m_doc.AddObject(LoadObject("box100.x"));
    auto& unit = m_doc.AddObject(LoadObject("box100.x"));
    ASSERT_FLOAT_EQ(fitted.m_fScale, 0.24f);
    unit.SetScale(1.0f);
    unit.m_fScale = 1.0f;  // exactly, as a user who scales back can reach it
    std::vector<std::uint8_t> bytes = Write(m_doc);
    m_doc.Clear();
    Archive ar(bytes);
    m_doc.Serialize(ar);
    ASSERT_EQ(m_doc.m_objects.size(), 2u);
    EXPECT_FLOAT_EQ(m_doc.m_objects[0]->m_fScale, 0.24f);
    EXPECT_NEAR(Size(*m_doc.m_objects[0]).x, 24.0f, 1e-4f);
    EXPECT_EQ(m_doc.m_objects[1]->m_fScale, 1.0f);
    EXPECT_NEAR(Size(*m_doc.m_objects[1]).x, 100.0f, 1e-4f);
    EXPECT_NEAR(m_doc.m_objects[1]->m_fWrapWidth, 100.0f, 1e-4f);
}

TEST_F(SceneDocumentTest, MissingMeshDropsItsObjectWithOneMessage) {
    Bytes b = Bytes().Header(4, "", 3);
    b.Record(4, Path("box10.x")).Record(4, Path("gone.x")).Record(4, Path("box10.x"));
    b.Record(4, "");  // never reached: only three are announced
    // Counted before reading, so that the check below sees just the frames the objects add.
    const std::size_t frames = m_ctx.m_pScene->GetChildren().size();
    ASSERT_TRUE(Read(b));
    EXPECT_EQ(m_doc.m_objects.size(), 2u);
    EXPECT_EQ(m_ctx.m_pScene->GetChildren().size(), frames + 2);  // no empty frame left for the dropped one
    // The header announced 3. The count is brought down to the objects really kept, so that it
    // matches the number of records a later save writes.
    EXPECT_EQ(m_doc.m_nObjectCount, 2);
    // The object's own text, then the name and the loader's reason.
    EXPECT_EQ(m_messages.m_messages,
              std::vector<std::string>{"Unable to Load Mesh\n" + Path("gone.x") + ": file not found"});
    // The next save writes the smaller count.
    EXPECT_EQ(ReadSceneFileInfo(Write(m_doc)).header.objectCount, 2);
}

TEST_F(SceneDocumentTest, LongNamesInAFileAreRefused) {
    // The limit applies to the full path, folder included, so 130 letters exceed 127 in any
    // folder. A refused mesh name costs the whole object and gives a message; a refused texture
    // name only costs the texture and gives none. Reading still goes on at the right place, which
    // the surviving second object shows.
    std::string longMesh = Path(std::string(130, 'x') + ".x");
    Bytes b =
        Bytes().Header(4, "", 2).Record(4, longMesh).Record(4, Path("box10.x"), Path(std::string(130, 't')));
    ASSERT_TRUE(Read(b));
    ASSERT_EQ(m_doc.m_objects.size(), 1u);
    EXPECT_FALSE(m_doc.m_objects[0]->m_pTexture);
    EXPECT_EQ(m_doc.m_objects[0]->m_szTextureFile, "");
    EXPECT_EQ(m_messages.m_messages, std::vector<std::string>{"Unable to Load Mesh\n" + longMesh +
                                                              ": the name is longer than 127 characters"});
}

TEST_F(SceneDocumentTest, TruncatedFileKeepsTheObjectsReadSoFar) {
    Bytes b = Bytes().Header(4, "", 3).Record(4, Path("box10.x")).Record(4, Path("box10.x"));
    const std::size_t whole = b.Size();
    b.Record(4, Path("box10.x"));
    // The third record starts at whole, and 20 bytes of it are left: enough for its 12 bytes of
    // position and the start of the mesh name, but not for an object.
    std::span<const std::uint8_t> cut(b.Data().data(), whole + 20);
    EXPECT_FALSE(Read(cut));
    EXPECT_EQ(m_doc.m_objects.size(), 2u);
    // The count falls to 2 although the header said 3 and reading ended with an exception, so the
    // adjustment must also happen on that way out.
    EXPECT_EQ(m_doc.m_nObjectCount, 2);
    EXPECT_TRUE(m_messages.m_messages.empty());

    // Through the file: the end-of-file error comes back as a status.
    std::FILE* f = std::fopen(Path("cut.zvw").c_str(), "wb");
    std::fwrite(cut.data(), 1, cut.size(), f);
    std::fclose(f);
    m_doc.Clear();
    SceneReadResult result = ReadSceneFile(m_doc, Path("cut.zvw"));
    EXPECT_EQ(result.status, SceneReadStatus::EndOfFile);
    EXPECT_NE(result.message.find("cut.zvw"), std::string::npos);
    EXPECT_EQ(m_doc.m_objects.size(), 2u);
    EXPECT_EQ(ReadSceneFile(m_doc, Path("none.zvw")).status, SceneReadStatus::CannotOpen);
    // On Linux a folder can be opened for reading and only fails once it is read, so it needs a
    // case of its own beside the missing file. Both must give CannotOpen and not an early end of
    // file.
    std::filesystem::create_directory(Path("folder.zvw"));
    EXPECT_EQ(ReadSceneFile(m_doc, Path("folder.zvw")).status, SceneReadStatus::CannotOpen);
}

TEST_F(SceneDocumentTest, WriteSceneFileReplacesTheFileOnlyWhenComplete) {
    m_doc.AddObject(LoadObject("box10.x"));
    std::string error;
    ASSERT_TRUE(WriteSceneFile(m_doc, Path("s.zvw"), &error)) << error;
    SceneFileInfo info = ReadSceneFileInfo(Path("s.zvw"));
    EXPECT_TRUE(info.complete);
    EXPECT_EQ(info.records.size(), 1u);
    EXPECT_FALSE(WriteSceneFile(m_doc, Path("no/such/dir/s.zvw"), &error));
    EXPECT_FALSE(error.empty());
    // The four entries are box10.x, box100.x and tex.bmp from SetUp plus s.zvw. A leftover
    // temporary would make five.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 4);  // no temporary left
}

TEST_F(SceneDocumentTest, SavingThroughALinkKeepsTheLinkAndThePermissions) {
    namespace fs = std::filesystem;
    m_doc.AddObject(LoadObject("box10.x"));
    ASSERT_TRUE(WriteSceneFile(m_doc, Path("real.zvw")));
    // A file written anew gets its mode from the process defaults, so owner-only access survives
    // only if the save carries the old mode over.
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(Path("real.zvw"), ownerOnly);
    fs::create_symlink(Path("real.zvw"), Path("link.zvw"));
    // Links planted where a temporary might go are never written through.
    std::ofstream(Path("victim")) << "keep";
    const std::string pid = std::to_string(::getpid());
    // With process id 4711 these are link.zvw.tmp-4711 and real.zvw.tmp-4711-0. Opening either one
    // for plain writing would follow the link and empty the file behind it.
    for (const std::string& planted : {Path("link.zvw.tmp-") + pid, Path("real.zvw.tmp-") + pid + "-0"})
        fs::create_symlink(Path("victim"), planted);

    m_doc.AddObject(LoadObject("box10.x"));
    std::string error;
    ASSERT_TRUE(WriteSceneFile(m_doc, Path("link.zvw"), &error)) << error;
    // Renaming a finished temporary onto link.zvw would put a plain file in place of the link and
    // leave real.zvw with one record. The save has to find the link's target and replace that.
    EXPECT_TRUE(fs::is_symlink(Path("link.zvw")));
    EXPECT_EQ(ReadSceneFileInfo(Path("real.zvw")).records.size(), 2u);
    EXPECT_EQ(fs::status(Path("real.zvw")).permissions() & fs::perms::all, ownerOnly);
    std::ifstream victim(Path("victim"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep");
}

TEST_F(SceneDocumentTest, ClearEmptiesObjectsAndBackground) {
    auto& obj = m_doc.AddObject(LoadObject("box10.x"));
    // Copied before Clear, because obj refers to an object the document owns and must not be used
    // afterwards. The frame handle still lets the test see that the mesh was taken out of it.
    auto frame = obj.m_pFrame;
    m_doc.m_strBackgroundImage = "x.bmp";
    m_ctx.m_pScene->SetSceneBackground(0xFF000000);
    m_doc.m_fRotationSpeed = 0.3f;
    m_doc.Clear();
    EXPECT_TRUE(m_doc.m_objects.empty());
    EXPECT_EQ(m_doc.m_nObjectCount, 0);
    EXPECT_TRUE(frame->GetVisuals().empty());
    EXPECT_EQ(m_doc.m_strBackgroundImage, "");
    EXPECT_EQ(m_ctx.m_pScene->GetSceneBackground(), 0xFFFFFFFFu);
    // Clear leaves the rotation settings alone; only the objects, the image name and the
    // background colour go back to their initial state.
    EXPECT_EQ(m_doc.m_fRotationSpeed, 0.3f);
}

TEST_F(SceneDocumentTest, SaverReadsTheHeaderThenOneRecordAtATime) {
    Bytes v2;
    // Both old forms announce no objects, so the refusal has to come from the version alone and
    // not from trouble with a record.
    v2.I32(2).U32(0).F({0, 0, 0, 0, 1, 0}).Str("").I32(0);
    Bytes legacy;
    legacy.U32(0x00FFFFFF).Str("").I32(0);
    for (const Bytes* old : {&v2, &legacy}) {
        std::FILE* f = std::fopen(Path("old.zvw").c_str(), "wb");
        std::fwrite(old->Data().data(), 1, old->Size(), f);
        std::fclose(f);
        SceneRecordStream stream;
        // The message goes in and comes out: OpenScene replaces it for a file that is too old, but
        // leaves the caller's text standing when the file cannot be opened, as checked further
        // down.
        std::string message = "Error";
        EXPECT_EQ(stream.OpenScene(m_doc, Path("old.zvw"), message), 0);
        EXPECT_EQ(message, Path("old.zvw") + " was not created with\nZenVu version 3 or greater.");
    }

    Bytes b;
    b.I32(4).U32(0xFF0000FF).F({0, -2, 0, 0, 1, 0}).I32(1).F(0.5f).F({0, 0, 1, 0, 1, 0}).Str("").I32(3);
    b.Record(4, Path("box10.x")).Record(4, Path("gone.x")).Record(4, Path("box10.x"));
    std::FILE* f = std::fopen(Path("s.zvw").c_str(), "wb");
    std::fwrite(b.Data().data(), 1, b.Size(), f);
    std::fclose(f);

    SceneRecordStream stream;
    std::string message = "Error";
    EXPECT_EQ(stream.OpenScene(m_doc, Path("nothere.zvw"), message), 0);
    EXPECT_EQ(message, "Error");
    ASSERT_EQ(stream.OpenScene(m_doc, Path("s.zvw"), message), 1);
    EXPECT_EQ(stream.m_nRecords, 3);
    EXPECT_EQ(m_ctx.m_pScene->GetSceneBackground(), 0xFF0000FFu);
    EXPECT_EQ(m_doc.m_vShadowPoint.y, -2.0f);
    // OpenScene stops after the header. The three announced records wait until they are asked for
    // one by one.
    EXPECT_TRUE(m_doc.m_objects.empty());

    // The motion step already turns the scene.
    m_ctx.m_pScene->Move(1.0f);
    // The header sets direction (0, 0, 1) and speed 0.5, so one step of 1.0 turns the pivot by 0.5
    // radians and x becomes sin(0.5), about 0.479. No object is needed for that.
    EXPECT_NEAR(PivotDir().x, std::sin(0.5f), 1e-5f);

    // True means a record was taken from the stream, not that an object was added: the second call
    // meets gone.x, reports it and still returns true. After the third nothing is pending.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(stream.ReadNextRecord(m_doc));
    EXPECT_FALSE(stream.HasPending());
    EXPECT_FALSE(stream.ReadNextRecord(m_doc));
    EXPECT_EQ(m_doc.m_objects.size(), 2u);
    EXPECT_EQ(m_doc.m_nObjectCount, 2);
    EXPECT_EQ(m_messages.m_messages.size(), 1u);
    stream.Close();

    // A file cut inside a record ends the reading quietly.
    f = std::fopen(Path("cut.zvw").c_str(), "wb");
    std::fwrite(b.Data().data(), 1, b.Size() - 10, f);
    std::fclose(f);
    m_doc.Clear();
    ASSERT_EQ(stream.OpenScene(m_doc, Path("cut.zvw"), message), 1);
    int reads = 0;
    while (stream.ReadNextRecord(m_doc)) ++reads;
    // The first record gives an object, the second lacks its mesh and the third breaks off. That
    // last call still returns true, and the one after it ends the loop, hence 3 reads but 1
    // object.
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(m_doc.m_objects.size(), 1u);
}

TEST_F(SceneDocumentTest, SaverStreamOpenedAgainTurnsTheSceneOnce) {
    Bytes b;
    b.I32(4).U32(0xFFFFFFFF).F({0, -15, 0, 0, 1, 0}).I32(1).F(0.5f).F({0, 0, 1, 0, 1, 0}).Str("").I32(0);
    std::FILE* f = std::fopen(Path("s.zvw").c_str(), "wb");
    std::fwrite(b.Data().data(), 1, b.Size(), f);
    std::fclose(f);
    SceneRecordStream stream;
    std::string message;
    ASSERT_EQ(stream.OpenScene(m_doc, Path("s.zvw"), message), 1);
    // Opening twice on the same stream must leave one motion step on the scene. With two, a single
    // Move would turn by 1.0 radian and x would be about 0.841 instead of 0.479.
    ASSERT_EQ(stream.OpenScene(m_doc, Path("s.zvw"), message), 1);
    m_ctx.m_pScene->Move(1.0f);
    EXPECT_NEAR(PivotDir().x, std::sin(0.5f), 1e-5f);
}

}  // namespace
}  // namespace zv
