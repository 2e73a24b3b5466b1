/*
 * Checks ReadSceneFileInfo, which lists the header and records of a scene file without building a
 * scene, so the mesh and texture names here need not exist. Streams of each version are assembled
 * with Bytes and passed in from memory, or by path for the pipe and the missing file. The result
 * is returned even when reading stops early: complete, headerComplete and error tell how far it
 * got, and the recorded offsets let the tests work out exact sizes and cut points.
 */
#include "scene/scene_file_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "scene_bytes.h"

namespace zv {
namespace {

using test::Bytes;

// A version 2 or legacy header: no rotation and no camera.
Bytes OldHeader(std::int32_t version, std::uint32_t background, const std::string& image,
                std::int32_t count) {
    Bytes b;
    // Any version other than 2 is written in the legacy form, which has no version word and begins
    // with the colour. Version 2 adds the shadow point and normal, six floats.
    if (version == 2)
        b.I32(2).U32(background).F({1.0f, -7.0f, 2.0f, 0.0f, 0.0f, 1.0f});
    else
        b.U32(background);
    b.Str(image).I32(count);
    return b;
}

TEST(SceneFileInfo, ReadsEveryForm) {
    // The two flags say which optional items a record of that version has: shadowFlag stands for
    // one 4-byte value, motion for two.
    struct Case {
        const char* name;
        Bytes bytes;
        std::int32_t version;
        std::uint32_t background;
        bool shadowFlag, motion;
    };
    Case cases[] = {
        {"version 4", Bytes().Header(4, "sky.bmp", 2).Record(4, "a.x", "t.bmp").Record(4, "b.x"), 4,
         0xFFFFFFFF, true, true},
        {"version 3", Bytes().Header(3, "sky.bmp", 2).Record(3, "a.x", "t.bmp").Record(3, "b.x"), 3,
         0xFFFFFFFF, true, true},
        {"version 2", OldHeader(2, 0xFF102030, "sky.bmp", 2).Record(2, "a.x", "t.bmp").Record(2, "b.x"), 2,
         0xFF102030, true, false},
        {"legacy, opaque black",
         OldHeader(-1, 0xFF000000, "sky.bmp", 2).Record(-1, "a.x", "t.bmp").Record(-1, "b.x"),
         kLegacySceneVersion, 0xFF000000, false, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneFileInfo info = ReadSceneFileInfo(c.bytes.Data());
        EXPECT_TRUE(info.complete) << info.error;
        EXPECT_EQ(info.endOffset, c.bytes.Size());
        EXPECT_EQ(info.header.version, c.version);
        EXPECT_EQ(info.header.background, c.background);
        EXPECT_EQ(info.header.backgroundImage, "sky.bmp");
        ASSERT_EQ(info.records.size(), 2u);
        EXPECT_EQ(info.records[0].record.meshFile, "a.x");
        EXPECT_EQ(info.records[0].record.textureFile, "t.bmp");
        EXPECT_EQ(info.records[1].record.meshFile, "b.x");
        EXPECT_EQ(info.records[1].record.position, (rm::Vector3{1.0f, 2.0f, 3.0f}));
        // Missing items keep the initial values: shadow on, no motion, velocity 0.01.
        EXPECT_EQ(info.records[1].record.shadow, 1);
        EXPECT_EQ(info.records[1].record.motion, 0);
        EXPECT_EQ(info.records[1].record.velocity, 0.01f);
        // The distance between the two offsets is the size of the first record: two length bytes,
        // 3 + 5 characters and 32 to 35 values of 4 bytes. That is 150 bytes for versions 4 and 3,
        // 142 for version 2 and 138 for legacy. Without the characters it is the smallest possible
        // record, for example 142 in version 4.
        std::uint64_t recordSize = info.records[1].offset - info.records[0].offset;
        EXPECT_EQ(recordSize, 2u + 3u + 5u + 4u * (32u + (c.shadowFlag ? 1u : 0u) + (c.motion ? 2u : 0u)));
        EXPECT_EQ(recordSize - 3u - 5u, MinSceneRecordSize(c.version));
        EXPECT_EQ(info.recordsOffset, info.records[0].offset);
    }
    SceneFileInfo v2 = ReadSceneFileInfo(cases[2].bytes.Data());
    EXPECT_EQ(v2.header.shadowPoint, (rm::Vector3{1.0f, -7.0f, 2.0f}));
    EXPECT_EQ(v2.header.shadowNormal, (rm::Vector3{0.0f, 0.0f, 1.0f}));
    // The order is background first, then mesh and texture record by record. The second record has
    // no texture and adds no empty entry.
    EXPECT_EQ(SceneFileReferences(v2), (std::vector<std::string>{"sky.bmp", "a.x", "t.bmp", "b.x"}));
}

TEST(SceneFileInfo, EveryTruncationStopsCleanly) {
    // The 300 character name needs a three-byte length, so some cuts fall inside the length
    // itself. The header takes 64 + 3 + 300 + 4 = 371 bytes and the first record 150, so the
    // second starts at 521.
    Bytes whole = Bytes().Header(4, std::string(300, 'b'), 2).Record(4, "a.x", "t.bmp").Record(4, "b.x");
    const SceneFileInfo full = ReadSceneFileInfo(whole.Data());
    ASSERT_TRUE(full.complete);
    ASSERT_EQ(full.records.size(), 2u);
    const std::uint64_t second = full.records[1].offset;
    for (std::size_t cut = 0; cut < whole.Size(); ++cut) {
        SCOPED_TRACE(cut);
        std::span<const std::uint8_t> part(whole.Data().data(), cut);
        SceneFileInfo info = ReadSceneFileInfo(part);
        EXPECT_FALSE(info.complete);
        EXPECT_FALSE(info.error.empty());
        EXPECT_LE(info.endOffset, cut);
        // A record counts only once its last byte is there: a cut at 520 gives none, and cuts from
        // 521 on give one. The second is never whole, as the loop stops one byte short of the full
        // size.
        std::size_t expected = cut >= second ? 1u : 0u;
        EXPECT_EQ(info.records.size(), expected);
        EXPECT_EQ(info.headerComplete, cut >= full.records[0].offset);
    }
}

TEST(SceneFileInfo, HostileCountsAndLengths) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t records;
    };
    // The counts and lengths promise far more than the bytes that follow. The reader must not set
    // aside memory on their word: it has to keep what is really there and return normally. A long
    // name is spelled as 0xFF, then 0xFFFF, then a 32-bit length.
    Case cases[] = {
        {"count 2147483647", Bytes().Header(4, "", 0x7FFFFFFF).Record(4, "a.x"), 1},
        {"negative count", Bytes().Header(4, "", -5).Record(4, "a.x"), 0},
        {"4 GiB background name",
         Bytes()
             .I32(4)
             .U32(0)
             .F({0, 0, 0, 0, 1, 0})
             .I32(1)
             .F(0.02f)
             .F({0, 0, 1, 0, 1, 0})
             .U8(0xFF)
             .U16(0xFFFF)
             .U32(0xFFFFFFFFu)
             .I32(0),
         0},
        {"4 GiB mesh name", Bytes().Header(4, "", 1).F({0, 0, 0}).U8(0xFF).U16(0xFFFF).U32(0xFFFFFFF0u), 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneFileInfo info = ReadSceneFileInfo(c.bytes.Data());
        EXPECT_EQ(info.records.size(), c.records);
        // A negative count is treated as no records at all, so reading is complete after the
        // header even though a record's bytes still follow.
        if (info.header.objectCount < 0) {
            EXPECT_TRUE(info.complete);
        }
    }
}

TEST(SceneFileInfo, APipeReadsLikeTheFile) {
    const Bytes bytes = Bytes().Header(4, "sky.bmp", 2).Record(4, "a.x", "t.bmp").Record(4, "b.x");
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zv_info_pipe_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "scene.zvw").string();
    // A pipe has no size to ask for and cannot be rewound, so the reader has to get by with
    // reading forward once.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for writing blocks until someone opens it for reading, so the writer needs
    // its own thread. The join below can finish because ReadSceneFileInfo opens the other end.
    std::thread writer([&] {
        std::FILE* f = std::fopen(fifo.c_str(), "wb");
        if (!f) return;
        std::fwrite(bytes.Data().data(), 1, bytes.Size(), f);
        std::fclose(f);
    });
    const SceneFileInfo info = ReadSceneFileInfo(fifo);
    writer.join();
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(info.complete) << info.error;
    EXPECT_EQ(info.firstWord, 4);
    EXPECT_EQ(info.header.version, 4);
    EXPECT_EQ(info.header.backgroundImage, "sky.bmp");
    EXPECT_EQ(info.records.size(), 2u);
}

TEST(SceneFileInfo, MissingFileIsReported) {
    SceneFileInfo info = ReadSceneFileInfo(std::string("/nonexistent/zv/none.zvw"));
    EXPECT_FALSE(info.opened);
    EXPECT_NE(info.error.find("none.zvw"), std::string::npos);
}

}  // namespace
}  // namespace zv
