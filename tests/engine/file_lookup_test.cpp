/*
 * Checks that file names written with the wrong case or with backslashes still lead to the real
 * file. FindFileForName resolves one name; FindFileOnPath tries the current folder and then the
 * given folders in order. The fixture builds a small tree for each test and deletes it afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "engine/file_lookup.h"

namespace rm {
namespace {

namespace fs = std::filesystem;

// A temporary tree: Textures/Wood.BMP, Textures/wood.bmp.txt, Other/sky.ppm.
class FileLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/zv-lookup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "Textures");
        fs::create_directories(m_dir / "Other");
        for (const char* f : {"Textures/Wood.BMP", "Textures/wood.bmp.txt", "Other/sky.ppm"})
            std::ofstream(m_dir / f) << "x";
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& rel) const { return (m_dir / rel).string(); }
    fs::path m_dir;
};

TEST_F(FileLookupTest, FindsNamesWithOtherCaseAndBackslashes) {
    EXPECT_EQ(NormalizeSeparators("a\\b\\c.x"), "a/b/c.x");
    const std::string wood = Path("Textures/Wood.BMP");
    // A match returns the spelling on disk, not the one asked for. The whole last component must
    // match, so "Textures/Wood" does not find "Wood.BMP".
    const struct {
        std::string name;
        std::optional<std::string> found;
    } cases[] = {
        {wood, wood},
        {Path("textures/wood.bmp"), wood},
        {Path("TEXTURES\\WOOD.bmp"), wood},
        {Path("Textures"), std::nullopt},  // a folder is not a file
        {Path("Textures/Wood"), std::nullopt},
        {Path("Missing/Wood.BMP"), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindFileForName(c.name), c.found);
    }
}

TEST_F(FileLookupTest, RelativeNamesUseTheCurrentFolderThenTheSearchPath) {
    const fs::path before = fs::current_path();
    fs::current_path(m_dir);
    // A relative name gives a relative result: the current folder is not put in front.
    EXPECT_EQ(FindFileForName("other\\SKY.PPM"), std::optional<std::string>("Other/sky.ppm"));
    EXPECT_EQ(FindFileOnPath("wood.bmp", {}), std::nullopt);
    // "Other" has no such file, so the search goes on to the second folder, whose own name is also
    // corrected to "Textures". The neighbour "wood.bmp.txt" must not match.
    EXPECT_EQ(FindFileOnPath("wood.bmp", {Path("Other"), Path("textures")}), Path("Textures/Wood.BMP"));
    // The current folder comes first.
    EXPECT_EQ(FindFileOnPath("Other/sky.ppm", {Path("Textures")}),
              std::optional<std::string>("Other/sky.ppm"));
    // An empty entry in the path must be tolerated and simply find nothing.
    EXPECT_EQ(FindFileOnPath("nothing.bmp", {Path("Textures"), ""}), std::nullopt);
    fs::current_path(before);
}

}  // namespace
}  // namespace rm
