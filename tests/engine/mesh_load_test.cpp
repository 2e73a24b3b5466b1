// MeshBuilder::Load: DirectX files keep their own left-handed data and winding,
// frames are merged with their transforms, materials become face colours and
// materials, and every kind of bad file fails leaving the builder empty.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/material.h"
#include "engine/mesh_builder.h"
#include "engine/texture.h"

namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
    return std::string(ZV_FIXTURES_DIR) + "/mesh/" + name;
}
// Inputs found by fuzzing live in a folder of their own, beside the mesh fixtures and not below
// them.
std::string Found(const std::string& name) {
    return std::string(ZV_FIXTURES_DIR) + "/fuzz/" + name;
}
// These models belong to a system package that may be absent, so tests check that a file exists
// before they use it.
const fs::path kModels = "/usr/share/assimp/models";

// Owns a scratch folder for one test. Paths returned by Write are valid until the object goes out
// of scope, so it has to outlive each Load that uses them.
class TempDir {
  public:
    TempDir() : m_path(fs::temp_directory_path() / ("zv_mesh_load_" + std::to_string(::getpid()))) {
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const auto path = (m_path / name).string();
        // Opening for output truncates, so writing the same name again replaces the old contents.
        // Binary mode keeps zero bytes and line ends as given, and the temporary stream closes the
        // file before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

  private:
    fs::path m_path;
};

// Taking the literal as an array keeps its length, so zero bytes inside it survive. Built from a
// plain pointer, the BMP further down would end after its first three bytes.
template <std::size_t N>
std::string Bytes(const char (&s)[N]) {
    // N counts the terminating zero that the compiler adds, which is not part of the data.
    return std::string(s, N - 1);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that cannot be opened gives an
    // empty string and no error here.
    return {std::istreambuf_iterator<char>(in), {}};
}

// The mean of the face's corners, which for a flat convex face lies inside it. The face must have
// at least one index, as the sum is divided by their count.
rm::Vector3 Centroid(const rm::MeshBuilder& mesh, std::size_t face) {
    const rm::MeshFace& f = mesh.Faces()[face];
    rm::Vector3 sum;
    for (std::uint32_t k = 0; k < f.indexCount; ++k)
        sum += mesh.Vertices()[mesh.Indices()[f.firstIndex + k]].position;
    return sum / static_cast<float>(f.indexCount);
}

// The builder's own face normal, recomputed here so the test does not lean on it.
rm::Vector3 Normal(const rm::MeshBuilder& mesh, std::size_t face) {
    const rm::MeshFace& f = mesh.Faces()[face];
    const auto& v = mesh.Vertices();
    const auto& idx = mesh.Indices();
    const rm::Vector3 v0 = v[idx[f.firstIndex]].position;
    // Uses the first three corners, which is enough for flat faces. In this left-handed space a
    // face that is clockwise from its front gets a normal towards the viewer: (0,0,0), (0,1,0),
    // (1,0,0) gives (0,1,0) x (1,0,0) = (0,0,-1), facing a viewer at -z.
    return rm::Normalize(
        rm::Cross(v[idx[f.firstIndex + 1]].position - v0, v[idx[f.firstIndex + 2]].position - v0));
}

rm::Box Bounds(const rm::MeshBuilder& mesh) {
    // Starting from the first vertex and not from zero keeps the origin out of the box when the
    // mesh lies away from it. The mesh must have at least one vertex, so callers check that the
    // load succeeded first.
    rm::Box box{mesh.Vertices()[0].position, mesh.Vertices()[0].position};
    for (const auto& v : mesh.Vertices()) {
        box.min = {std::min(box.min.x, v.position.x), std::min(box.min.y, v.position.y),
                   std::min(box.min.z, v.position.z)};
        box.max = {std::max(box.max.x, v.position.x), std::max(box.max.y, v.position.y),
                   std::max(box.max.z, v.position.z)};
    }
    return box;
}

void ExpectNear(const rm::Vector3& a, const rm::Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Every face of a closed convex box faces away from its centre.
void ExpectOutward(const rm::MeshBuilder& mesh, const rm::Vector3& centre, std::size_t first = 0,
                   std::size_t count = SIZE_MAX) {
    // By default the bound is 0 + SIZE_MAX, so min picks the face count. The dot product is
    // positive when the normal points the same way as the line from the centre to the face,
    // whatever the size of the box.
    for (std::size_t f = first; f < std::min(mesh.GetFaceCount(), first + count); ++f)
        EXPECT_GT(rm::Dot(Normal(mesh, f), Centroid(mesh, f) - centre), 0.0f) << "face " << f;
}

TEST(MeshLoad, DirectXBoxKeepsItsCoordinatesWindingAndMaterials) {
    rm::MeshBuilder mesh;
    // These three settings differ from what is expected after the load, so the checks below show
    // that Load resets them and does not merely leave defaults alone.
    mesh.SetQuality(rm::kRenderWireframe);
    mesh.SetPerspective(true);
    mesh.SetColorSource(rm::ColorSource::FromVertex);
    std::vector<std::string> asked;
    // Records each request, so the test can check the name passed and how often it was asked for.
    // The single white texel stands in for a picture, with no file needed.
    auto loader = [&](const std::string& name) {
        asked.push_back(name);
        return std::make_shared<rm::Texture>(1, 1, std::vector<std::uint32_t>{0xFFFFFFFF});
    };
    std::string error;
    ASSERT_TRUE(mesh.Load(Fixture("box_materials.x"), loader, &error)) << error;

    EXPECT_EQ(mesh.GetName(), "Box");
    EXPECT_EQ(mesh.GetQuality(), rm::kRenderGouraud);
    EXPECT_FALSE(mesh.GetPerspective());
    EXPECT_EQ(mesh.GetColorSource(), rm::ColorSource::FromFace);

    ASSERT_EQ(mesh.GetFaceCount(), 6u);
    // The loaded box spans 2 x 1 x 3 from the origin. A mirrored z would put it between -3 and 0,
    // and the different side lengths would reveal swapped axes.
    const rm::Box box = Bounds(mesh);
    ExpectNear(box.min, {0, 0, 0});  // z not mirrored
    ExpectNear(box.max, {2, 1, 3});
    ExpectOutward(mesh, {1, 0.5f, 1.5f});
    EXPECT_EQ(mesh.GetVertexCount(), 24u);  // one per corner and face normal

    // Faces are told apart by colour and counted, not looked up by index, so the test does not
    // depend on the order in which the loader emits them.
    int red = 0, blue = 0;
    for (std::size_t f = 0; f < mesh.GetFaceCount(); ++f) {
        const rm::MeshFace& face = mesh.Faces()[f];
        EXPECT_EQ(face.indexCount, 4u) << "quads stay quads";
        ASSERT_TRUE(face.material);
        // The file's normals, as given: each corner carries its face's normal.
        for (std::uint32_t k = 0; k < face.indexCount; ++k)
            ExpectNear(mesh.Vertices()[mesh.Indices()[face.firstIndex + k]].normal, Normal(mesh, f));
        if (face.color == 0xFFFF0000) {  // the file's alpha 0.5 is not used
            ++red;
            EXPECT_TRUE(face.texture);
            EXPECT_FLOAT_EQ(face.material->GetPower(), 5.0f);
            EXPECT_EQ(face.material->GetSpecular(), (rm::ColorRGB{0.5f, 0.5f, 0.5f}));
            EXPECT_EQ(face.material->GetEmissive(), (rm::ColorRGB{0, 0, 0.25f}));
        } else {
            EXPECT_EQ(face.color, 0xFF0000FFu);
            ++blue;
            EXPECT_FALSE(face.texture);
            EXPECT_FLOAT_EQ(face.material->GetPower(), 20.0f);
        }
    }
    EXPECT_EQ(red, 2);
    EXPECT_EQ(blue, 4);
    // Two faces use this texture, yet the loader is asked once. The name arrives as the file
    // spells it, without a folder.
    EXPECT_EQ(asked, std::vector<std::string>{"checker.bmp"});

    // The file's v = 0 is the picture's top; ours is its bottom: v' = 1 - v.
    for (const auto& v : mesh.Vertices()) {
        // The box is 2 wide and 1 high, so u runs from 0 to 1 as x / 2 and v equals y. A vertex at
        // the top, y = 1, must therefore have v = 1; an unflipped v would give 0.
        EXPECT_FLOAT_EQ(v.u, v.position.x / 2);
        EXPECT_FLOAT_EQ(v.v, v.position.y);
    }
}

TEST(MeshLoad, TextureNamesNeedALoaderAndAFailedTextureKeepsTheFace) {
    rm::MeshBuilder plain, failed;
    ASSERT_TRUE(plain.Load(Fixture("box_materials.x")));
    // A null result stands for a picture that could not be loaded. It must cost the face its
    // texture and nothing more, so Load still succeeds.
    ASSERT_TRUE(failed.Load(Fixture("box_materials.x"), [](const std::string&) { return nullptr; }));
    for (const auto* mesh : {&plain, &failed}) {
        ASSERT_EQ(mesh->GetFaceCount(), 6u);
        for (const auto& face : mesh->Faces()) EXPECT_FALSE(face.texture);
    }
}

TEST(MeshLoad, MaterialsReferencedByNameAreFound) {
    rm::MeshBuilder mesh;
    std::string error;
    ASSERT_TRUE(mesh.Load(Fixture("material_refs.x"), {}, &error)) << error;
    ASSERT_EQ(mesh.GetFaceCount(), 1u);
    // Opaque green can come from the referenced material alone: a face whose reference was not
    // resolved would be white, as in a file without materials.
    EXPECT_EQ(mesh.Faces()[0].color, 0xFF00FF00u);
    ASSERT_TRUE(mesh.Faces()[0].material);
    EXPECT_FLOAT_EQ(mesh.Faces()[0].material->GetPower(), 8.0f);
    EXPECT_EQ(mesh.GetName(), "Tri");
}

TEST(MeshLoad, FramesAreMergedWithTheirTransforms) {
    rm::MeshBuilder mesh;
    std::string error;
    ASSERT_TRUE(mesh.Load(Fixture("frames.x"), {}, &error)) << error;
    // Two cubes of six quads each end up in one builder.
    ASSERT_EQ(mesh.GetFaceCount(), 12u);
    const rm::Box box = Bounds(mesh);
    // Turned: the unit cube through +90 degrees about y, then +10 along x.
    // Mirrored: z flipped, then -5 along z.
    ExpectNear(box.min, {0, 0, -6});
    // The turned cube fills x 10 to 11 and z -1 to 0, the mirrored one x 0 to 1 and z -6 to -5.
    // The expected box is the union of the two, so a wrong transform on either one shows.
    ExpectNear(box.max, {11, 1, 0});
    EXPECT_EQ(mesh.GetName(), "Turned");
    for (std::size_t f = 0; f < mesh.GetFaceCount(); ++f) {
        const rm::Vector3 c = Centroid(mesh, f);
        // Each face is tested against the centre of its own cube. Centroids of the turned cube
        // have x of 10 or more and those of the mirrored one at most 1, so 5 separates them.
        const rm::Vector3 centre = c.x > 5 ? rm::Vector3{10.5f, 0.5f, -0.5f} : rm::Vector3{0.5f, 0.5f, -5.5f};
        // Mirroring reverses the winding as seen from outside, so the loader has to turn the
        // mirrored cube's faces round again. Without that its six faces would fail here.
        EXPECT_GT(rm::Dot(Normal(mesh, f), c - centre), 0.0f) << "face " << f << " turned inside out";
        EXPECT_EQ(mesh.Faces()[f].color, 0xFFFFFFFFu);  // no material in the file: white
        EXPECT_FALSE(mesh.Faces()[f].material);
    }
    // The turned cube's corner (0, 0, 1) lands on (11, 0, 0).
    bool found = false;
    // The box alone cannot tell a turn of +90 degrees from other turns that fill the same space;
    // following one corner helps to pin it down. The vertices are searched because their order is
    // not part of the test.
    for (const auto& v : mesh.Vertices()) found |= Length(v.position - rm::Vector3{11, 0, 0}) < 1e-4f;
    EXPECT_TRUE(found);
}

TEST(MeshLoad, MissingNormalsAreGeneratedSmoothOverSharedCorners) {
    rm::MeshBuilder mesh;
    ASSERT_TRUE(mesh.Load(Fixture("no_normals.x")));
    // With one normal per face the cube would need 24 vertices, as in the box with normals of its
    // own. Eight show that the corners were joined, which smoothing across faces needs.
    ASSERT_EQ(mesh.GetVertexCount(), 8u);  // corners shared again
    ASSERT_EQ(mesh.GetFaceCount(), 6u);
    const float k = 1.0f / std::sqrt(3.0f);
    for (const auto& v : mesh.Vertices()) {
        // Maps coordinates 0 and 1 to -1 and 1, so the corner (1, 0, 1) gives (1, -1, 1). Three
        // faces at right angles meet there, and their averaged normal has that direction; k scales
        // it to length 1.
        const rm::Vector3 out = v.position * 2.0f - rm::Vector3{1, 1, 1};  // (+-1, +-1, +-1)
        ExpectNear(v.normal, out * k);
    }
}

TEST(MeshLoad, RightHandedFormatsAreTurnedIntoOurs) {
    rm::MeshBuilder mesh;
    std::string error;
    ASSERT_TRUE(mesh.Load(Fixture("box.obj"), {}, &error)) << error;
    ASSERT_EQ(mesh.GetFaceCount(), 6u);
    const rm::Box box = Bounds(mesh);
    ExpectNear(box.min, {0, 0, -3});  // z negated
    ExpectNear(box.max, {2, 1, 0});
    // Negating z also mirrors the winding, so this fails if the loader changes the coordinates
    // without reversing the faces. The centre is that of the converted box, with z at -1.5.
    ExpectOutward(mesh, {1, 0.5f, -1.5f});
    for (const auto& face : mesh.Faces()) EXPECT_EQ(face.indexCount, 4u);
    for (const auto& v : mesh.Vertices())
        EXPECT_FLOAT_EQ(v.v, v.position.y > 0.5f ? 0.75f : 0.25f);  // v = 0 at the bottom
}

// A binary DirectX triangle written token by token, with 32- or 64-bit floats.
std::string BinaryTriangle(bool doubles) {
    // The last four characters of the header announce the float size in bits. They must agree with
    // the width written for the coordinates below, or the reader would take the wrong number of
    // bytes.
    std::string out = doubles ? "xof 0303bin 0064" : "xof 0303bin 0032";
    // Low byte first, as the format wants it; dword builds on this by writing its low word first.
    auto word = [&](unsigned v) { out.append({char(v & 0xFF), char(v >> 8)}); };
    auto dword = [&](std::uint32_t v) { word(v & 0xFFFF), word(v >> 16); };
    // A name is the token 1, its length as a dword and the characters without a terminator. "Tri"
    // becomes 01 00, 03 00 00 00, then the three letters.
    auto name = [&](const std::string& n) { word(1), dword(static_cast<std::uint32_t>(n.size())), out += n; };
    auto ints = [&](std::initializer_list<std::uint32_t> v) {
        // An integer list is the token 6, the number of values and the values themselves.
        // ints({3}) gives 06 00, 01 00 00 00, 03 00 00 00, which is the vertex count of the mesh.
        word(6), dword(static_cast<std::uint32_t>(v.size()));
        for (auto i : v) dword(i);
    };
    name("Mesh"), name("Tri"), word(0x0A);
    ints({3});
    // Three corners of x, y and z. All the values are exact in 32 bits too, so both variants must
    // load to the same triangle.
    const double coords[] = {0, 0, 0.5, 0, 1.25, 0.5, 1, 0, 0.5};
    // The count is in floats, not bytes, so it stays 9 for both widths.
    word(7), dword(9);
    for (double c : coords) {
        if (doubles) {
            // Copies the bytes as the host stores them, which matches the order written by word on
            // a little-endian machine.
            out.append(reinterpret_cast<const char*>(&c), 8);
        } else {
            const float f = static_cast<float>(c);
            out.append(reinterpret_cast<const char*>(&f), 4);
        }
    }
    // One list carries the face count and the face: 1 face, of 3 corners, with the indices 0, 1
    // and 2.
    ints({1, 3, 0, 1, 2});
    word(0x0B);
    return out;
}

TEST(MeshLoad, BinaryFilesWithEitherFloatSize) {
    TempDir dir;
    for (bool doubles : {false, true}) {
        SCOPED_TRACE(doubles ? "64-bit" : "32-bit");
        rm::MeshBuilder mesh;
        std::string error;
        // Both rounds write tri.x; the second replaces the first, whose mesh has already been
        // loaded and checked.
        ASSERT_TRUE(mesh.Load(dir.Write("tri.x", BinaryTriangle(doubles)), {}, &error)) << error;
        ASSERT_EQ(mesh.GetFaceCount(), 1u);
        ASSERT_EQ(mesh.Faces()[0].indexCount, 3u);
        EXPECT_EQ(mesh.GetName(), "Tri");
        const rm::Box box = Bounds(mesh);
        ExpectNear(box.min, {0, 0, 0.5f});
        ExpectNear(box.max, {1, 1.25f, 0.5f});
        ExpectNear(Normal(mesh, 0), {0, 0, -1});  // clockwise seen from -z
    }
}

TEST(MeshLoad, OtherFormatsLoadThroughTheirChecks) {
    struct {
        const char* file;
        std::size_t faces;
        rm::Vector3 max;  // z negated from the right-handed file
    } cases[] = {{"quad.ply", 2, {1, 1, 0}},
                 {"tri.stl", 2, {1, 1, 0}},
                 {"tri.gltf", 1, {2, 3, -3}},  // moved by its node to (1, 2, 3)
                 {"tri.glb", 1, {2, 3, -3}},
                 {"tri.dae", 1, {6, 1, 0}}};  // moved by its node to (5, 0, 0)
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        rm::MeshBuilder mesh;
        std::string error;
        ASSERT_TRUE(mesh.Load(Fixture(c.file), {}, &error)) << error;
        EXPECT_EQ(mesh.GetFaceCount(), c.faces);
        // For the glTF files the node moves the triangle to z = 3, which becomes -3 in our space.
        // A loader that dropped the node's transform or kept the sign of z would miss this corner.
        ExpectNear(Bounds(mesh).max, c.max);
    }
}

TEST(MeshLoad, VertexColoursWinOverFaceColours) {
    rm::MeshBuilder mesh;
    std::string error;
    ASSERT_TRUE(mesh.Load(Fixture("vertex_colors.x"), {}, &error)) << error;
    EXPECT_EQ(mesh.GetColorSource(), rm::ColorSource::FromVertex);
    ASSERT_EQ(mesh.GetFaceCount(), 2u);
    // The coloured triangle's corners as the file colours them; the other
    // mesh's corners carry its blue material colour.
    const struct {
        rm::Vector3 position;
        rm::D3DCOLOR color;
    } corners[] = {{{0, 0, 0}, 0xFFFF0000}, {{0, 1, 0}, 0xFF00FF00}, {{1, 0, 0}, 0xFFFFFF00},
                   {{2, 0, 0}, 0xFF0000FF}, {{2, 1, 0}, 0xFF0000FF}, {{3, 0, 0}, 0xFF0000FF}};
    for (const auto& c : corners) {
        bool found = false;
        for (const auto& v : mesh.Vertices())
            if (Length(v.position - c.position) < 1e-5f) {
                found = true;
                EXPECT_EQ(v.color, c.color) << c.position.x << ", " << c.position.y;
            }
        EXPECT_TRUE(found) << c.position.x << ", " << c.position.y;
    }
    // A file without vertex colours keeps its face colours.
    ASSERT_TRUE(mesh.Load(Fixture("box_materials.x"), {}, &error)) << error;
    // The same builder is loaded again on purpose: it was set to FromVertex by the first file, so
    // this shows that the setting does not carry over.
    EXPECT_EQ(mesh.GetColorSource(), rm::ColorSource::FromFace);
}

TEST(MeshLoad, SkinnedMeshesGoThroughTheFramesAboveThem) {
    // The mesh is turned y to z by its own frame and moved 10 along x by the outer one.
    rm::MeshBuilder mesh;
    std::string error;
    ASSERT_TRUE(mesh.Load(Fixture("skinned_in_frame.x"), {}, &error)) << error;
    const rm::Box box = Bounds(mesh);
    ExpectNear(box.min, {10, 0, 0});
    // The frames swing the mesh's y extent of 2 into z, leaving y flat at 0, and shift x from 0..1
    // to 10..11. Applying one frame and not the other would leave x at 0 or y at 2.
    ExpectNear(box.max, {11, 0, 2});
}

TEST(MeshLoad, PlyHeadersAreTakenAsTheirReaderTakesThem) {
    TempDir dir;
    // The pieces below are joined in different orders to make each case. head + vertices + face +
    // data is a plain triangle, so what a case adds or moves is the sole reason for its result.
    const std::string head = "ply\nformat ascii 1.0\n";
    const std::string vertices = "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
    const std::string face = "element face 1\nproperty list uchar int vertex_indices\n";
    // Element data follows the order in which the header declares the elements: three vertex rows,
    // then one face row with its corner count first. The row 3 0 1 2 is a triangle of vertices 0,
    // 1 and 2.
    const std::string data = "end_header\n0 0 0\n0 1 0\n1 0 0\n3 0 1 2\n";
    const struct {
        const char* name;
        std::string path;
        const char* reason;  // nullptr: loads
    } cases[] = {
        {"a line of text and obj_info among the elements", Fixture("ply_text_header_line.ply"), nullptr},
        {"an unknown element after the known ones",
         dir.Write("last.ply",
                   head + vertices + face + "element normals 2\nproperty float a\n" + data + "7\n8\n"),
         nullptr},
        {"points only", Fixture("ply_points_only.ply"), "no faces"},
        // The reader would drop y and z, and read the data against x alone.
        {"a property after obj_info",
         dir.Write("between.ply", head +
                                      "element vertex 3\nproperty float x\nobj_info here\n"
                                      "property float y\nproperty float z\n" +
                                      face + data),
         "damaged PLY header"},
        // The reader takes no instances of an element it does not know.
        {"unknown element data before the vertices",
         dir.Write("first.ply", head + "element normals 2\nproperty float a\n" + vertices + face +
                                    "end_header\n7\n8\n0 0 0\n0 1 0\n1 0 0\n3 0 1 2\n"),
         "damaged PLY header"},
        {"a blank line", dir.Write("blank.ply", head + "\n" + vertices + face + data), "damaged PLY header"},
        // Found by fuzzing: the reader writes the second element's faces past
        // the first one's (a heap overflow under valgrind).
        {"two face elements",
         dir.Write("twice.ply", head + vertices + face +
                                    "element face 2\nproperty list uchar int vertex_indices\n" + data +
                                    "3 0 1 2\n3 0 1 2\n"),
         "damaged PLY header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rm::MeshBuilder mesh;
        std::string error;
        const bool loaded = mesh.Load(c.path, {}, &error);
        // The cases that load must give the one triangle and nothing from the extra lines or
        // elements, so the face count and the box are checked as well.
        if (!c.reason) {
            ASSERT_TRUE(loaded) << error;
            EXPECT_EQ(mesh.GetFaceCount(), 1u);
            ExpectNear(Bounds(mesh).max, {1, 1, 0});
        } else {
            EXPECT_FALSE(loaded);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
}

TEST(MeshLoad, TextBinaryAndCompressedCubesAgree) {
    const char* names[] = {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"};
    // Skipping reports the test as not run, where a return would make it pass without checking
    // anything.
    if (!fs::exists(kModels / "X" / names[0])) GTEST_SKIP() << "assimp-testmodels is not installed";
    std::vector<rm::MeshBuilder> meshes(3);
    for (int i = 0; i < 3; ++i) {
        std::string error;
        ASSERT_TRUE(meshes[static_cast<size_t>(i)].Load((kModels / "X" / names[i]).string(), {}, &error))
            << error;
    }
    ASSERT_EQ(meshes[0].GetFaceCount(), 12u);
    const rm::Box box = Bounds(meshes[0]);
    ExpectNear(box.min, {-1, -1, -1});
    ExpectNear(box.max, {1, 1, 1});
    ExpectOutward(meshes[0], {0, 0, 0});  // skinned: kept in its bind pose
    // The text file, checked on its own above, is the reference for the other two. Comparing boxes
    // and counts, not arrays, leaves the order of vertices and faces open.
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(meshes[static_cast<size_t>(i)].GetFaceCount(), meshes[0].GetFaceCount());
        EXPECT_EQ(meshes[static_cast<size_t>(i)].GetVertexCount(), meshes[0].GetVertexCount());
        const rm::Box other = Bounds(meshes[static_cast<size_t>(i)]);
        ExpectNear(other.min, box.min);
        ExpectNear(other.max, box.max);
        ExpectOutward(meshes[static_cast<size_t>(i)], {0, 0, 0});
    }
}

TEST(MeshLoad, BadFilesFailWithAReasonAndLeaveTheBuilderEmpty) {
    TempDir dir;
    // The damaged variants are cut from a file that is known to load, so the damage and not the
    // rest of the content causes the failure.
    const std::string box = ReadAll(Fixture("box_materials.x"));
    // A 1 x 1 24-bit BMP.
    const std::string kPicture = Bytes(
        "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\1\0\0\0\1\0\0\0\1\0\x18\0"
        "\0\0\0\0\4\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xff\0\0\0");
    struct Case {
        std::string name, path;
    };
    // The paths are made while this list is built, so the files exist before the first load. The
    // bad float size case swaps the first 17 characters for a header of equal length. The infinite
    // position comes from 1e39, which is above the largest 32-bit float, about 3.4e38.
    std::vector<Case> cases = {
        {"missing", dir.Write("present.x", "") + ".not-there"},
        {"empty", dir.Write("empty.x", "")},
        {"folder", fs::temp_directory_path().string()},
        {"truncated text", dir.Write("cut.x", box.substr(0, box.size() / 2))},
        {"bad header", dir.Write("header.x", "xof 0302abc 0032\nMesh {}")},
        {"bad float size", dir.Write("floats.x", "xof 0302txt 0016\n" + box.substr(17))},
        {"header only", dir.Write("short.x", "xof 0302txt")},
        {"no mesh", dir.Write("nomesh.x", "xof 0302txt 0032\nFrame F { }\n")},
        {"picture", dir.Write("picture.bmp", kPicture)},
        {"picture named .x", dir.Write("picture.x", kPicture)},
        {"unknown extension", dir.Write("box.xyz", ReadAll(Fixture("box.obj")))},
        {"infinite position",
         dir.Write("inf.x", "xof 0302txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1e39;0;; 1; 3;0,1,2;; }\n")},
        {"huge vertex count",
         dir.Write("count.x",
                   "xof 0302txt 0032\nMesh M { 999999999; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n")},
        {"huge face count",
         dir.Write("faces.x",
                   "xof 0302txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 4000000000; 3;0,1,2;; }\n")},
        // Found by fuzzing; assimp hangs on or crashes with each of them.
        {"PLY header without its end", Found("ply_header_without_end.ply")},
        {"PLY header with unknown lines", Found("ply_unknown_header_lines.ply")},
        {"material index out of range", Found("x_material_index_out_of_range.x")},
        {"compressed, with a huge count", Found("x_compressed_huge_count.x")},
        {"binary list running past the end", Found("x_binary_list_past_end.x")},
        {"binary count read from other data", Found("x_binary_count_from_other_data.x")},
        {"material list without materials", Found("x_material_list_without_materials.x")},
        {"syntax error (assimp leaks on it)", Found("x_syntax_error_leaks_in_assimp.x")},
        {"two material lists in a mesh", Found("x_two_material_lists.x")},
        {"one face material, no faces",
         dir.Write("nofaces.x",
                   "xof 0302txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 0;\n"
                   "MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }\n")},
        {"binary glTF chunk longer than the file", Found("glb_chunk_longer_than_file.glb")},
        {"COLLADA array without a count", Found("dae_array_without_count.dae")},
        {"COLLADA list with a stray character", Found("dae_bad_number_in_list.dae")},
        // assimp keeps an index equal to the vertex count, and trusts skin weight vertices.
        {"index one past the end",
         dir.Write("past.x", "xof 0302txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }\n")},
        {"skin weight on a missing vertex",
         dir.Write("skin.x",
                   "xof 0302txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                   "SkinWeights { \"Bone\"; 1; 5; 1.0; 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,"
                   "0.0,0.0,0.0,1.0;; } }\n")},
        {"index out of range",
         dir.Write("index.x", "xof 0302txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n")},
    };
    if (fs::exists(kModels / "invalid" / "empty.x"))
        cases.push_back({"assimp's empty.x", (kModels / "invalid" / "empty.x").string()});
    // The binary and compressed inputs are cut from the installed models, so these cases are added
    // when the package is there and left out otherwise.
    if (fs::exists(kModels / "X" / "test_cube_binary.x")) {
        const std::string bin = ReadAll(kModels / "X" / "test_cube_binary.x");
        // Keeping two thirds leaves the header whole and ends the file inside its data, while the
        // 40 bytes below keep little beyond the header.
        cases.push_back({"truncated binary", dir.Write("cut_binary.x", bin.substr(0, bin.size() * 2 / 3))});
        cases.push_back({"binary header only", dir.Write("cut_binary2.x", bin.substr(0, 40))});
        const std::string zip = ReadAll(kModels / "X" / "test_cube_compressed.x");
        cases.push_back({"truncated compressed", dir.Write("cut_zip.x", zip.substr(0, zip.size() / 2))});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rm::MeshBuilder mesh;
        // The builder is filled first: on a fresh one the checks for emptiness would pass even if
        // a failed load left the old mesh in place.
        ASSERT_TRUE(mesh.Load(Fixture("no_normals.x")));
        const auto revision = mesh.GetRevision();
        std::string error;
        EXPECT_FALSE(mesh.Load(c.path, {}, &error));
        EXPECT_FALSE(error.empty());
        // Each message has to name the file, because the caller may load several meshes and show
        // the text as it is.
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_EQ(mesh.GetVertexCount(), 0u);
        EXPECT_EQ(mesh.GetFaceCount(), 0u);
        EXPECT_TRUE(mesh.Indices().empty());
        // Emptying the mesh is a change too. Without a new revision, a cache keyed by it would go
        // on showing the old geometry after a failed load.
        EXPECT_GT(mesh.GetRevision(), revision);
    }
}

}  // namespace
