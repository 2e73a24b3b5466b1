// Mesh files made to break the loader: each must fail at once with a reason,
// leaving the builder empty. The fixtures come from
// tests/fixtures/mesh/hostile/make_hostile.py.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/mesh_builder.h"

namespace {

namespace fs = std::filesystem;

// Tests pass this string to Load and also expect it at the front of the error text, so both uses
// must build it the same way.
std::string Hostile(const std::string& name) {
    return std::string(ZV_FIXTURES_DIR) + "/mesh/hostile/" + name;
}

// Pairing the two lets one loop check that a file is refused and that it is refused for its own
// defect. A load that failed early for some other cause would not contain the expected text.
struct Refusal {
    const char* fixture;
    const char* reason;  // a part of the error text
};

TEST(MeshHostile, CompressedAndTextFilesAreCheckedAsTheParserReadsThem) {
    const Refusal cases[] = {
        {"x_tzip_skin_weight_past_mesh.x", "skin weight refers to a missing vertex"},
        {"x_tzip_material_list_without_faces.x", "face materials do not match the faces"},
        {"x_tzip_nested_frames.x", "frames nested too deeply"},
        {"x_bzip_nested_frames.x", "frames nested too deeply"},
        {"x_tzip_block_too_long.x", "damaged compressed DirectX data (a block of 40055 bytes)"},
        {"x_tzip_reference_two_blocks_back.x", "damaged compressed DirectX data"},
        {"x_frame_name_1025.x", "DirectX name longer than 1000"},
        {"x_frame_name_1141.x", "DirectX name longer than 1000"},
        {"x_tzip_material_name_1141.x", "DirectX name longer than 1000"},
        // One face over the limit: refused from its counts, before assimp allocates for it.
        {"x_tzip_faces_over_limit.x", "mesh too large (over 4 Mi vertices or faces)"},
        // Found by fuzzing: assimp allocates a string by its length (2 GiB here) before checking it.
        {"x_binary_string_longer_than_file.x", "DirectX binary string longer than the file"},
    };
    // SCOPED_TRACE adds the fixture name to any failure below, since the expectations read the
    // same for all rows.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.fixture);
        rm::MeshBuilder mesh;
        std::string error;
        EXPECT_FALSE(mesh.Load(Hostile(c.fixture), {}, &error));
        // With a start position of 0, rfind can match at the front alone, so the message has to
        // begin with the path, a colon and a space. A plain find would accept them anywhere.
        EXPECT_EQ(error.rfind(Hostile(c.fixture) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(mesh.GetFaceCount(), 0u);
    }

    // Numbers assimp's reader throws on, leaking what it had built (bench/mesh_memory_bench leaks).
    for (const char* leaky : {"ply_bad_vertex.ply", "stl_damaged.stl"}) {
        rm::MeshBuilder mesh;
        std::string error;
        EXPECT_FALSE(mesh.Load(std::string(ZV_FIXTURES_DIR) + "/mesh/leaks/" + leaky, {}, &error));
        EXPECT_NE(error.find("is not a number"), std::string::npos) << error;
    }

    // A sound compressed file of several blocks, each inflated against the one before, still loads.
    rm::MeshBuilder mesh;
    std::string error;
    // Without this positive case, a loader that refused all compressed input would still pass the
    // loop above. The face count and the name show that the inflated data was also read correctly.
    ASSERT_TRUE(mesh.Load(Hostile("x_tzip_several_blocks.x"), {}, &error)) << error;
    EXPECT_EQ(mesh.GetFaceCount(), 1u);
    EXPECT_EQ(mesh.GetName(), "M");
}

// Works on copies of the two meshes, so that a test can put any kind of side file next to them
// without touching the fixtures.
class SideFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        m_dir = fs::temp_directory_path() / ("zv_side_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        for (const char* name : {"obj_side_material.obj", "gltf_side_buffer.gltf"})
            fs::copy_file(Hostile(name), m_dir / name);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

TEST_F(SideFiles, OnlyRegularFilesWithinTheLimitAreRead) {
    struct Case {
        const char* what;
        const char* mesh;
        const char* side;
        // A plain function pointer is enough because the lambdas capture nothing. They return
        // void, which the ASSERT macros need: a failed one leaves the lambda, not the test.
        void (*make)(const std::string& path);
        const char* reason;
    };
    const Case cases[] = {
        {"material library that is a pipe", "obj_side_material.obj", "side.mtl",
         [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "side.mtl: not a regular file"},
        {"buffer that is a pipe", "gltf_side_buffer.gltf", "side.bin",
         [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "side.bin: not a regular file"},
        {"material library of 300 MiB", "obj_side_material.obj", "side.mtl",
         [](const std::string& p) {
             std::ofstream(p) << "newmtl M\n";
             // 300 << 20 is 314572800 bytes, past the limit of 256 MiB, which is 268435456.
             fs::resize_file(p, std::uintmax_t{300} << 20);  // sparse: costs no disk
         },
         "side.mtl: the file is over 256 MiB"},
        {"buffer that is a folder", "gltf_side_buffer.gltf", "side.bin",
         [](const std::string& p) { fs::create_directory(p); }, "side.bin: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Three names of side file are not enough to keep the cases apart, as side.mtl and
        // side.bin are each used twice. A pipe left from an earlier case would block the ofstream
        // that writes the large library, since opening a pipe for writing waits for a reader.
        // Removing a path that does not exist is no error.
        fs::remove_all(Path(c.side));
        c.make(Path(c.side));
        rm::MeshBuilder mesh;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(mesh.Load(Path(c.mesh), {}, &error));
        // Opening a pipe for reading waits for a writer, and none ever comes here, so a prompt
        // return shows that the loader looked at the kind of file first.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20))
            << "waited on the side file";
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(mesh.GetFaceCount(), 0u);
    }

    // The same meshes with plain side files load.
    fs::remove_all(Path("side.mtl"));
    fs::remove_all(Path("side.bin"));
    std::ofstream(Path("side.mtl")) << "newmtl M\nKd 1 0 0\n";
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it. Nine floats make 36 bytes, three corners of x, y and z.
    std::ofstream(Path("side.bin"), std::ios::binary).write(reinterpret_cast<const char*>(tri), sizeof tri);
    for (const char* name : {"obj_side_material.obj", "gltf_side_buffer.gltf"}) {
        rm::MeshBuilder mesh;
        std::string error;
        EXPECT_TRUE(mesh.Load(Path(name), {}, &error)) << error;
        EXPECT_EQ(mesh.GetFaceCount(), 1u) << name;
    }
}

}  // namespace
