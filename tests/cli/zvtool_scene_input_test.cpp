// What zvtool's scene commands make of files that are not scene files: the
// old form has no version word, so a mesh, a package or any other file would
// otherwise read as one. Each is refused with one line and status 1 before
// anything is loaded or written; whole scene files of that form still read.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cli/zvtool_scene_support.h"
#include "tests/scene/scene_bytes.h"

namespace zv::cli_test {
namespace {

using test::Bytes;

// The scene bytes as a string, the form that Spill writes and substr cuts.
std::string Str(const Bytes& b) {
    return {b.Data().begin(), b.Data().end()};
}

// A scene of the old form: colour, background image, count, records.
Bytes Legacy(std::uint32_t colour, std::int32_t count, int records) {
    // The count announced and the records written are separate arguments, so a header can disagree
    // with what follows it: Legacy(colour, -5, 0) announces -5 objects and holds none.
    Bytes b;
    b.U32(colour).Str("").I32(count);
    for (int i = 0; i < records; ++i) b.Record(-1, "cube.x", "", 6.0f);
    return b;
}

// The last character is left out because it is the newline that ends the message; the line must
// therefore not be empty. The cast keeps bytes from 0x80 up from comparing as negative and
// counting as control bytes.
bool HasControlBytes(const std::string& line) {
    return std::any_of(line.begin(), line.end() - 1,
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

TEST(ZvtoolSceneInput, FilesThatAreNotSceneFilesAreRefused) {
    TempDir dir;
    CopySamples(dir.File(""), {"cube.x"});
    Spill(dir.File("s.zvw"), SceneBytes({}, {Sample("cube.x", "", 6.0f)}));
    // Packing s.zvw leaves s.zvp beside it. The copy under another extension shows that a package
    // is known by its content, not by its name.
    ASSERT_EQ(Zvtool(dir, "pack s.zvw").status, 0);
    fs::copy_file(dir.File("s.zvp"), dir.File("package.dat"));
    std::string notes;
    // Read as the old form, the colour is "A li", the next byte 'n' gives a name of 110
    // characters, and the count comes from bytes 115 to 118, " not", which is 0x746F6E20 objects.
    for (int i = 0; i < 20; ++i) notes += "A line of a note that is no scene at all, but text.\n";
    Spill(dir.File("notes.txt"), notes);
    // Cut where two records of the smallest size could still follow.
    const std::string cut = Str(Bytes()
                                    .U32(0xFF000000)
                                    .Str("")
                                    .I32(2)
                                    .Record(-1, "cube.x", "checker.bmp")
                                    .Record(-1, "cube.x", "checker.bmp"));
    // The 20 bytes dropped belong to the second record, so the first still reads whole and the
    // message has to name record 2 of 2.
    Spill(dir.File("cut.zvw"), cut.substr(0, cut.size() - 20));
    Spill(dir.File("negative.zvw"), Str(Legacy(0xFF000000, -5, 0)));
    // The one announced record is whole; only the 8 bytes after it make this no scene.
    Spill(dir.File("trailing.zvw"), Str(Legacy(0xFF000000, 1, 1)) + "and more");
    // The name announces 40 characters and 5 follow, so the data ends at byte 4 + 1 + 5 = 10,
    // still in the header.
    Spill(dir.File("header.zvw"), Str(Bytes().U32(0xFF000000).U8(40).Raw("short")));
    Spill(dir.File("v4negative.zvw"), Str(Bytes().Header(4, "", -5)));
    struct Case {
        const char* file;
        std::string says;
    };
    // Each text is looked for anywhere in the error output, so an entry may stop before the parts
    // that vary, such as the count read from the notes.
    const Case cases[] = {
        {"cube.x", "cube.x is a DirectX mesh file, not a scene file"},
        {"s.zvp", "s.zvp is a scene package, not a scene file (zvtool list s.zvp shows its files)"},
        {"package.dat", "package.dat is a scene package"},
        {"notes.txt",
         "notes.txt is not a scene file: read as one of the old form (no version), it announces"},
        {"cut.zvw",
         "cut.zvw is not a scene file: read as one of the old form (no version), it ends early, at byte " +
             std::to_string(cut.size() - 20) + ", in object record 2 of 2"},
        {"negative.zvw", "its object count is -5"},
        {"trailing.zvw", "its header and 1 object record(s) end at byte"},
        {"header.zvw", "it ends early, at byte 10, in the header"},
        {"v4negative.zvw", "v4negative.zvw is not a whole scene file: its object count is -5"},
    };
    for (const Case& c : cases) {
        for (std::string command : {"render", "gif", "info", "info --load", "pack"}) {
            std::string args = command + " " + c.file;
            if (command == "render") args += " -o out.bmp";
            if (command == "gif") args += " -o out.gif";
            SCOPED_TRACE(args);
            const ToolRun run = Zvtool(dir, args);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            // Only the first word names the command: "info --load" gives "zvtool info: ".
            const std::string prefix = "zvtool " + command.substr(0, command.find(' ')) + ": ";
            EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            // The first newline is also the last byte, so the message is exactly one line.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            EXPECT_FALSE(HasControlBytes(run.err)) << run.err;
        }
    }
    EXPECT_FALSE(fs::exists(dir.File("out.bmp")));
    EXPECT_FALSE(fs::exists(dir.File("out.gif")));
}

// A whole file of the old form is a scene, whatever its colour's bytes look
// like; one that announces no objects is an empty scene.
TEST(ZvtoolSceneInput, WholeScenesOfTheOldFormStillRead) {
    TempDir dir;
    CopySamples(dir.File(""), {"cube.x"});
    // The colour opens a file of the old form, low byte first: 0xFF209C78 is stored as 78 9C 20
    // FF, and 0x20666F78 as the characters "xof ". A check of the first bytes alone would take
    // these for a package or a mesh.
    const struct {
        const char* name;
        std::uint32_t colour;
        std::int32_t objects;
    } cases[] = {
        {"opaque black", 0xFF000000, 1},
        {"blue 0x78, green 0x9C: a zlib stream's first bytes", 0xFF209C78, 1},
        {"the bytes \"xof \"", 0x20666F78, 1},
        {"no objects", 0xFF000000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spill(dir.File("old.zvw"), Str(Legacy(c.colour, c.objects, c.objects)));
        const ToolRun run = Zvtool(dir, "render old.zvw -o old.bmp --size 64x48");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Picture pic;
        ASSERT_TRUE(ReadBmp(dir.File("old.bmp"), pic));
        // The corner shows the background. Pictures hold 0xRRGGBB, so the colour's top byte is
        // masked off: 0xFF209C78 is seen as 0x209C78.
        EXPECT_EQ(pic.At(0, 0), c.colour & 0xFFFFFF);
        // One check for both outcomes: the centre of the 64x48 picture differs from the background
        // if there is an object and equals it if there is none.
        EXPECT_EQ(pic.At(32, 24) != (c.colour & 0xFFFFFF), c.objects > 0);
        const ToolRun info = Zvtool(dir, "info old.zvw");
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("legacy form (no version)"), std::string::npos) << info.out;
    }
}

// Render and gif read a file cut short if an object record was read whole.
TEST(ZvtoolSceneInput, CutScenesNeedOneWholeRecordToRender) {
    TempDir dir;
    CopySamples(dir.File(""), {"cube.x"});
    const std::string whole = SceneBytes({}, {Sample("cube.x", "", 6.0f), Sample("cube.x", "", 2.0f)});
    // A scene without records is just the header, so header + 10 falls ten bytes into the first
    // record.
    const std::size_t header = SceneBytes({}, {}).size();
    const struct {
        std::size_t length;
        int status;
        std::string says;
    } cases[] = {
        {0, 1, "s.zvw ends early, at byte 0, in the header"},
        {30, 1, "s.zvw ends early, at byte 30, in the header"},
        {header + 10, 1,
         "s.zvw ends early, at byte " + std::to_string(header + 10) + ", in object record 1 of 2"},
        {whole.size() - 10, 0, "warning: s.zvw: unexpected end of file"},
    };
    // The case that succeeds has to stay last: s.bmp and s.gif are not removed between cases, and
    // the refused ones check that neither exists.
    for (const auto& c : cases) {
        Spill(dir.File("s.zvw"), whole.substr(0, c.length));
        for (const char* args : {"render s.zvw -o s.bmp", "gif s.zvw -o s.gif --frames 2"}) {
            SCOPED_TRACE(std::string(args) + " of " + std::to_string(c.length) + " bytes");
            const ToolRun run = Zvtool(dir, args);
            EXPECT_EQ(run.status, c.status);
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
        EXPECT_EQ(fs::exists(dir.File("s.bmp")), c.status == 0);
        EXPECT_EQ(fs::exists(dir.File("s.gif")), c.status == 0);
    }
}

// The core's messages about a scene's objects come on one line each, with
// the bytes of names from the file escaped.
TEST(ZvtoolSceneInput, ObjectMessagesAreOneLineEach) {
    TempDir dir;
    Spill(dir.File("s.zvw"),
          SceneBytes({}, {Sample("bad\nname\x1b[2J.x", "", 1.0f), Sample("gone.x", "", 1.0f)}));
    const ToolRun run = Zvtool(dir, "render s.zvw -o s.bmp --size 8x8");
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole output is compared, so the messages must also come in the order of the records.
    // The newline and the escape byte of the first name appear as \x0A and \x1B, its printable
    // characters unchanged.
    EXPECT_EQ(run.err,
              "zvtool render: s.zvw: Unable to Load Mesh: bad\\x0Aname\\x1B[2J.x: file not found\n"
              "zvtool render: s.zvw: Unable to Load Mesh: gone.x: file not found\n");
}

TEST(ZvtoolSceneInput, NonRegularFilesAreNotLoaded) {
    TempDir dir;
    for (const char* args :
         {"render /dev/null -o x.bmp", "gif /dev/null -o x.gif", "info --load /dev/null"}) {
        // Read as a file, /dev/null would be empty. The message expected is about the kind of
        // file, not about a scene that ends early at byte 0.
        const ToolRun run = Zvtool(dir, args);
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_NE(run.err.find("cannot open /dev/null: not a regular file"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace zv::cli_test
