// Viewport::Clear and Viewport::Render on small scenes: where things land,
// what hides what, clipping, and determinism across thread counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <utility>

#include "examples/tools/shapes.h"
#include "tests/engine/raster_scene_fixture.h"

namespace rm {
namespace {

using namespace rm::testing;

TEST(RasterSceneTest, ClearFillsOnlyTheViewportWithColourOrImage) {
    SceneFixture s(32);
    auto inner = s.engine->CreateViewport(s.device, s.camera, 4, 6, 16, 8);
    ASSERT_TRUE(inner);
    s.root->SetSceneBackground(kRed);
    std::fill_n(s.device->DepthBuffer(), 32 * 32, 0.5f);
    ASSERT_TRUE(inner->Clear());
    EXPECT_EQ(s.At(4, 6), kRed);
    EXPECT_EQ(s.At(19, 13), kRed);
    EXPECT_EQ(s.At(3, 6), kBlack);
    EXPECT_EQ(s.At(20, 13), kBlack);
    EXPECT_EQ(s.At(4, 14), kBlack);
    EXPECT_EQ(s.device->DepthBuffer()[6 * 32 + 4], 1.0f);
    EXPECT_EQ(s.device->DepthBuffer()[0], 0.5f);

    // An image replaces the colour, stretched over the rectangle; null brings the colour back.
    s.root->SetSceneBackgroundImage(
        std::make_shared<Texture>(2, 1, std::vector<std::uint32_t>{kBlue, kWhite}));
    inner->Clear();
    EXPECT_EQ(s.At(4, 6), kBlue);
    EXPECT_EQ(s.At(11, 13), kBlue);
    EXPECT_EQ(s.At(12, 6), kWhite);
    EXPECT_EQ(s.At(20, 6), kBlack);
    s.root->SetSceneBackgroundImage(nullptr);
    inner->Clear();
    EXPECT_EQ(s.At(12, 6), kRed);
}

TEST(RasterSceneTest, ClearsLeftForTheRenderAlwaysHappen) {
    // Two viewports side by side on one device; the clear of each may be done
    // by the next render of it, or must be finished by whatever comes first.
    struct Case {
        const char* name;
        bool renderLeft, renderRight;  // after clearing both
        bool leftMesh;
    };
    for (const Case& c : {Case{"clear only", false, false, false}, Case{"render each", true, true, true},
                          Case{"render an empty scene", true, false, false},
                          Case{"render only the right", false, true, true}}) {
        SceneFixture s(32);
        auto left = s.engine->CreateViewport(s.device, s.camera, 0, 0, 16, 32);
        auto right = s.engine->CreateViewport(s.device, s.camera, 16, 0, 16, 32);
        std::fill_n(s.device->Framebuffer(), 32 * 32, kWhite);
        std::fill_n(s.device->DepthBuffer(), 32 * 32, 0.0f);
        s.root->SetSceneBackground(kBlue);
        if (c.leftMesh) {
            s.device->SetQuality(kRenderUnlitFlat);
            s.AddMesh(FacingQuad(-100, -100, 100, 100, 50, kRed));
        }
        left->Clear();
        right->Clear();
        if (c.renderLeft) left->Render(*s.root);
        if (c.renderRight) right->Render(*s.root);
        const std::uint32_t expectLeft = c.leftMesh && c.renderLeft ? kRed : kBlue;
        const std::uint32_t expectRight = c.leftMesh && c.renderRight ? kRed : kBlue;
        EXPECT_EQ(s.At(3, 5), expectLeft) << c.name;
        EXPECT_EQ(s.At(15, 31), expectLeft) << c.name;
        EXPECT_EQ(s.At(16, 0), expectRight) << c.name;
        EXPECT_EQ(s.At(31, 20), expectRight) << c.name;
        EXPECT_EQ(s.device->DepthBuffer()[31 * 32 + 31] == 0.0f, false) << c.name;
    }
}

TEST(RasterSceneTest, ClearsSkipOnlyTilesThatAreStillClear) {
    // Tiles left as the last clear made them are not cleared again. Each step
    // below ends with a clear and render of the whole viewport, so afterwards
    // the device must hold exactly what a new device shows of the scene.
    constexpr int kSize = 300;  // several tiles a side, the last ones partial
    SceneFixture s(kSize, 2);
    s.device->SetQuality(kRenderUnlitFlat);
    s.root->SetSceneBackground(kBlue);
    auto quad = s.engine->CreateFrame(s.root);
    quad->AddVisual(FacingQuad(-4, -4, -1, -1, 10, kRed));
    auto extra = s.engine->CreateFrame(nullptr);
    extra->AddVisual(FacingQuad(1, 1, 4, 4, 10, kWhite));
    auto inner = s.engine->CreateViewport(s.device, s.camera, 0, 180, 120, 120);
    auto frame = [&](Viewport& viewport) {
        viewport.Clear();
        viewport.Render(*s.root);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"first frame", [&] { frame(*s.viewport); }},
        {"same again", [&] { frame(*s.viewport); }},
        {"the quad moves", [&] { quad->SetPosition(nullptr, 5, 3, 0); }},
        {"the quad goes", [&] { s.root->DeleteChild(quad.get()); }},
        {"it comes back", [&] { s.root->AddChild(quad); }},
        {"another colour", [&] { s.root->SetSceneBackground(kBlack); }},
        {"a picture",
         [&] {
             s.root->SetSceneBackgroundImage(
                 std::make_shared<Texture>(2, 1, std::vector<std::uint32_t>{kWhite, kBlue}));
             frame(*s.viewport);
         }},
        {"a drawing on top, no clear", [&] { s.viewport->Render(*extra); }},
        {"pixels written from outside",
         [&] { std::fill_n(s.device->Framebuffer() + 290 * kSize, 3 * kSize, kRed); }},
        {"depths written from outside", [&] { std::fill_n(s.device->DepthBuffer(), kSize * 60, 0.0f); }},
        {"a smaller viewport", [&] { frame(*inner); }},
        {"a drawing on top in a smaller viewport", [&] { inner->Render(*extra); }},
        {"a clear finished by reading, then another",
         [&] {
             s.viewport->Clear();
             std::as_const(*s.device).Framebuffer();
         }},
    };
    int red = 0;
    for (const auto& [name, step] : steps) {
        step();
        frame(*s.viewport);
        auto device = s.engine->CreateDevice(kSize, kSize);
        device->SetQuality(kRenderUnlitFlat);
        auto viewport = s.engine->CreateViewport(device, s.camera, 0, 0, kSize, kSize);
        frame(*viewport);
        const Device& a = *s.device;
        const Device& b = *device;
        const int n = kSize * kSize;
        EXPECT_TRUE(std::equal(a.Framebuffer(), a.Framebuffer() + n, b.Framebuffer())) << name;
        EXPECT_TRUE(std::equal(a.DepthBuffer(), a.DepthBuffer() + n, b.DepthBuffer())) << name;
        red = static_cast<int>(std::count(b.Framebuffer(), b.Framebuffer() + n, kRed));
    }
    EXPECT_GT(red, 1000);  // the quad is in the picture
}

TEST(RasterSceneTest, ShadowsOfClosedMeshesAreTheSameDrawnFromHalfTheFaces) {
    // Under parallel light a closed mesh casts its shadow from the faces
    // turned toward the light alone. The same mesh with one stray face far
    // behind the camera is open and casts from every face: the pictures must
    // not differ by a single pixel.
    namespace sh = zv::shapes;
    const std::pair<const char*, sh::Shape> shapes[] = {{"knot", sh::TrefoilKnot()},
                                                        {"torus", sh::Torus(1.5f, 0.6f)},
                                                        {"cube", sh::Cube(1.2f)},
                                                        {"sphere", sh::Sphere(1.4f)},
                                                        {"cone", sh::Cone(1.2f, 2.5f)}};
    struct LightCase {
        const char* name;
        LightType type;
        Vector3 direction, position;
    };
    const LightCase lights[] = {{"sun from the upper left", LightType::Directional, {0.4f, -1, 0.6f}, {}},
                                {"low sun", LightType::Directional, {-0.9f, -0.35f, 0.2f}, {}},
                                {"parallel point", LightType::ParallelPoint, {}, {3, 9, 4}}};
    for (const auto& [shapeName, shape] : shapes) {
        for (const LightCase& lc : lights) {
            std::vector<std::uint32_t> pictures[2];
            for (int open = 0; open < 2; ++open) {
                SceneFixture s(160);
                s.device->SetQuality(kRenderUnlitFlat);
                s.root->SetSceneBackground(kWhite);
                s.camera->SetPosition(nullptr, 0, 6, 0);  // looking down at the floor
                s.camera->SetOrientation(nullptr, {0, -0.7f, 1}, {0, 1, 0});
                auto light = s.engine->CreateLightRGB(lc.type, 1, 1, 1);
                auto lightFrame = s.engine->CreateFrame(s.root);
                if (lc.type == LightType::Directional)
                    lightFrame->SetOrientation(nullptr, lc.direction, {0, 0, 1});
                else
                    lightFrame->SetPosition(nullptr, lc.position.x, lc.position.y, lc.position.z);
                lightFrame->AddLight(light);
                auto mesh = std::make_shared<MeshBuilder>();
                for (const auto& p : shape.positions) {
                    MeshVertex v;
                    v.position = {p.x, p.y, p.z};
                    mesh->AddVertex(v);
                }
                for (const auto& f : shape.faces)
                    mesh->AddFace(std::span<const std::uint32_t>(f.data(), f.size()));
                if (open) {
                    const std::uint32_t a = mesh->AddVertex({}), b = mesh->AddVertex({}),
                                        c = mesh->AddVertex({});
                    mesh->MutableVertices()[a].position = {0, 0, -200};
                    mesh->MutableVertices()[b].position = {0, 1, -200};
                    mesh->MutableVertices()[c].position = {1, 0, -200};
                    mesh->AddFace({a, b, c});
                }
                ASSERT_EQ(mesh->IsClosedSurface(), !open) << shapeName;
                mesh->SetColor(kRed);
                auto frame = s.engine->CreateFrame(s.root);
                frame->SetPosition(nullptr, 0, 0.5f, 12);
                frame->AddRotation(CombineType::Before, 1, 0.3f, 0.2f, 0.7f);
                frame->AddVisual(mesh);
                frame->AddVisual(s.engine->CreateShadow(mesh, light, 0, -3, 0, 0, 1, 0));
                s.AddMesh(Quad({-30, -3, 40}, {30, -3, 40}, {30, -3, 2}, {-30, -3, 2}, kBlue));
                s.Draw();
                pictures[open] = s.Pixels();
            }
            EXPECT_TRUE(pictures[0] == pictures[1]) << shapeName << ", " << lc.name;
            const auto shadow = std::count(pictures[0].begin(), pictures[0].end(), kBlack);
            EXPECT_GT(shadow, 30) << shapeName << ", " << lc.name;
        }
    }
    // An open mesh casts from every face: a lone square turned away from the
    // light still has its shadow.
    for (const bool away : {false, true}) {
        SceneFixture s(160);
        s.device->SetQuality(kRenderUnlitFlat);
        s.root->SetSceneBackground(kWhite);
        auto light = s.engine->CreateLightRGB(LightType::Directional, 1, 1, 1);
        auto lightFrame = s.engine->CreateFrame(s.root);
        lightFrame->SetOrientation(nullptr, {0, -1, 0.3f}, {0, 0, 1});
        lightFrame->AddLight(light);
        // Lying flat above the floor, its front up toward the light or down.
        auto square = away ? Quad({-1, 0, 11}, {1, 0, 11}, {1, 0, 13}, {-1, 0, 13}, kRed)
                           : Quad({-1, 0, 13}, {1, 0, 13}, {1, 0, 11}, {-1, 0, 11}, kRed);
        auto frame = s.engine->CreateFrame(s.root);
        frame->AddVisual(square);
        frame->AddVisual(s.engine->CreateShadow(square, light, 0, -3, 0, 0, 1, 0));
        s.AddMesh(Quad({-30, -3, 40}, {30, -3, 40}, {30, -3, 2}, {-30, -3, 2}, kBlue));
        s.Draw();
        EXPECT_GT(s.Count(kBlack), 100) << (away ? "turned away" : "turned toward the light");
    }
}

// Pixels whose centres the rectangle [x0, x1) x [y0, y1) covers, by the top-left rule.
int CoveredSpan(float a, float b) {
    return static_cast<int>(std::ceil(b - 0.5f)) - static_cast<int>(std::ceil(a - 0.5f));
}

TEST(RasterSceneTest, QuadLandsWhereTheViewportTransformPutsIt) {
    struct Case {
        const char* name;
        ProjectionType projection;
        float field;
    };
    for (const Case& c : {Case{"perspective", ProjectionType::Perspective, 0.5f},
                          Case{"orthographic", ProjectionType::Orthographic, 5.0f}}) {
        SceneFixture s;
        s.viewport->SetProjection(c.projection);
        s.viewport->SetField(c.field);
        s.device->SetQuality(kRenderUnlitFlat);
        s.AddMesh(FacingQuad(-2.3f, -1.1f, 3.05f, 2.2f, 10.0f, kRed));
        s.Draw();
        const Vector4 tl = s.viewport->Transform({-2.3f, 2.2f, 10.0f});
        const Vector4 br = s.viewport->Transform({3.05f, -1.1f, 10.0f});
        const float x0 = tl.x / tl.w, y0 = tl.y / tl.w, x1 = br.x / br.w, y1 = br.y / br.w;
        EXPECT_EQ(s.Count(kRed), CoveredSpan(x0, x1) * CoveredSpan(y0, y1)) << c.name;
        const int cx = static_cast<int>((x0 + x1) / 2), cy = static_cast<int>((y0 + y1) / 2);
        EXPECT_EQ(s.At(cx, cy), kRed) << c.name;
        EXPECT_EQ(s.At(static_cast<int>(x1) + 1, cy), kBlack) << c.name;
        EXPECT_NEAR(s.device->DepthBuffer()[cy * 64 + cx], s.viewport->ProjectCameraPoint({0, 0, 10}).z,
                    1e-5f);
    }
}

TEST(RasterSceneTest, BackFacesAreCulled) {
    SceneFixture s;
    s.device->SetQuality(kRenderUnlitFlat);
    // The same quad listed counter-clockwise as the camera sees it.
    s.AddMesh(Quad({-2, -2, 10}, {2, -2, 10}, {2, 2, 10}, {-2, 2, 10}, kRed));
    s.Draw();
    EXPECT_EQ(s.Count(kRed), 0);
    // Turned round it shows: culling follows the world transform, not the list alone.
    s.root->GetChildren().back()->AddRotation(CombineType::Replace, 0, 1, 0, 3.14159265f);
    s.root->GetChildren().back()->AddTranslation(CombineType::After, 0, 0, 20);
    s.Draw();
    EXPECT_GT(s.Count(kRed), 100);
}

TEST(RasterSceneTest, NearerMeshHidesTheFartherInEitherOrder) {
    for (bool nearFirst : {true, false}) {
        SceneFixture s;
        s.device->SetQuality(kRenderUnlitFlat);
        auto nearQuad = FacingQuad(-1, -1, 1, 1, 8.0f, kRed);
        auto farQuad = FacingQuad(-3, -3, 3, 3, 12.0f, kBlue);
        if (nearFirst) {
            s.AddMesh(nearQuad);
            s.AddMesh(farQuad);
        } else {
            s.AddMesh(farQuad);
            s.AddMesh(nearQuad);
        }
        s.Draw();
        EXPECT_EQ(s.At(32, 32), kRed) << nearFirst;
        EXPECT_EQ(s.At(32 + 12, 32), kBlue) << nearFirst;
    }
}

TEST(RasterSceneTest, FacesCrossingTheCameraPlaneAreClipped) {
    // A floor reaching from behind the camera to beyond the back plane, and a
    // wall that passes through the camera's own position.
    SceneFixture s;
    s.device->SetQuality(kRenderUnlitFlat);
    s.root->SetSceneBackground(kBlack);
    s.AddMesh(Quad({-50, -1, 300}, {50, -1, 300}, {50, -1, -30}, {-50, -1, -30}, kRed));
    s.AddMesh(Quad({3, 40, 60}, {3, 40, -20}, {3, -0.5f, -20}, {3, -0.5f, 60}, kBlue));
    s.Draw();
    // Below the horizon the floor: a row at z = 64 / (row centre - 32) within the back plane.
    for (int y = 33; y < 64; ++y) EXPECT_EQ(s.At(5, y), kRed) << y;
    // Row 32 looks at z = 128, beyond the back plane; rows above see no floor.
    for (int y = 0; y <= 32; ++y) EXPECT_NE(s.At(5, y), kRed) << y;
    // The wall covers the right-hand side down to its bottom edge, nothing on the left.
    EXPECT_EQ(s.At(60, 5), kBlue);
    EXPECT_EQ(s.At(60, 32), kBlue);
    for (int y = 0; y < 64; ++y) EXPECT_NE(s.At(20, y), kBlue) << y;
}

TEST(RasterSceneTest, SameFrameForAnyThreadCount) {
    std::vector<std::uint32_t> frames[3];
    const int threads[3] = {1, 4, 3};
    for (int k = 0; k < 3; ++k) {
        SceneFixture s(200, threads[k]);
        s.device->SetQuality(kRenderGouraud);
        s.root->SetSceneBackgroundImage(
            std::make_shared<Texture>(2, 2, std::vector<std::uint32_t>{kBlue, kWhite, kRed, kBlack}));
        auto light = s.engine->CreateLightRGB(LightType::Directional, 1, 1, 1);
        auto lightFrame = s.engine->CreateFrame(s.root);
        lightFrame->SetOrientation(nullptr, {0.3f, -1, 0.5f}, {0, 0, 1});
        lightFrame->AddLight(light);
        auto texture =
            std::make_shared<Texture>(2, 2, std::vector<std::uint32_t>{kRed, kWhite, kWhite, kBlue});
        for (int i = 0; i < 12; ++i) {
            auto mesh = std::make_shared<MeshBuilder>();
            // A little fan-shaped dome per object, so faces overlap across tiles.
            const int n = 24;
            MeshVertex top;
            top.position = {0, 1, 0};
            top.normal = {0, 1, 0};
            mesh->AddVertex(top);
            for (int j = 0; j < n; ++j) {
                const float a = static_cast<float>(j) / n * 6.2831853f;
                MeshVertex v;
                v.position = {std::cos(a), 0, std::sin(a)};
                v.normal = Normalize({std::cos(a), 0.5f, std::sin(a)});
                v.u = static_cast<float>(j) / n * 3;
                v.v = 0;
                mesh->AddVertex(v);
            }
            for (int j = 0; j < n; ++j)
                mesh->AddFace(
                    {0, static_cast<std::uint32_t>(1 + (j + 1) % n), static_cast<std::uint32_t>(1 + j)});
            mesh->SetTexture(texture);
            auto frame = s.engine->CreateFrame(s.root);
            frame->SetPosition(nullptr, static_cast<float>(i % 4) * 2.5f - 4,
                               static_cast<float>(i / 4) * 1.5f - 1.5f, 12 + static_cast<float>(i));
            frame->AddRotation(CombineType::Before, 1, 0, 0, -0.6f);
            frame->AddVisual(mesh);
            frame->AddVisual(s.engine->CreateShadow(mesh, light, 0, -3, 0, 0, 1, 0));
        }
        s.AddMesh(Quad({-20, -3, 40}, {20, -3, 40}, {20, -3, 5}, {-20, -3, 5}, 0xFF80C080u));
        // A mesh big enough to be cut into several vertex and face ranges.
        const zv::shapes::Shape knot = zv::shapes::TrefoilKnot();
        auto big = std::make_shared<MeshBuilder>();
        for (size_t i = 0; i < knot.positions.size(); ++i) {
            MeshVertex v;
            v.position = {knot.positions[i].x, knot.positions[i].y, knot.positions[i].z};
            v.normal = {knot.normals[i].x, knot.normals[i].y, knot.normals[i].z};
            v.u = knot.uvs[i][0] * 8;
            v.v = knot.uvs[i][1];
            big->AddVertex(v);
        }
        for (const auto& f : knot.faces) big->AddFace(std::span<const std::uint32_t>(f.data(), f.size()));
        big->SetTexture(texture);
        auto bigFrame = s.engine->CreateFrame(s.root);
        bigFrame->SetPosition(nullptr, 0, 1, 18);
        bigFrame->AddVisual(big);
        bigFrame->AddVisual(s.engine->CreateShadow(big, light, 0, -3, 0, 0, 1, 0));
        s.Draw();
        frames[k] = s.Pixels();
    }
    EXPECT_TRUE(frames[0] == frames[1]);
    EXPECT_TRUE(frames[0] == frames[2]);
}

// A small picture on many threads: few tiles, so the tile pass is cut into
// bands of rows and the mesh into short ranges; the object moves across tiles
// from frame to frame, so tiles turn from drawn to clean and back.
TEST(RasterSceneTest, SameFramesOnManyThreadsAsTheObjectMoves) {
    const zv::shapes::Shape knot = zv::shapes::TrefoilKnot();
    const int threads[] = {1, 2, 3, 8, 16};
    constexpr int kFrames = 4;
    std::vector<std::uint32_t> first[kFrames];
    for (int count : threads) {
        SceneFixture s(300, count);
        s.device->SetQuality(kRenderGouraud);
        s.root->SetSceneBackgroundImage(
            std::make_shared<Texture>(2, 2, std::vector<std::uint32_t>{kBlue, kWhite, kRed, kBlack}));
        auto light = s.engine->CreateLightRGB(LightType::Directional, 1, 1, 1);
        auto lightFrame = s.engine->CreateFrame(s.root);
        lightFrame->SetOrientation(nullptr, {0.3f, -1, 0.5f}, {0, 0, 1});
        lightFrame->AddLight(light);
        auto mesh = std::make_shared<MeshBuilder>();
        for (size_t i = 0; i < knot.positions.size(); ++i) {
            MeshVertex v;
            v.position = {knot.positions[i].x, knot.positions[i].y, knot.positions[i].z};
            v.normal = {knot.normals[i].x, knot.normals[i].y, knot.normals[i].z};
            v.u = knot.uvs[i][0] * 8;
            v.v = knot.uvs[i][1];
            mesh->AddVertex(v);
        }
        for (const auto& f : knot.faces) mesh->AddFace(std::span<const std::uint32_t>(f.data(), f.size()));
        mesh->SetTexture(
            std::make_shared<Texture>(2, 2, std::vector<std::uint32_t>{kRed, kWhite, kWhite, kBlue}));
        auto frame = s.engine->CreateFrame(s.root);
        frame->AddVisual(mesh);
        frame->AddVisual(s.engine->CreateShadow(mesh, light, 0, -3, 0, 0, 1, 0));
        s.AddMesh(Quad({-20, -3, 40}, {20, -3, 40}, {20, -3, 5}, {-20, -3, 5}, 0xFF80C080u));
        for (int k = 0; k < kFrames; ++k) {
            frame->SetPosition(nullptr, -2.0f + 1.5f * static_cast<float>(k), 1, 14);
            frame->AddRotation(CombineType::Before, 0.3f, 1, 0.2f, 0.4f);
            s.Draw();
            if (count == 1)
                first[k] = s.Pixels();
            else
                EXPECT_TRUE(s.Pixels() == first[k]) << count << " threads, frame " << k;
        }
    }
}

// Many small triangles in one tile, cut into bands on several threads: each
// band picks its entries out of lists longer than it takes at once. Of two
// coplanar grids the second (later faces, so later batches) covers the first
// everywhere, as on one thread: a band that lost or reordered an entry shows.
TEST(RasterSceneTest, BandsOfACrowdedTileDrawEveryEntryInOrder) {
    constexpr int kQuads = 48;  // per side, in a 102-pixel square of the top-left tile
    auto mesh = std::make_shared<MeshBuilder>();
    for (int y = 0; y <= kQuads; ++y)
        for (int x = 0; x <= kQuads; ++x) {
            MeshVertex v;
            v.position = {-4.5f + 4.0f * static_cast<float>(x) / kQuads,
                          4.5f - 4.0f * static_cast<float>(y) / kQuads, 10};
            v.normal = {0, 0, -1};
            mesh->AddVertex(v);
        }
    const auto corner = [](int x, int y) { return static_cast<std::uint32_t>(y * (kQuads + 1) + x); };
    for (int grid = 0; grid < 2; ++grid)
        for (int y = 0; y < kQuads; ++y)
            for (int x = 0; x < kQuads; ++x) {
                const std::uint32_t f[4] = {corner(x, y), corner(x + 1, y), corner(x + 1, y + 1),
                                            corner(x, y + 1)};
                mesh->AddFace(std::span<const std::uint32_t>(f, 4));
            }
    for (std::size_t f = 0; f < mesh->GetFaceCount(); ++f)
        mesh->MutableFaces()[f].color = f < kQuads * kQuads ? kRed : kBlue;
    // Twice each: the second render knows the primitives are small, and the
    // first thread draws the batches it fills at once while the others bin.
    std::vector<std::uint32_t> one;
    for (const int count : {1, 2, 4, 8}) {
        SceneFixture s(256, count);
        s.device->SetQuality(kRenderUnlitFlat);
        s.AddMesh(mesh);
        for (int frame = 0; frame < 2; ++frame) {
            s.Draw();
            if (count == 1) {
                one = s.Pixels();
                EXPECT_GT(s.Count(kBlue), 90 * 90);
                EXPECT_EQ(s.Count(kRed), 0);
            } else {
                EXPECT_TRUE(s.Pixels() == one) << count << " threads, render " << frame;
            }
        }
    }
}

// A device keeps what it knows of the last frame to clear only what was drawn
// over since: every frame of a moving scene must come out as a fresh device
// draws it, over a colour and over a picture, with solid, wireframe and
// point meshes.
TEST(RasterSceneTest, FramesDrawnOneAfterAnotherMatchFreshOnes) {
    struct Scene {
        SceneFixture s;
        std::shared_ptr<Frame> solid, wire, points;
        Scene(bool picture) : s(300, 3) {
            s.device->SetQuality(kRenderGouraud);
            if (picture)
                s.root->SetSceneBackgroundImage(
                    std::make_shared<Texture>(2, 2, std::vector<std::uint32_t>{kBlue, kWhite, kRed, kBlack}));
            else
                s.root->SetSceneBackground(0xFF203040u);
            auto light = s.engine->CreateFrame(s.root);
            light->SetOrientation(nullptr, {0.3f, -1, 0.5f}, {0, 0, 1});
            light->AddLight(s.engine->CreateLightRGB(LightType::Directional, 1, 1, 1));
            const zv::shapes::Shape shape = zv::shapes::TrefoilKnot();
            const auto make = [&](RenderQuality quality) {
                auto mesh = std::make_shared<MeshBuilder>();
                for (size_t i = 0; i < shape.positions.size(); ++i) {
                    MeshVertex v;
                    v.position = {shape.positions[i].x, shape.positions[i].y, shape.positions[i].z};
                    v.normal = {shape.normals[i].x, shape.normals[i].y, shape.normals[i].z};
                    mesh->AddVertex(v);
                }
                for (const auto& f : shape.faces)
                    mesh->AddFace(std::span<const std::uint32_t>(f.data(), f.size()));
                mesh->SetQuality(quality);
                auto frame = s.engine->CreateFrame(s.root);
                frame->AddVisual(mesh);
                return frame;
            };
            solid = make(kRenderGouraud);
            wire = make(kRenderWireframe);
            points = make(kFillPoints);
        }
        void Place(int k) {
            const float t = static_cast<float>(k);
            solid->SetPosition(nullptr, -3.0f + 1.3f * t, 0.5f, 16);
            solid->SetOrientation(nullptr, {0.2f * t, 0.1f, 1}, {0, 1, 0});
            wire->SetPosition(nullptr, 3.0f - 0.9f * t, -1.5f + 0.4f * t, 14);
            points->SetPosition(nullptr, 0.5f * t, 2.5f - 0.7f * t, 18);
        }
    };
    for (bool picture : {false, true}) {
        Scene steady(picture);
        for (int k = 0; k < 6; ++k) {
            steady.Place(k);
            steady.s.Draw();
            Scene fresh(picture);
            fresh.Place(k);
            fresh.s.Draw();
            EXPECT_TRUE(steady.s.Pixels() == fresh.s.Pixels()) << "picture " << picture << ", frame " << k;
        }
    }
}

}  // namespace
}  // namespace rm
