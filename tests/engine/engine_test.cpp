/*
 * Exercises Engine through its public calls: creation with good and bad arguments, file lookup,
 * the tick over scenes and devices, and random vectors. Tests make their own engine, so a search
 * path or random seed set in one does not reach the next. The file tests build a folder under
 * /tmp, load through the engine and then remove the folder. D3DPATH and the current folder belong
 * to the whole process, so the tests that set them also clear or restore them.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/engine.h"

namespace rm {
namespace {

TEST(EngineTest, CreateCallsRefuseBadInput) {
    auto engine = Engine::Create();
    auto device = engine->CreateDevice(64, 48);
    ASSERT_NE(device, nullptr);
    auto camera = engine->CreateFrame(nullptr);
    EXPECT_EQ(engine->CreateDevice(0, 10), nullptr);
    // Either dimension can cause the refusal: a width of 0 above, a height of 16385 here. The 1 x
    // 1 device below shows that the smallest size is accepted.
    EXPECT_EQ(engine->CreateDevice(10, 16385), nullptr);
    EXPECT_NE(engine->CreateDevice(1, 1), nullptr);

    EXPECT_NE(engine->CreateViewport(device, camera, 0, 0, 64, 48), nullptr);
    // Touching the far edges is allowed: 32 + 32 = 64 and 24 + 24 = 48, exactly the device size.
    // The calls below go one pixel past it, as in 1 + 64 = 65.
    EXPECT_NE(engine->CreateViewport(device, camera, 32, 24, 32, 24), nullptr);
    EXPECT_EQ(engine->CreateViewport(nullptr, camera, 0, 0, 64, 48), nullptr);
    EXPECT_EQ(engine->CreateViewport(device, nullptr, 0, 0, 64, 48), nullptr);
    EXPECT_EQ(engine->CreateViewport(device, camera, 1, 0, 64, 48), nullptr);
    EXPECT_EQ(engine->CreateViewport(device, camera, 0, 0, 64, 49), nullptr);
    EXPECT_EQ(engine->CreateViewport(device, camera, -1, 0, 10, 10), nullptr);
    EXPECT_EQ(engine->CreateViewport(device, camera, 0, 0, 0, 10), nullptr);
    // The sum x + width does not fit a 32-bit int. Wrapped, it would be -32 and pass a plain
    // "right edge <= 64" check, so the bounds test must not rely on that sum.
    EXPECT_EQ(engine->CreateViewport(device, camera, 0x7FFFFFF0, 0, 0x7FFFFFF0, 10), nullptr);

    auto mesh = engine->CreateMeshBuilder();
    auto light = engine->CreateLightRGB(LightType::Directional, 1, 1, 1);
    ASSERT_NE(light, nullptr);
    // The cast makes a value with no valid light type behind it; the call must answer null and not
    // build a light.
    EXPECT_EQ(engine->CreateLightRGB(static_cast<LightType>(9), 1, 1, 1), nullptr);
    EXPECT_NE(engine->CreateShadow(mesh, light, 0, 0, 0, 0, 1, 0), nullptr);
    // The last three numbers form a vector that must have a length: (0, 1, 0) is accepted above,
    // (0, 0, 0) is refused here.
    EXPECT_EQ(engine->CreateShadow(mesh, light, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(engine->CreateShadow(mesh, nullptr, 0, 0, 0, 0, 1, 0), nullptr);
    auto shadow = engine->CreateShadow(mesh, light, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(engine->CreateShadow(shadow, light, 0, 0, 0, 0, 1, 0), nullptr);  // not a mesh

    EXPECT_NE(engine->CreateWrap(WrapType::Flat, nullptr, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1), nullptr);
    // After the origin come two direction vectors. The accepted call uses (0, 0, 1) and (0, 1, 0);
    // this one zeroes the first, and the next makes them parallel with (0, 0, 1) and (0, 0, 2),
    // which leaves no plane to map onto.
    EXPECT_EQ(engine->CreateWrap(WrapType::Flat, nullptr, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(engine->CreateWrap(WrapType::Flat, nullptr, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(engine->CreateWrap(static_cast<WrapType>(4), nullptr, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1),
              nullptr);

    auto parent = engine->CreateFrame(nullptr);
    auto child = engine->CreateFrame(parent);
    EXPECT_EQ(child->GetParent(), parent.get());
}

TEST(EngineTest, SearchPathComesFromD3dPath) {
    // Both ':' and ';' separate entries. The variable must be set before Create() and is cleared
    // before the path is read, so the engine has to keep its own copy.
    setenv("D3DPATH", "/a/b:/c;relative", 1);
    auto engine = Engine::Create();
    unsetenv("D3DPATH");
    EXPECT_EQ(engine->GetSearchPath(), (std::vector<std::string>{"/a/b", "/c", "relative"}));
    engine->AddSearchPath("/d");
    // Setting replaces the whole list, including the entries from D3DPATH and "/d"; adding
    // appends, which leaves just "/e" and "/f".
    engine->SetSearchPath("/e");
    engine->AddSearchPath("/f");
    EXPECT_EQ(engine->GetSearchPath(), (std::vector<std::string>{"/e", "/f"}));
    // With the variable unset a new engine starts with an empty path, so nothing leaks over from
    // the first engine.
    EXPECT_EQ(Engine::Create()->GetSearchPath(), std::vector<std::string>{});
    std::string error;
    // A failed load returns null and puts the requested name in the error text, so that a user can
    // tell which file is absent.
    EXPECT_EQ(engine->LoadTexture("no-such-texture.bmp", &error), nullptr);
    EXPECT_NE(error.find("no-such-texture.bmp"), std::string::npos);
}

TEST(EngineTest, LoadTextureSearchesThePathWithoutRegardToCase) {
    // mkdtemp overwrites the six X's in place, so this must be a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/zv-engine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    std::filesystem::create_directories(dir / "Maps");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the engine reads it.
    std::ofstream(dir / "Maps" / "Red.PPM", std::ios::binary) << "P3\n1 1\n255\n255 0 0\n";
    auto engine = Engine::Create();
    // The first entry does not exist and has to be passed over. In the second, the folder differs
    // in case from "Maps", as "red.ppm" does from "Red.PPM".
    engine->SetSearchPath("/nonexistent:" + (dir / "maps").string());
    std::string error;
    auto texture = engine->LoadTexture("red.ppm", &error);
    // Removed before the assertions, because a failing ASSERT returns from the test at once and
    // would leave the folder behind. The texture must therefore hold its pixels in memory.
    std::filesystem::remove_all(dir);
    ASSERT_NE(texture, nullptr) << error;
    EXPECT_EQ(texture->GetWidth(), 1);
    // The mask drops the top byte, so the check covers just red, green and blue.
    EXPECT_EQ(texture->Texel(0, 0) & 0xFFFFFF, 0xFF0000u);
}

// A 1 x 1 24-bit BMP of one blue pixel.
void WriteTinyBmp(const std::filesystem::path& path) {
    const unsigned char bmp[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40,  0, 0, 0, 1, 0,
                                   0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,   0, 0, 0, 0, 0,
                                   0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 255, 0, 0, 0};
    // sizeof gives all 58 bytes because bmp is an array here, not a pointer. The stream closes at
    // the end of the statement.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
}

TEST(EngineTest, LoadMeshFindsTheMeshAndItsTexturesWithoutRegardToCase) {
    char pattern[] = "/tmp/zv-engine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    WriteTinyBmp(dir / "Checker.BMP");  // the mesh names "checker.bmp"
    auto engine = Engine::Create();
    engine->AddSearchPath(dir.string());
    MeshBuilder mesh;
    std::string error;
    // The fixture folder is joined to the name by literal concatenation, so ZV_FIXTURES_DIR must
    // expand to a string literal.
    const bool loaded = engine->LoadMesh(mesh, ZV_FIXTURES_DIR "/mesh/BOX_MATERIALS.X", &error);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(loaded) << error;
    // Faces without a texture are skipped by the loop; the flag keeps the test from passing when
    // no face has one.
    bool textured = false;
    for (const MeshFace& f : mesh.Faces())
        if (f.texture) {
            textured = true;
            EXPECT_EQ(f.texture->Texel(0, 0) & 0xFFFFFF, 0x0000FFu);
        }
    EXPECT_TRUE(textured);
}

TEST(EngineTest, TexturesNamedWithAnotherSystemsPathAreFoundByTheirLastName) {
    // The mesh names "C:\\Art\\Maps\\Windows_Path_Texture.BMP". Its last
    // component is looked for beside the mesh, then in the current folder,
    // then on the search path; the current folder is elsewhere each time.
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/zv-engine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    for (const char* sub : {"mesh", "cwd", "path"}) fs::create_directories(dir / sub);
    // Copied into the temporary tree so that the test controls what lies beside the mesh.
    fs::copy_file(ZV_FIXTURES_DIR "/mesh/windows_path_texture.x", dir / "mesh" / "quad.x");
    // The current folder is shared by the whole process; it is saved here and put back at the end
    // for the tests that follow.
    const fs::path before = fs::current_path();
    fs::current_path(dir / "cwd");
    for (const char* where : {"mesh", "cwd", "path", ""}) {
        SCOPED_TRACE(where);
        // Clears the copy left by the previous round. fs::remove just returns false for a file
        // that is not there.
        for (const char* sub : {"mesh", "cwd", "path"}) fs::remove(dir / sub / "windows_path_texture.bmp");
        if (*where)
            fs::copy_file(ZV_FIXTURES_DIR "/mesh/windows_path_texture.bmp",
                          dir / where / "windows_path_texture.bmp");
        auto engine = Engine::Create();
        engine->SetSearchPath((dir / "path").string());
        MeshBuilder mesh;
        std::string error;
        // Loading must succeed in the last round too: a texture that cannot be found does not fail
        // the mesh.
        ASSERT_TRUE(engine->LoadMesh(mesh, (dir / "mesh" / "quad.x").string(), &error)) << error;
        ASSERT_EQ(mesh.GetFaceCount(), 1u);
        const std::shared_ptr<Texture>& texture = mesh.Faces()[0].texture;
        if (!*where) {
            EXPECT_EQ(texture, nullptr);  // nowhere: the face stays untextured
            continue;
        }
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), 2);
        EXPECT_EQ(texture->Texel(0, 0) & 0xFFFFFF, 0xFF0000u);  // the bottom row's red
    }
    fs::current_path(before);
    fs::remove_all(dir);
}

TEST(EngineTest, TickMovesEachSceneOnceAndUpdatesEveryDevice) {
    auto engine = Engine::Create();
    auto sceneA = engine->CreateFrame(nullptr);
    auto sceneB = engine->CreateFrame(nullptr);
    auto cameraA1 = engine->CreateFrame(sceneA);
    // This camera hangs two levels below the scene, so the tick has to walk up to the root and not
    // stop at the camera's parent.
    auto cameraA2 = engine->CreateFrame(engine->CreateFrame(sceneA));
    auto cameraB = engine->CreateFrame(sceneB);
    auto lonely = engine->CreateFrame(nullptr);  // no viewport looks at it
    int movesA = 0, movesB = 0, movesLonely = 0;
    float seen = 0;
    sceneA->AddMoveCallback([&](Frame&, float d) {
        ++movesA;
        seen = d;
    });
    sceneB->AddMoveCallback([&](Frame&, float) { ++movesB; });
    lonely->AddMoveCallback([&](Frame&, float) { ++movesLonely; });
    sceneA->SetRotation(nullptr, 0, 1, 0, 0.1f);

    auto device1 = engine->CreateDevice(32, 32);
    auto device2 = engine->CreateDevice(32, 32);
    int updates1 = 0, updates2 = 0;
    // The present hook counts device updates without needing a window.
    device1->SetPresentHook([&](const Device&) { ++updates1; });
    device2->SetPresentHook([&](const Device&) { ++updates2; });
    // The results must be kept: the engine does not keep a viewport alive, as the reset of v3
    // further down shows.
    auto v1 = engine->CreateViewport(device1, cameraA1, 0, 0, 16, 32);
    auto v2 = engine->CreateViewport(device1, cameraA2, 16, 0, 16, 32);
    auto v3 = engine->CreateViewport(device2, cameraB, 0, 0, 32, 32);

    EXPECT_TRUE(engine->Tick(0.5f));
    EXPECT_EQ(movesA, 1);  // two viewports on scene A, moved once
    EXPECT_EQ(seen, 0.5f);
    EXPECT_EQ(movesB, 1);
    EXPECT_EQ(movesLonely, 0);
    EXPECT_EQ(updates1, 1);
    EXPECT_EQ(updates2, 1);
    // The spin is 0.1 radians per unit of time, so a tick of 0.5 turns the scene by 0.05. Row 2 is
    // the frame's z axis, and turning it about +y gives it an x part of sin(0.05), about 0.04998.
    EXPECT_NEAR(sceneA->GetTransform().m[2][0], std::sin(0.05f), 1e-6f);

    // A dropped viewport no longer moves its scene.
    v3.reset();
    EXPECT_TRUE(engine->Tick(1.0f));
    EXPECT_EQ(movesA, 2);
    EXPECT_EQ(movesB, 1);
    EXPECT_EQ(updates2, 2);  // the device is still alive and still updated
}

TEST(EngineTest, VectorRandomGivesUnitVectorsSpreadOverTheSphere) {
    auto engine = Engine::Create();
    engine->SeedRandom(7);
    Vector3 sum{};
    int octants[8] = {};
    for (int i = 0; i < 4000; ++i) {
        const Vector3 v = engine->VectorRandom();
        ASSERT_NEAR(Length(v), 1.0f, 1e-5f);
        sum += v;
        // Each comparison gives one bit: x is 1, y is 2, z is 4. A vector with signs (+, -, +)
        // counts in octant 5.
        ++octants[(v.x > 0) | ((v.y > 0) << 1) | ((v.z > 0) << 2)];
    }
    // For an even spread the mean of 4000 unit vectors has a length near 1 / sqrt(4000), about
    // 0.016, so 0.05 leaves room for chance but catches a bias.
    EXPECT_LT(Length(sum / 4000.0f), 0.05f);
    // An even spread puts about 500 vectors in each octant, with a standard deviation near 21; 400
    // is almost five deviations below that.
    for (int n : octants) EXPECT_GT(n, 400);
    engine->SeedRandom(7);
    const Vector3 a = engine->VectorRandom();
    engine->SeedRandom(7);
    // Exact equality is intended: the same seed must repeat the same sequence, bit for bit.
    EXPECT_EQ(engine->VectorRandom(), a);
}

}  // namespace
}  // namespace rm
