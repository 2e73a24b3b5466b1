// What a face looks like: lighting, flat and Gouraud shading, textures on
// meshes, wireframe and points, shadows and chrome.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/engine/raster_scene_fixture.h"

namespace rm {
namespace {

using namespace rm::testing;

// Picks one 8-bit channel out of a packed pixel. In these tests shift 16 is red, 8 is green and 0
// is blue; the mask drops whatever lies above the chosen byte.
int Channel(std::uint32_t c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

::testing::AssertionResult ColorNear(std::uint32_t actual, float r, float g, float b, int tolerance = 1) {
    const int er = static_cast<int>(std::lround(r * 255)), eg = static_cast<int>(std::lround(g * 255)),
              eb = static_cast<int>(std::lround(b * 255));
    if (std::abs(Channel(actual, 16) - er) <= tolerance && std::abs(Channel(actual, 8) - eg) <= tolerance &&
        std::abs(Channel(actual, 0) - eb) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << Channel(actual, 16) << ", " << Channel(actual, 8) << ", " << Channel(actual, 0)
           << "), expected (" << er << ", " << eg << ", " << eb << ")";
}

// Hangs a grey light of the given level on a new frame under the root and turns that frame so its
// z axis points along travel, the way the light moves rather than the way to the light. The frame
// is returned so a caller can still reach the light through it, as the shadow test does.
std::shared_ptr<Frame> AddLight(SceneFixture& s, LightType type, float level,
                                const Vector3& travel = {0, 0, 1}) {
    auto frame = s.engine->CreateFrame(s.root);
    // The up vector must not be parallel to the direction, or no orientation can be built from the
    // pair. Light going straight down, (0, -1, 0), therefore takes z as its up vector; flatter
    // directions take y.
    frame->SetOrientation(nullptr, travel, std::fabs(travel.y) > 0.9f ? Vector3{0, 0, 1} : Vector3{0, 1, 0});
    frame->AddLight(s.engine->CreateLightRGB(type, level, level, level));
    return frame;
}

// Renders one small quad per case in a fresh scene and checks the pixel at its middle. The quad
// faces the camera with normal (0, 0, -1), so N.L is the z component of a unit travel vector: 1
// head-on, 0.5 for the 60-degree case, and -1 from behind, which must count as 0.
TEST(RasterShadingTest, LitColourFollowsLightsAndMaterial) {
    struct Case {
        const char* name;
        RenderQuality quality;
        float ambient, directional;
        Vector3 travel;
        bool emissive, specular;
        float r, g, b;
    };
    // The face colour shared by the cases. With ambient 0.5 plus head-on light 1 it is scaled by
    // 1.5 to (0.6, 0.3, 1.2), and just the blue is cut to 1. Clamping the summed light to 1 before
    // the multiplication would give (0.4, 0.2, 0.8) and fail.
    const float F[3] = {0.4f, 0.2f, 0.8f};
    const float s60 = std::sqrt(3.0f) / 2.0f;
    const Case cases[] = {
        {"no light is black", kRenderFlat, 0, 0, {0, 0, 1}, false, false, 0, 0, 0},
        {"ambient scales the colour", kRenderFlat, 0.5f, 0, {0, 0, 1}, false, false, 0.2f, 0.1f, 0.4f},
        {"ambient and head-on light add and clamp",
         kRenderFlat,
         0.5f,
         1,
         {0, 0, 1},
         false,
         false,
         0.6f,
         0.3f,
         1.0f},
        {"a light at 60 degrees gives half",
         kRenderFlat,
         0,
         1,
         {0, -s60, 0.5f},
         false,
         false,
         0.2f,
         0.1f,
         0.4f},
        {"a light from behind gives nothing", kRenderFlat, 0, 1, {0, 0, -1}, false, false, 0, 0, 0},
        {"emissive shows without lights", kRenderFlat, 0, 0, {0, 0, 1}, true, false, 0.1f, 0.2f, 0.3f},
        {"specular highlight head-on", kRenderFlat, 0, 1, {0, 0, 1}, false, true, 1.0f, 1.0f, 1.0f},
        {"unlit is the raw colour", kRenderUnlitFlat, 0.5f, 1, {0, 0, 1}, true, true, 0.4f, 0.2f, 0.8f},
        {"Gouraud agrees on a flat quad", kRenderGouraud, 0.5f, 1, {0, 0, 1}, false, false, 0.6f, 0.3f, 1.0f},
    };
    for (const Case& c : cases) {
        SceneFixture s;
        s.device->SetQuality(c.quality);
        auto mesh = s.AddMesh(FacingQuad(-1, -1, 1, 1, 10, CreateColorRGB(F[0], F[1], F[2])));
        if (c.ambient > 0) AddLight(s, LightType::Ambient, c.ambient);
        if (c.directional > 0) AddLight(s, LightType::Directional, c.directional, c.travel);
        // Cases without emissive or specular keep the mesh's default material, so they also cover
        // a mesh that was never given one. The unlit case sets both terms and has lights in the
        // scene, yet expects the plain face colour.
        if (c.emissive || c.specular) {
            auto material = s.engine->CreateMaterial(c.specular ? 10.0f : 0.0f);
            material->SetSpecular(c.specular ? 1.0f : 0.0f, c.specular ? 1.0f : 0.0f,
                                  c.specular ? 1.0f : 0.0f);
            if (c.emissive) material->SetEmissive(0.1f, 0.2f, 0.3f);
            mesh->SetMaterial(material);
        }
        s.Draw();
        EXPECT_TRUE(ColorNear(s.At(32, 32), c.r, c.g, c.b)) << c.name;
    }
}

// Covers lights for which position matters. The face normal is (0, 0, -1) and the face centre is
// (0, 0, 10), so expected is N.L times the attenuation factor. As the quad and the light are both
// white, the same number holds for the three channels.
TEST(RasterShadingTest, PositionalLightsFallOffAndAim) {
    // A white quad at z = 10 facing the camera, its frame at the origin.
    struct Case {
        const char* name;
        LightType type;
        Vector3 position;
        float att0, att1;
        float expected;
    };
    const Case cases[] = {
        // 5 units in front of the face centre: full incidence, 1 / (1 + 0.1 * 5).
        {"point light with linear attenuation", LightType::Point, {0, 0, 5}, 1.0f, 0.1f, 1.0f / 1.5f},
        // Off to the side: L = norm((4, 0, 7) - (0, 0, 10)) = (0.8, 0, -0.6).
        {"point light at an angle", LightType::Point, {4, 0, 7}, 1.0f, 0.0f, 0.6f},
        // Parallel point: the direction runs from the light to the object's origin
        // (0, 0, 0), not to the face: L = norm(0, 3, -4), so N.L = 0.8.
        {"parallel point aims at the object origin", LightType::ParallelPoint, {0, 3, -4}, 1.0f, 0.0f, 0.8f},
        {"point light behind the face", LightType::Point, {0, 0, 12}, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SceneFixture s;
        s.device->SetQuality(kRenderFlat);
        s.AddMesh(FacingQuad(-1, -1, 1, 1, 10));
        auto frame = s.engine->CreateFrame(s.root);
        frame->SetPosition(nullptr, c.position.x, c.position.y, c.position.z);
        auto light = s.engine->CreateLightRGB(c.type, 1, 1, 1);
        // The third coefficient stays 0, so the cases cover constant and linear falloff. With (1,
        // 0) distance has no effect and the result is N.L alone.
        light->SetAttenuation(c.att0, c.att1, 0);
        frame->AddLight(light);
        s.Draw();
        EXPECT_TRUE(ColorNear(s.At(32, 32), c.expected, c.expected, c.expected)) << c.name;
    }
}

// The light comes from L = (0.6, 0, -0.8). The left normal gives -0.36 + 0.64 = 0.28, the right
// one 0.36 + 0.64 = 1, and the face normal (0, 0, -1) gives 0.8. Flat shading must show 0.8 across
// the quad, while Gouraud shading must ramp from 0.28 to 1.
TEST(RasterShadingTest, FlatUsesTheFaceNormalGouraudTheVertexNormals) {
    // Vertex normals lean out to the left and right; the light arrives along
    // the right-hand normal. Left corners get 0.28, right ones 1, the face 0.8.
    auto tiltedQuad = [] {
        auto mesh = FacingQuad(-3, -3, 3, 3, 10);
        auto& v = mesh->MutableVertices();
        for (MeshVertex& vertex : v)
            vertex.normal = vertex.position.x < 0 ? Vector3{-0.6f, 0, -0.8f} : Vector3{0.6f, 0, -0.8f};
        return mesh;
    };
    struct Case {
        RenderQuality device, mesh;
        bool gouraud;
    };
    // Device and mesh each carry a quality, and the simpler shading of the two wins: flat on
    // either side makes the face flat. The Phong pair is expected to match Gouraud, with 0.64 in
    // the middle, where normals interpolated and renormalised per pixel would give 0.8.
    for (const Case& c :
         {Case{kRenderGouraud, kRenderGouraud, true}, Case{kRenderFlat, kRenderGouraud, false},
          Case{kRenderGouraud, kRenderFlat, false}, Case{kRenderPhong, kRenderPhong, true}}) {
        SceneFixture s;
        s.device->SetQuality(c.device);
        s.AddMesh(tiltedQuad())->SetQuality(c.mesh);
        AddLight(s, LightType::Directional, 1, {-0.6f, 0, 0.8f});
        s.Draw();
        // The quad spans 12.8 .. 51.2: pixel centres 13.5 to 50.5.
        const std::uint32_t left = s.At(13, 32), middle = s.At(32, 32), right = s.At(50, 32);
        if (c.gouraud) {
            // Pixel 13 has its centre at 13.5, which is 0.7 into a span of 38.4, so the ramp has
            // already climbed a little: 71.4 + 3.3 = 74.7.
            EXPECT_NEAR(Channel(left, 0), 0.28 * 255 + 0.72 * 255 * (0.7 / 38.4), 3)
                << c.device << "/" << c.mesh;
            // The centre of pixel 32 is half a pixel right of the true middle, so the ramp gives
            // about 165.6 against 163.2 here. The tolerance of 3 has to cover that offset.
            EXPECT_NEAR(Channel(middle, 0), 0.64 * 255, 3);
            EXPECT_GT(Channel(right, 0), 245);
        } else {
            EXPECT_TRUE(ColorNear(left, 0.8f, 0.8f, 0.8f)) << c.device << "/" << c.mesh;
            // Exact equality is intended: a flat face has one colour, so not even a rounding
            // difference between pixels is allowed.
            EXPECT_EQ(left, middle);
            EXPECT_EQ(left, right);
        }
    }
}

// The face is green and the vertices are red on the left and blue on the right, so the colour seen
// tells which source was used. Lighting is off to keep the colours unscaled, and Gouraud shading
// is on so that vertex colours blend across the face.
TEST(RasterShadingTest, VertexColoursShowOnlyWhenTheMeshAsksForThem) {
    for (ColorSource source : {ColorSource::FromFace, ColorSource::FromVertex}) {
        SceneFixture s;
        s.device->SetQuality(kShadeGouraud | kLightOff | kFillSolid);
        auto mesh = s.AddMesh(FacingQuad(-3, -3, 3, 3, 10, 0xFF00FF00u));
        for (MeshVertex& v : mesh->MutableVertices()) v.color = v.position.x < 0 ? kRed : kBlue;
        mesh->SetColorSource(source);
        s.Draw();
        if (source == ColorSource::FromFace) {
            EXPECT_EQ(s.At(14, 32), 0xFF00FF00u);
            EXPECT_EQ(s.At(50, 32), 0xFF00FF00u);
        } else {
            EXPECT_GT(Channel(s.At(14, 32), 16), 240);
            EXPECT_GT(Channel(s.At(50, 32), 0), 240);
            // The quad spans 12.8 to 51.2, so pixel 32, centred at 32.5, lies 19.7 / 38.4 = 0.513
            // of the way from red to blue. The red left over is 0.487 * 255, about 124.
            EXPECT_NEAR(Channel(s.At(32, 32), 16), 124, 4);
        }
    }
}

// Four different texel colours make a flip or a swap of the axes visible. The face colour (1, 0.5,
// 1) halves green alone, which shows that texels are multiplied by it and do not replace it.
TEST(RasterShadingTest, TextureOnAMeshIsUprightAndModulated) {
    // 2x2 picture, rows bottom first: red, green / blue, white.
    auto texture =
        std::make_shared<Texture>(2, 2, std::vector<std::uint32_t>{kRed, 0xFF00FF00u, kBlue, kWhite});
    for (bool lit : {false, true}) {
        SceneFixture s;
        s.device->SetQuality(lit ? kRenderFlat : kRenderUnlitFlat);
        auto mesh = s.AddMesh(FacingQuad(-4, -4, 4, 4, 10, CreateColorRGB(1, 0.5f, 1)));
        mesh->SetTexture(texture);
        if (lit) AddLight(s, LightType::Ambient, 0.5f);
        // The quad covers pixels 6.4 to 57.6 and the texels meet at 32. Samples at 16 and 47 fall
        // well inside a texel, away from the seams.
        s.Draw();
        const float k = lit ? 0.5f : 1.0f;                            // the light on top of the face colour
        EXPECT_TRUE(ColorNear(s.At(16, 16), 0, 0, k)) << lit;         // top left: blue
        EXPECT_TRUE(ColorNear(s.At(47, 16), k, 0.5f * k, k)) << lit;  // top right: white
        EXPECT_TRUE(ColorNear(s.At(16, 47), k, 0, 0)) << lit;         // bottom left: red
        EXPECT_TRUE(ColorNear(s.At(47, 47), 0, 0.5f * k, 0)) << lit;  // bottom right: green
    }
}

// The wall's left and right edges project to columns -19.2 and 44.8. Their plain midpoint is 12.8,
// far from the corrected seam at 32, so the two mappings cannot easily be confused.
TEST(RasterShadingTest, PerspectiveCorrectionIsTheMeshsChoice) {
    // A wall receding to the right, its left half red and right half blue in
    // the texture. Corrected, the seam (world x = 0, z = 12.5) lands on column
    // 32; affine mapping puts it elsewhere.
    auto texture = std::make_shared<Texture>(2, 1, std::vector<std::uint32_t>{kRed, kBlue});
    std::vector<std::uint32_t> frames[2];
    for (bool perspective : {false, true}) {
        SceneFixture s;
        s.device->SetQuality(kRenderUnlitFlat);
        auto wall = s.AddMesh(Quad({-4, 2, 5}, {4, 2, 20}, {4, -2, 20}, {-4, -2, 5}));
        wall->SetTexture(texture);
        wall->SetPerspective(perspective);
        s.Draw();
        if (perspective) {
            // Columns 30 and 34 leave a small margin around the seam, so the test does not depend
            // on which texel the seam pixel itself takes.
            EXPECT_EQ(s.At(30, 32), kRed);
            EXPECT_EQ(s.At(34, 32), kBlue);
        }
        frames[perspective ? 1 : 0] = s.Pixels();
    }
    // For affine mapping the test fixes no seam position; it just requires a picture that differs
    // from the corrected one.
    EXPECT_FALSE(frames[0] == frames[1]);
}

// The mesh's fill mode must take effect although the device is set to solid Gouraud. The blue
// texture is there as a trap: a single blue pixel would mean that lines or points were textured.
TEST(RasterShadingTest, WireframeDrawsEdgesOnlyAndPointsTheCorners) {
    auto texture = std::make_shared<Texture>(1, 1, std::vector<std::uint32_t>{kBlue});
    struct Case {
        const char* name;
        RenderQuality mesh;
        bool ambient;
        std::uint32_t expected;
    };
    const std::uint32_t grey = CreateColorRGB(0.8f, 0.6f, 0.4f);
    // The first two cases have the same ambient light of 0.5. The plain wireframe quality ignores
    // it and keeps the full grey, while the variant with lighting switched on shows half of it.
    for (const Case& c : {Case{"wireframe is unlit", kRenderWireframe, true, grey},
                          Case{"lit wireframe", kShadeFlat | kLightOn | kFillWireframe, true,
                               CreateColorRGB(0.4f, 0.3f, 0.2f)},
                          Case{"points", kShadeFlat | kLightOff | kFillPoints, false, grey}}) {
        SceneFixture s;
        s.device->SetQuality(kRenderGouraud);
        auto mesh = s.AddMesh(FacingQuad(-2, -2, 2, 2, 10, grey));
        mesh->SetTexture(texture);
        mesh->SetQuality(c.mesh);
        if (c.ambient) AddLight(s, LightType::Ambient, 0.5f);
        s.Draw();
        // Corners at pixels 19.2 and 44.8.
        const int drawn = 64 * 64 - s.Count(kBlack);
        // The centre lies on the quad's diagonal, so black here proves two things: the face is not
        // filled, and the edge between its two triangles is not drawn.
        EXPECT_EQ(s.At(32, 32), kBlack) << c.name;
        EXPECT_EQ(s.Count(kBlue), 0) << c.name;
        if (c.mesh == (kShadeFlat | kLightOff | kFillPoints)) {
            EXPECT_EQ(drawn, 4) << c.name;
            EXPECT_EQ(s.At(19, 19), c.expected) << c.name;
            EXPECT_EQ(s.At(44, 44), c.expected) << c.name;
        } else {
            EXPECT_TRUE(ColorNear(s.At(19, 32), Channel(c.expected, 16) / 255.0f,
                                  Channel(c.expected, 8) / 255.0f, Channel(c.expected, 0) / 255.0f))
                << c.name;
            EXPECT_EQ(s.At(32, 19), s.At(19, 32)) << c.name;
            // A side runs from pixel 19 to 44, about 26 pixels, and four sides sharing their
            // corners make about 100. The range 96 to 112 leaves room for differences in how line
            // ends and corners are drawn.
            EXPECT_GE(drawn, 4 * 24) << c.name;
            EXPECT_LE(drawn, 4 * 28) << c.name;
        }
    }
}

// The caster is 2 above the floor, so light along (1, -2, 0) moves 1 in x on its way down. The
// shadow should cover x from shift - 1 to shift + 1 and z from 14 to 16.
TEST(RasterShadingTest, ShadowFallsWhereTheLightProjectsTheCaster) {
    // A floor at y = -2 and, above it, a small horizontal square seen edge-on.
    // Straight down the shadow lies under the square; along (1, -2, 0) it
    // shifts by +1 in x.
    struct Case {
        Vector3 travel;
        float shift;
    };
    for (const Case& c : {Case{{0, -1, 0}, 0.0f}, Case{{1, -2, 0}, 1.0f}}) {
        SceneFixture s(96);
        // Rendering is unlit, so the floor keeps its exact colour and can be compared for
        // equality. The light serves solely to give the shadow its direction.
        s.device->SetQuality(kRenderUnlitFlat);
        const std::uint32_t floorColor = 0xFF40A040u;
        auto lightFrame = AddLight(s, LightType::Directional, 1, c.travel);
        auto light = lightFrame->GetLights().front();
        auto caster = Quad({-1, 0, 16}, {1, 0, 16}, {1, 0, 14}, {-1, 0, 14}, kRed);
        auto casterFrame = s.engine->CreateFrame(s.root);
        casterFrame->AddVisual(caster);
        // The last six numbers describe the receiving plane: a point on it, (0, -2, 0), and its
        // normal, (0, 1, 0). They must agree with the floor's height of y = -2 below, or the
        // checked positions no longer match.
        casterFrame->AddVisual(s.engine->CreateShadow(caster, light, 0, -2, 0, 0, 1, 0));
        // The floor comes after the shadow in the scene: shadows still land on it.
        s.AddMesh(Quad({-10, -2, 30}, {10, -2, 30}, {10, -2, 5}, {-10, -2, 5}, floorColor));
        s.Draw();
        // Finds the pixel showing a floor point at height -2. The viewport returns homogeneous
        // coordinates, so x and y must be divided by w before they are cut to whole pixels.
        auto pixel = [&](float x, float z) {
            const Vector4 p = s.viewport->Transform({x, -2, z});
            return s.At(static_cast<int>(p.x / p.w), static_cast<int>(p.y / p.w));
        };
        EXPECT_EQ(pixel(c.shift, 15), kBlack) << c.shift;
        EXPECT_EQ(pixel(c.shift - 0.8f, 15.5f), kBlack) << c.shift;
        EXPECT_EQ(pixel(c.shift + 1.6f, 15), floorColor) << c.shift;
        // For a shift of 1 this is x = -0.6, which would be in shadow if the light fell straight
        // down. Seeing the floor there proves that the shadow moved and did not merely grow.
        EXPECT_EQ(pixel(c.shift - 1.6f, 15), floorColor) << c.shift;
        EXPECT_EQ(pixel(c.shift, 18), floorColor) << c.shift;
        EXPECT_EQ(s.Count(kRed), 0);  // the caster itself is edge-on
    }
}

// Compares two scenes pixel by pixel: one with a chrome wrap applied to its mesh, the other with
// texture coordinates computed here and stored in an ordinary mesh.
TEST(RasterShadingTest, ChromeIsEvaluatedInCameraSpaceAtEveryRender) {
    // Neighbouring texels differ along rows and columns, so texture coordinates that are off by a
    // texel change the picture.
    auto texture = std::make_shared<Texture>(
        4, 4,
        std::vector<std::uint32_t>{kRed, kBlue, kWhite, 0xFF00FF00u, kBlue, kWhite, 0xFF00FF00u, kRed, kWhite,
                                   0xFF00FF00u, kRed, kBlue, 0xFF00FF00u, kRed, kBlue, kWhite});
    // Both scenes build their quad here so that the geometry is identical. The normals lean
    // outwards from the centre, which gives the corners different chrome coordinates; equal
    // normals would make a weaker test.
    auto makeMesh = [&] {
        auto mesh = FacingQuad(-3, -3, 3, 3, 0, kWhite);
        for (MeshVertex& v : mesh->MutableVertices())
            v.normal = Normalize(Vector3{v.position.x, v.position.y, -4});
        mesh->SetTexture(texture);
        return mesh;
    };
    SceneFixture chrome, manual;
    for (SceneFixture* s : {&chrome, &manual}) s->device->SetQuality(kRenderUnlitFlat);
    auto chromeMesh = makeMesh();
    auto wrap =
        chrome.engine->CreateWrap(WrapType::Chrome, chrome.camera, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1);
    // The wrap is applied once, before the loop. The second turn can therefore match only if the
    // coordinates are worked out again when the scene is drawn.
    ASSERT_TRUE(wrap && wrap->Apply(*chromeMesh));
    auto chromeFrame = chrome.engine->CreateFrame(chrome.root);
    chromeFrame->AddVisual(chromeMesh);

    for (float turn : {0.0f, 0.5f}) {
        // Replace discards the transform of the previous pass, so turns do not add up and the old
        // translation is gone. The move to z = 10 must come after the rotation, so that the quad
        // turns about its own centre and not about the origin.
        chromeFrame->AddRotation(CombineType::Replace, 0, 1, 0, turn);
        chromeFrame->AddTranslation(CombineType::After, 0, 0, 10);
        chrome.Draw();
        // The same picture from coordinates worked out by hand, in camera space.
        manual.root->DeleteChild(manual.root->GetChildren().back().get());
        auto manualMesh = makeMesh();
        // Vectors are rows here, so the object's world transform comes first and the view matrix
        // second. Positions use this matrix directly, while normals go through its normal matrix
        // and are normalised again.
        const Matrix4 worldView = chromeFrame->GetWorldTransform() * chrome.viewport->ViewMatrix();
        for (MeshVertex& v : manualMesh->MutableVertices())
            wrap->EvaluateChrome(TransformPoint(v.position, worldView),
                                 Normalize(TransformDirection(v.normal, NormalMatrix(worldView))), v.u, v.v);
        auto manualFrame = manual.engine->CreateFrame(manual.root);
        // Rebuilds the chrome frame's rotation from its z axis, row 2 of the world matrix, with y
        // as up. That is enough because the turn is about y; a tilt or roll would need the real up
        // vector as well.
        manualFrame->SetOrientation(nullptr, chromeFrame->GetWorldTransform().Row(2), {0, 1, 0});
        manualFrame->SetPosition(nullptr, 0, 0, 10);
        manualFrame->AddVisual(manualMesh);
        manual.Draw();
        EXPECT_TRUE(chrome.Pixels() == manual.Pixels()) << turn;
        EXPECT_EQ(chromeMesh->Vertices()[0].u, 0.0f);  // the mesh itself is left alone
    }
}

}  // namespace
}  // namespace rm
