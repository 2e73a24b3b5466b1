// The geometry stage shades vertices several at a time where it can; a range
// of one vertex is always shaded on its own. Both must give the same bits for
// every vertex, whatever the projection, and for numbers no sane mesh holds.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "engine/light.h"
#include "engine/material.h"
#include "engine/mesh_builder.h"
#include "engine/raster/geometry.h"
#include "engine/viewport.h"
#include "tests/engine/raster_scene_fixture.h"

namespace rm::testing {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

template <typename T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Random points around the view, some behind the camera, beyond the far
// plane, far off to the side or exactly on the near plane, and a few wild ones.
std::shared_ptr<MeshBuilder> Cloud(std::size_t count) {
    std::mt19937 random(20);
    std::uniform_real_distribution<float> near(-6.0f, 6.0f), depth(-2.0f, 120.0f), wide(-5.0e4f, 5.0e4f);
    auto mesh = std::make_shared<MeshBuilder>();
    const float wild[] = {kNaN, kInf, -kInf, 3.0e38f, 0.0f};
    for (std::size_t i = 0; i < count; ++i) {
        MeshVertex v;
        v.position = {near(random), near(random), depth(random)};
        if (i % 7 == 0) v.position.x = wide(random);
        if (i % 11 == 0) v.position.z = 1.0f;
        v.normal = {near(random), near(random), near(random)};
        if (i % 13 == 0) v.normal = {};
        if (i % 17 == 0) v.position.y = wild[(i / 17) % 5];
        if (i % 19 == 0) v.normal.z = wild[(i / 19) % 5];
        mesh->AddVertex(v);
    }
    // A face with a highlight: world positions and normals are then kept.
    mesh->AddFace({0, 1, 2});
    auto shiny = std::make_shared<Material>(8.0f);
    shiny->SetSpecular(0.5f, 0.5f, 0.5f);
    mesh->SetMaterial(shiny);
    return mesh;
}

TEST(RasterGeometry, VerticesShadedTogetherMatchVerticesShadedAlone) {
    struct View {
        const char* name;
        ProjectionType projection;
        bool uniform;
        bool customPlane;
    };
    const View views[] = {
        {"perspective", ProjectionType::Perspective, true, false},
        {"right-handed perspective", ProjectionType::RightHandPerspective, false, true},
        {"orthographic", ProjectionType::Orthographic, true, true},
        {"right-handed orthographic", ProjectionType::RightHandOrthographic, false, false},
    };
    const auto mesh = Cloud(1031);  // not a multiple of the lane count
    Matrix4 world = Matrix4::Translation({0.25f, -0.5f, 3.0f});
    world.m[0][0] = 1.5f;
    world.m[1][2] = 0.3f;

    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        SceneFixture s(96);
        s.viewport = s.engine->CreateViewport(s.device, s.camera, 7, 3, 80, 60);
        s.viewport->SetProjection(view.projection);
        s.viewport->SetUniformScaling(view.uniform);
        s.viewport->SetFront(0.5f);
        if (view.customPlane) s.viewport->SetPlane(-0.7f, 0.4f, -0.3f, 0.5f);
        std::vector<LightInstance> lights(3);
        auto ambient = s.engine->CreateLightRGB(LightType::Ambient, 0.2f, 0.3f, 0.1f);
        auto sun = s.engine->CreateLightRGB(LightType::Directional, 0.9f, 0.6f, 0.3f);
        auto parallel = s.engine->CreateLightRGB(LightType::ParallelPoint, 0.4f, 0.8f, 1.0f);
        lights[0] = {ambient.get(), {}, {0, 0, 1}};
        lights[1] = {sun.get(), {}, {0.3f, -0.8f, 0.5f}};
        lights[2] = {parallel.get(), {4, 5, -6}, {0, 0, 1}};

        GeometryContext ctx;
        ctx.Prepare(*s.viewport, kRenderGouraud, lights);
        GeometryScratch alone;
        PlanMesh(ctx, *mesh, world, alone);
        const std::size_t n = mesh->GetVertexCount();
        for (std::size_t i = 0; i < n; ++i) ShadeVertices(ctx, alone, i, i + 1);
        ASSERT_TRUE(alone.lit && alone.gouraud && alone.keepWorld);
        for (const int lanes : {8, 4}) {
            SCOPED_TRACE(lanes);
            LimitVertexLanes(lanes);
            GeometryScratch together;
            PlanMesh(ctx, *mesh, world, together);
            // Ranges that start off the lane boundary, as the parallel jobs may.
            ShadeVertices(ctx, together, 0, 5);
            ShadeVertices(ctx, together, 5, n);
            LimitVertexLanes(8);

            int projected = 0;
            for (std::size_t i = 0; i < n; ++i) {
                SCOPED_TRACE(i);
                ASSERT_TRUE(SameBits(together.camera[i], alone.camera[i]));
                ASSERT_EQ(together.outcode[i], alone.outcode[i]);
                ASSERT_TRUE(SameBits(together.worldPosition[i], alone.worldPosition[i]));
                ASSERT_TRUE(SameBits(together.worldNormal[i], alone.worldNormal[i]));
                ASSERT_TRUE(SameBits(together.diffuse[i], alone.diffuse[i]));
                if (together.outcode[i] != 0) continue;
                ++projected;
                ASSERT_TRUE(SameBits(together.screen[i], alone.screen[i]));
                ASSERT_TRUE(SameBits(together.grid[i], alone.grid[i]));
                // And the screen point is the viewport's own.
                const Vector3 p = s.viewport->ProjectCameraPoint(alone.camera[i]);
                ASSERT_TRUE(SameBits(p.x, alone.screen[i].x) && SameBits(p.y, alone.screen[i].y) &&
                            SameBits(p.z, alone.screen[i].z));
            }
            EXPECT_GT(projected, 100);
            EXPECT_LT(projected, static_cast<int>(n) - 100);
        }
    }
}

// Faces of up to eight corners are framed before their colours are made;
// larger ones go the general way. The same fan of triangles drawn either way
// gives the same pixels: a nine-corner face against an eight-corner one and
// the triangle that completes it. Corners crowd into a pixel (triangles that
// cover no centre) and reach beyond the viewport (cut by the scissor).
TEST(RasterGeometry, FramedFacesDrawAsTheGeneralPathDoes) {
    const Vector3 corners[9] = {{0.02f, 0.01f, 10}, {0.05f, 0.02f, 10},  {0.06f, 0.07f, 10},
                                {9.0f, 2.0f, 10},   {7.5f, 6.0f, 10},    {1.0f, 8.5f, 10},
                                {-4.0f, 9.0f, 10},  {-12.0f, -1.0f, 10}, {-1.0f, -9.5f, 10}};
    auto mesh = [&](bool split) {
        auto m = std::make_shared<MeshBuilder>();
        for (int i = 0; i < 9; ++i) {
            MeshVertex v;
            v.position = {-corners[i].x, corners[i].y, corners[i].z};  // clockwise on the screen
            v.normal = Normalize(Vector3{corners[i].x * 0.1f, corners[i].y * 0.1f, -1.0f});
            m->AddVertex(v);
        }
        if (split) {
            m->AddFace({0, 1, 2, 3, 4, 5, 6, 7});
            m->AddFace({0, 7, 8});
        } else {
            m->AddFace({0, 1, 2, 3, 4, 5, 6, 7, 8});
        }
        m->SetColorRGB(0.9f, 0.6f, 0.3f);
        return m;
    };
    std::vector<std::uint32_t> pixels[2];
    for (int split = 0; split < 2; ++split) {
        SceneFixture s;
        s.device->SetQuality(kRenderGouraud);
        auto light = s.engine->CreateFrame(s.root);
        light->AddLight(s.engine->CreateLightRGB(LightType::Directional, 1, 1, 1));
        s.AddMesh(mesh(split != 0));
        s.Draw();
        pixels[split] = s.Pixels();
        EXPECT_GT(s.Count(kBlack), 0);
        EXPECT_LT(s.Count(kBlack), 64 * 64 / 2);
    }
    EXPECT_EQ(pixels[0], pixels[1]);
}

// Faces damaged through direct access (fewer than three corners, corners
// past the end of the index list, an index past the vertices) are left out,
// wherever they fall among good ones; the good faces draw as they would alone.
TEST(RasterGeometry, DamagedFacesAreLeftOut) {
    auto grid = [](bool damaged) {
        auto m = std::make_shared<MeshBuilder>();
        for (std::uint32_t i = 0; i < 81; ++i) {  // 9 x 9 cells: more faces than one pass of the cull takes
            const float x = -4.5f + static_cast<float>(i % 9), y = -4.5f + static_cast<float>(i / 9);
            const Vector3 corners[4] = {
                {x, y + 0.8f, 10}, {x + 0.8f, y + 0.8f, 10}, {x + 0.8f, y, 10}, {x, y, 10}};
            const auto b = static_cast<std::uint32_t>(m->GetVertexCount());
            for (const Vector3& c : corners) {
                MeshVertex v;
                v.position = c;
                v.normal = {0, 0, -1};
                m->AddVertex(v);
            }
            if (i % 3 == 0)
                m->AddFace({b, b + 1, b + 2, b + 3});
            else
                m->AddFace({b, b + 1, b + 2});
            if (!damaged || i % 4 != 0) continue;
            m->AddFace({b, b + 2, b + 3});
            MeshFace& bad = m->MutableFaces().back();
            if (i / 4 % 3 == 0) bad.indexCount = 2;
            if (i / 4 % 3 == 1) bad.indexCount = UINT32_MAX;
            if (i / 4 % 3 == 2) bad.firstIndex = UINT32_MAX - 1;
        }
        if (damaged) {
            // A face over a vertex that is then taken away.
            MeshVertex v;
            v.position = {0, 0, 10};
            const std::uint32_t extra = m->AddVertex(v);
            m->AddFace({0, 5, extra});
            m->MutableVertices().pop_back();
            // The last face, running one corner past the end of the index list.
            m->AddFace({0, 5, 10});
            m->MutableFaces().back().firstIndex = static_cast<std::uint32_t>(m->Indices().size()) - 2;
        }
        m->SetColorRGB(0.9f, 0.6f, 0.3f);
        return m;
    };
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        std::vector<std::uint32_t> pixels[2];
        for (int damaged = 0; damaged < 2; ++damaged) {
            SceneFixture s(64, threads);
            s.device->SetQuality(kRenderGouraud);
            auto light = s.engine->CreateFrame(s.root);
            light->AddLight(s.engine->CreateLightRGB(LightType::Directional, 1, 1, 1));
            s.AddMesh(grid(damaged != 0));
            s.Draw();
            pixels[damaged] = s.Pixels();
            EXPECT_GT(s.Count(kBlack), 64 * 64 / 4);
            EXPECT_LT(s.Count(kBlack), 64 * 64 * 3 / 4);
        }
        EXPECT_EQ(pixels[0], pixels[1]);
    }
}

// What a render keeps of a mesh's materials from one render to the next must
// not outlive a change: a material's power changed in place, or another
// material laid on the mesh, draws as a mesh made that way from the start.
TEST(RasterGeometry, MaterialChangesShowInTheNextRender) {
    auto shiny = [](float power) {
        auto m = std::make_shared<Material>(power);
        m->SetSpecular(0.8f, 0.7f, 0.6f);
        return m;
    };
    auto render = [](const std::shared_ptr<MeshBuilder>& mesh, auto&& change) {
        SceneFixture s;
        s.device->SetQuality(kRenderGouraud);
        auto light = s.engine->CreateFrame(s.root);
        light->AddLight(s.engine->CreateLightRGB(LightType::Directional, 1, 1, 1));
        s.AddMesh(mesh);
        s.Draw();
        const auto before = s.Pixels();
        change();
        s.Draw();
        return std::make_pair(before, s.Pixels());
    };
    auto quad = [&](const std::shared_ptr<Material>& material) {
        auto q = FacingQuad(-4, -4, 4, 4, 10);
        auto& v = q->MutableVertices();
        for (std::size_t i = 0; i < v.size(); ++i)  // normals fanned out: a highlight with an edge
            v[i].normal = Normalize(Vector3{v[i].position.x * 0.2f, v[i].position.y * 0.2f, -1.0f});
        q->SetMaterial(material);
        return q;
    };
    const auto fresh = render(quad(shiny(40.0f)), [] {}).first;

    auto material = shiny(4.0f);
    const auto inPlace = render(quad(material), [&] { material->SetPower(40.0f); });
    EXPECT_NE(inPlace.first, fresh);
    EXPECT_EQ(inPlace.second, fresh);

    auto mesh = quad(shiny(4.0f));
    const auto replaced = render(mesh, [&] { mesh->SetMaterial(shiny(40.0f)); });
    EXPECT_EQ(replaced.second, fresh);

    // A material laid on a face behind the mesh's back (a reference to its
    // faces kept from before the render: no new revision) still draws.
    auto matte = quad(nullptr);
    std::vector<MeshFace>& faces = matte->MutableFaces();
    const auto behind = render(matte, [&] {
        for (MeshFace& face : faces) face.material = shiny(4.0f);
    });
    EXPECT_NE(behind.first, inPlace.first);
    EXPECT_EQ(behind.second, inPlace.first);
}

}  // namespace
}  // namespace rm::testing
