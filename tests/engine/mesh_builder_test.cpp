#include <gtest/gtest.h>

#include <span>

#include "engine/material.h"
#include "engine/mesh_builder.h"
#include "engine/texture.h"
#include "examples/tools/shapes.h"

namespace rm {
namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

MeshVertex At(float x, float y, float z) {
    MeshVertex v;
    v.position = {x, y, z};
    return v;
}

// Two faces of a unit cube's corner, seen from -z and from -x, clockwise from their fronts.
MeshBuilder Corner() {
    MeshBuilder m;
    m.AddVertex(At(0, 0, 0));
    m.AddVertex(At(0, 1, 0));
    m.AddVertex(At(1, 1, 0));
    m.AddVertex(At(1, 0, 0));
    m.AddVertex(At(0, 0, 1));
    m.AddVertex(At(0, 1, 1));
    m.AddFace({0, 1, 2, 3});  // front, normal -z
    m.AddFace({4, 5, 1, 0});  // left, normal -x
    return m;
}

TEST(MeshBuilderTest, FacesNeedThreeValidIndices) {
    MeshBuilder m;
    for (int i = 0; i < 3; ++i) m.AddVertex(At(static_cast<float>(i), 0, 0));
    EXPECT_EQ(m.AddFace({0, 1}), UINT32_MAX);
    EXPECT_EQ(m.AddFace({0, 1, 3}), UINT32_MAX);
    EXPECT_EQ(m.GetFaceCount(), 0u);
    EXPECT_TRUE(m.Indices().empty());
    EXPECT_EQ(m.AddFace({0, 1, 2}), 0u);
    EXPECT_EQ(m.AddFace({2, 1, 0}), 1u);
    EXPECT_EQ(m.Faces()[1].firstIndex, 3u);
    EXPECT_EQ(m.Faces()[1].color, 0xFFFFFFFFu);  // white by default
}

TEST(MeshBuilderTest, NormalsOfFacesAndSharedVertices) {
    MeshBuilder m = Corner();
    ExpectNear(m.FaceNormal(0), {0, 0, -1});
    ExpectNear(m.FaceNormal(1), {-1, 0, 0});
    ExpectNear(m.FaceNormal(9), {});
    m.GenerateNormals();
    const float k = 1.0f / std::sqrt(2.0f);
    ExpectNear(m.Vertices()[0].normal, {-k, 0, -k});  // shared by both faces
    ExpectNear(m.Vertices()[2].normal, {0, 0, -1});
    ExpectNear(m.Vertices()[4].normal, {-1, 0, 0});
}

TEST(MeshBuilderTest, BoxFollowsScaleAndTranslate) {
    MeshBuilder empty;
    Box b = empty.GetBox();
    ExpectNear(b.min, {});
    ExpectNear(b.max, {});

    MeshBuilder m = Corner();
    m.GenerateNormals();
    m.Scale(2, 3, -4);  // about the model origin, not the box centre
    m.Translate(1, 0, 0);
    b = m.GetBox();
    ExpectNear(b.min, {1, 0, -4});
    ExpectNear(b.max, {3, 3, 0});
    // norm(n / s): the front face normal (0,0,-1) becomes (0,0,1) under sz = -4.
    ExpectNear(m.Vertices()[2].normal, {0, 0, 1});
    const Vector3 n0 = Normalize({-1.0f / 2.0f, 0, -1.0f / -4.0f});
    ExpectNear(m.Vertices()[0].normal, n0);
    // A zero factor flattens the mesh without producing NaN normals.
    m.Scale(1, 1, 0);
    for (const MeshVertex& v : m.Vertices()) EXPECT_TRUE(std::isfinite(v.normal.x + v.normal.y + v.normal.z));
}

TEST(MeshBuilderTest, ColourTextureAndMaterialApplyToEveryFace) {
    MeshBuilder m = Corner();
    auto texture = std::make_shared<Texture>(1, 1, std::vector<std::uint32_t>{0xFF00FF00});
    auto material = std::make_shared<Material>(5.0f);
    m.SetTexture(texture);
    m.SetMaterial(material);
    m.SetColorRGB(1, 0, 0);
    for (const MeshFace& f : m.Faces()) {
        EXPECT_EQ(f.color, 0xFFFF0000u);
        EXPECT_EQ(f.texture, texture);  // colour leaves textures and materials alone
        EXPECT_EQ(f.material, material);
    }
    EXPECT_EQ(m.Vertices()[5].color, 0xFFFF0000u);
    m.SetTexture(nullptr);
    EXPECT_EQ(m.Faces()[0].texture, nullptr);
}

TEST(MeshBuilderTest, GeometryChangesBumpTheRevision) {
    MeshBuilder m = Corner();
    auto r = m.GetRevision();
    auto bumped = [&] {
        const bool changed = m.GetRevision() != r;
        r = m.GetRevision();
        return changed;
    };
    m.SetTextureCoordinates(0, 0.5f, 0.25f);
    EXPECT_TRUE(bumped());
    EXPECT_EQ(m.Vertices()[0].u, 0.5f);
    EXPECT_EQ(m.Vertices()[0].v, 0.25f);
    m.SetTextureCoordinates(99, 1, 1);  // out of range: ignored
    m.Scale(1, 1, 1);
    EXPECT_TRUE(bumped());
    m.Translate(0, 0, 0);
    EXPECT_TRUE(bumped());
    m.GenerateNormals();
    EXPECT_TRUE(bumped());
    m.MutableVertices();
    EXPECT_TRUE(bumped());
    m.MutableFaces();
    EXPECT_TRUE(bumped());
    m.SetMaterial(std::make_shared<Material>(3.0f));
    EXPECT_TRUE(bumped());
    // Two meshes built alike never share a revision, so that a cache keyed
    // by where a mesh lives and its revision cannot mistake one for the other.
    EXPECT_NE(Corner().GetRevision(), Corner().GetRevision());
    m.Empty();
    EXPECT_TRUE(bumped());
    EXPECT_EQ(m.GetVertexCount(), 0u);
    EXPECT_EQ(m.GetFaceCount(), 0u);
    EXPECT_TRUE(m.Indices().empty());
}

MeshBuilder FromShape(const zv::shapes::Shape& shape) {
    MeshBuilder m;
    for (size_t i = 0; i < shape.positions.size(); ++i) {
        MeshVertex v;
        v.position = {shape.positions[i].x, shape.positions[i].y, shape.positions[i].z};
        v.u = shape.uvs[i][0];
        v.v = shape.uvs[i][1];
        m.AddVertex(v);
    }
    for (const auto& f : shape.faces) m.AddFace(std::span<const std::uint32_t>(f.data(), f.size()));
    return m;
}

TEST(MeshBuilderTest, ClosedSurfacesAreToldFromOpenOnes) {
    namespace sh = zv::shapes;
    // The sample shapes are closed although their vertices are split along
    // texture seams; taking a face away, doubling one or turning one round opens them.
    auto without = [](sh::Shape s, size_t face) {
        s.faces.erase(s.faces.begin() + static_cast<std::ptrdiff_t>(face));
        return s;
    };
    auto doubled = [](sh::Shape s, size_t face) {
        s.faces.push_back(s.faces[face]);
        return s;
    };
    auto turned = [](sh::Shape s, size_t face) {
        std::reverse(s.faces[face].begin(), s.faces[face].end());
        return s;
    };
    const struct {
        const char* name;
        MeshBuilder mesh;
        bool closed;
    } cases[] = {
        {"cube", FromShape(sh::Cube()), true},
        {"sphere", FromShape(sh::Sphere()), true},
        {"torus", FromShape(sh::Torus()), true},
        {"cone", FromShape(sh::Cone()), true},
        {"knot", FromShape(sh::TrefoilKnot()), true},
        {"cube without a face", FromShape(without(sh::Cube(), 3)), false},
        {"torus with a face twice", FromShape(doubled(sh::Torus(), 10)), false},
        {"knot with a face turned round", FromShape(turned(sh::TrefoilKnot(), 100)), false},
        {"two faces of a corner", Corner(), false},
        {"nothing", MeshBuilder{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.mesh.IsClosedSurface(), c.closed) << c.name;
}

}  // namespace
}  // namespace rm
