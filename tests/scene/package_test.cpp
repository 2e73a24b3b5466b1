/*
 * Packs files into a compressed package, unpacks and lists packages, and compares the bytes, the
 * folder contents and the reported messages with what is expected. Most tests work in their own
 * TempDir folders, collect messages through a Messages object and build their packages either with
 * PackFiles or PackScene or by hand from MakePayload and ZlibCompress. Hand-built packages allow
 * damaged or hostile content that the packer would not write. Failures are judged by three things
 * together: a result of 0, the message, and folders that still hold just what they held before.
 */
#include "scene/package.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "scene/scene_package.h"
#include "tests/scene/package_test_util.h"
#include "tests/support/file_size_limit.h"

namespace zv {
namespace {

using namespace zv::test;

// Collects the messages of the calls made with its options. They pile up over several calls, so a
// test that makes two failing calls sees both texts in order. A copy would keep m_texts bound to
// the sink of the original, so use one object in place.
struct Messages {
    RecordingMessageSink m_sink;
    std::vector<std::string>& m_texts = m_sink.m_messages;
    PackageOptions Options(std::uint64_t maxPayload = kDefaultMaxPayload) {
        PackageOptions o = PackageOptionsFor(m_sink);
        o.m_nMaxPayload = maxPayload;
        return o;
    }
};

// Makes entries that carry only a name; PackFiles fills in the sizes later. A name that does not
// fit fails the test but does not stop it, because a helper that returns a value cannot use
// ASSERT.
std::vector<PackEntry> Entries(const std::vector<std::string>& names) {
    std::vector<PackEntry> entries(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(entries[i].SetName(names[i])) << names[i];
    return entries;
}

// Sets the lookup that turns an entry's name into the path to read. The lambda holds a reference
// to dir, so the folder object must outlive the options.
PackageOptions LocateIn(PackageOptions o, const TempDir& dir) {
    o.m_locate = [&dir](const std::string& name) { return dir / name; };
    return o;
}

// Shared sample set. The 70,000 random bytes hardly compress and span many buffers, and the empty
// file checks that an entry without data survives both ways.
const std::vector<FileSpec> kFiles = {
    {"scene.zvw", "\x04\0\0\0scene"},
    {"cube.x", "xof 0302txt 0032\nMesh {}\n"},
    {"wood.bmp", RandomBytes(70000, 7)},
    {"empty.x", ""},
};

TEST(Package, PacksTheExactPayloadAndUnpacksIt) {
    TempDir src, dst;
    for (const auto& f : kFiles) WriteFile(src / f.name, f.data);
    Messages msgs;
    // The same order as kFiles, because the checks below match entries and files by index.
    auto entries = Entries({"scene.zvw", "cube.x", "wood.bmp", "empty.x"});
    ASSERT_EQ(PackFiles(src / "scene.zvp", entries, LocateIn(msgs.Options(), src)), 1);
    EXPECT_TRUE(msgs.m_texts.empty());
    // PackFiles writes the size it found back into each entry.
    for (std::size_t i = 0; i < kFiles.size(); ++i) EXPECT_EQ(entries[i].m_nSize, kFiles[i].data.size());

    // Any zlib reads it, and the payload is data, directory, total, count.
    Bytes payload;
    ASSERT_TRUE(ZlibDecompress(ReadFile(src / "scene.zvp"), payload));
    EXPECT_EQ(payload, MakePayload(kFiles));
    // The temporary payload is gone; only the package was added.
    EXPECT_EQ(Listing(src.Path()),
              (std::vector<std::string>{"cube.x", "empty.x", "scene.zvp", "scene.zvw", "wood.bmp"}));

    ASSERT_EQ(UnpackFiles(src / "scene.zvp", dst.Path().string(), msgs.Options()), 1);
    for (const auto& f : kFiles) EXPECT_EQ(ReadFile(dst / f.name), f.data) << f.name;
    EXPECT_EQ(Listing(dst.Path()), (std::vector<std::string>{"cube.x", "empty.x", "scene.zvw", "wood.bmp"}));

    // The directory can be read without unpacking, and it lists the entries in the order they were
    // packed.
    const auto listed = ReadPackageDirectory(src / "scene.zvp", msgs.Options());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), kFiles.size());
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        EXPECT_EQ((*listed)[i].Name(), kFiles[i].name);
        EXPECT_EQ((*listed)[i].m_nSize, kFiles[i].data.size());
    }
}

TEST(Package, UnpacksWhatZlibWroteAndReplacesFiles) {
    TempDir dir;
    WriteFile(dir / "p.zvp", ZlibCompress(MakePayload(kFiles), 9));
    WriteFile(dir / "cube.x", "an older and much longer cube.x that must not survive the unpack");
    // A symbolic link under an entry's name is replaced, never written through.
    WriteFile(dir / "victim", "keep me");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "wood.bmp").c_str()), 0);

    Messages msgs;
    // The message is read only when the check fails, so the empty list after a success is not
    // touched.
    ASSERT_EQ(UnpackFiles(dir / "p.zvp", dir.Path().string(), msgs.Options()), 1) << msgs.m_texts.front();
    for (const auto& f : kFiles) EXPECT_EQ(ReadFile(dir / f.name), f.data) << f.name;
    EXPECT_FALSE(fs::is_symlink(dir / "wood.bmp"));
    EXPECT_EQ(ReadFile(dir / "victim"), "keep me");
    EXPECT_EQ(Listing(dir.Path()),
              (std::vector<std::string>{"cube.x", "empty.x", "p.zvp", "scene.zvw", "victim", "wood.bmp"}));
}

// Each damaged package must be refused as a whole. In the cases with a bad name a valid ok.x comes
// first, so an unpacker that wrote files as it went would leave ok.x in the target folder and fail
// the listing check.
TEST(Package, RefusesUnsafeOrDamagedPackagesBeforeWriting) {
    const FileSpec good = {"ok.x", "mesh data"};
    // Builds one correct file and entry and lets the caller choose the trailer. The data is 9
    // bytes long, so (9, 1) would be right and each other pair is a fault.
    auto payloadWithTrailer = [&](std::uint32_t total, std::uint32_t count) {
        Bytes p = good.data + RawEntry(good.name, 9);
        AppendLe32(p, total);
        AppendLe32(p, count);
        return p;
    };
    // An intact package, from which the truncated and the damaged streams are made.
    const Bytes fine = ZlibCompress(MakePayload({good, {"b.x", "bbb"}}));
    struct Case {
        std::string what;
        Bytes package;
        std::uint64_t maxPayload = kDefaultMaxPayload;
    };
    // The name of 20 letters fills its field and leaves no NUL. Cutting 6 bytes removes the
    // stream's 4-byte checksum and the last 2 bytes of compressed data. The last case holds 5000 +
    // 24 + 8 = 5032 bytes of payload against a limit of 4096.
    const std::vector<Case> cases = {
        {"parent folder", ZlibCompress(MakePayload({good, {"../evil.x", "x"}}))},
        {"slash", ZlibCompress(MakePayload({good, {"sub/evil.x", "x"}}))},
        {"absolute", ZlibCompress(MakePayload({good, {"/tmp/evil.x", "x"}}))},
        {"backslash", ZlibCompress(MakePayload({good, {"..\\evil.x", "x"}}))},
        {"drive", ZlibCompress(MakePayload({good, {"C:evil.x", "x"}}))},
        {"dot", ZlibCompress(MakePayload({good, {".", "x"}}))},
        {"dot dot", ZlibCompress(MakePayload({good, {"..", "x"}}))},
        {"empty name", ZlibCompress(MakePayload({good, {"", "x"}}))},
        {"no terminator", ZlibCompress(MakePayload({good, {"abcdefghijklmnopqrst", "x"}}))},
        {"repeated name", ZlibCompress(MakePayload({good, {"b.x", "1"}, {"b.x", "2"}}))},
        {"total too large", ZlibCompress(payloadWithTrailer(10, 1))},
        {"total too small", ZlibCompress(payloadWithTrailer(8, 1))},
        {"count too large", ZlibCompress(payloadWithTrailer(9, 2))},
        {"count negative", ZlibCompress(payloadWithTrailer(9, 0xFFFFFFFF))},
        {"sizes do not add up",
         [&] {
             // The entry claims 5 bytes while the trailer and the data both say 9.
             Bytes p = good.data + RawEntry(good.name, 5);
             AppendLe32(p, 9);
             AppendLe32(p, 1);
             return ZlibCompress(p);
         }()},
        {"shorter than a trailer", ZlibCompress("abc")},
        {"empty payload", ZlibCompress("")},
        {"truncated stream", fine.substr(0, fine.size() - 6)},
        {"damaged stream",
         [&] {
             Bytes b = fine;
             // Flips a single bit in the middle of the stream and keeps its length.
             b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x40);
             return b;
         }()},
        {"not a package", "plain text"},
        {"empty file", ""},
        {"payload over the limit", ZlibCompress(MakePayload({{"big.x", Bytes(5000, 'a')}})), 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, target;
        WriteFile(dir / "p.zvp", c.package);
        WriteFile(target / "sentinel", "s");
        Messages msgs;
        EXPECT_EQ(UnpackFiles(dir / "p.zvp", target.Path().string(), msgs.Options(c.maxPayload)), 0);
        // Counted before ReadPackageDirectory runs, since that call uses the same sink. One
        // failure must give one message, not a chain of them.
        EXPECT_EQ(msgs.m_texts.size(), 1u);
        EXPECT_EQ(Listing(target.Path()), std::vector<std::string>{"sentinel"});
        // Listing applies the same checks as unpacking, including the payload limit.
        EXPECT_FALSE(ReadPackageDirectory(dir / "p.zvp", msgs.Options(c.maxPayload)));
    }
}

TEST(Package, PackFailuresLeaveNoPackage) {
    struct Case {
        std::string what;
        std::vector<std::string> names;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing file", {"cube.x", "missing.x"}, "Unable to open file"},
        {"folder", {"cube.x", "sub"}, "Unable to open file"},
        {"named pipe", {"cube.x", "pipe"}, "Unable to open file"},
        {"not plain", {"cube.x", "../cube.x"}, "Not a plain file name: \"../cube.x\""},
        {"repeated", {"cube.x", "cube.x"}, "Repeated file name: cube.x"},
        {"nothing", {}, "No files to pack"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "cube.x", "cube");
        fs::create_directory(dir / "sub");
        // Opening a pipe for reading normally waits for a writer, and there is none here, so the
        // packer must refuse it without hanging.
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        WriteFile(dir / "old.zvp", "an older package");
        Messages msgs;
        auto entries = Entries(c.names);
        // The target already exists, so a failed pack must leave the older package byte for byte
        // as it was.
        EXPECT_EQ(PackFiles(dir / "old.zvp", entries, LocateIn(msgs.Options(), dir)), 0);
        EXPECT_EQ(msgs.m_texts, std::vector<std::string>{c.message});
        EXPECT_EQ(ReadFile(dir / "old.zvp"), "an older package");
        EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"cube.x", "old.zvp", "pipe", "sub"}));
    }
    PackEntry entry;
    EXPECT_FALSE(entry.SetName("abcdefghijklmnopqrst"));  // 20 characters leave no room for the NUL
    // 19 characters and the NUL fill the 20-byte field exactly.
    EXPECT_TRUE(entry.SetName("abcdefghijklmnopqrs"));
}

TEST(Package, NeverReplacesAFileItPacks) {
    TempDir dir;
    // A scene saved as "x.zvp" packs into "x.zvp"; a texture may bear the package's name too.
    for (const char* name : {"x.zvp", "cube.x", "a.zvw", "a.zvp"}) WriteFile(dir / name, name);
    Messages msgs;
    EXPECT_EQ(PackScene(dir / "x.zvp", "", {{"cube.x", ""}}, msgs.Options()), 0);
    // The package of a.zvw would be named a.zvp, which is also the texture of its only object.
    EXPECT_EQ(PackScene(dir / "a.zvw", "", {{"cube.x", "a.zvp"}}, msgs.Options()), 0);
    EXPECT_EQ(msgs.m_texts, (std::vector<std::string>{"The package would replace a file it packs: x.zvp",
                                                      "The package would replace a file it packs: a.zvp"}));
    for (const char* name : {"x.zvp", "a.zvp"}) EXPECT_EQ(ReadFile(dir / name), name);
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"a.zvp", "a.zvw", "cube.x", "x.zvp"}));
}

TEST(Package, UnpackRenamesTheSceneFileLastAndOnlyAfterEveryFileIsComplete) {
    TempDir dir, target;
    // The scene is the first entry; another ".zvw" in the package waits as well.
    const std::vector<FileSpec> files = {{"scene.zvw", "scene"},
                                         {"cube.x", "cube"},
                                         {"other.ZVW", "other"},
                                         {"wood.bmp", RandomBytes(9000, 3)}};
    WriteFile(dir / "p.zvp", ZlibCompress(MakePayload(files)));
    // Non-blocking, so that the read loop below ends once the queue is empty instead of waiting
    // for more events.
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The watch must be in place before unpacking starts. The events then queue up in order and
    // can be read afterwards.
    ASSERT_GE(::inotify_add_watch(watch, target.Path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);

    Messages msgs;
    ASSERT_EQ(UnpackFiles(dir / "p.zvp", target.Path().string(), msgs.Options()), 1);
    std::vector<std::string> events;  // "w" closed after writing, "n" took its name
    // Aligned for inotify_event, because the buffer is read through a pointer to that type.
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
        // One read can return several events of different lengths. Each is a fixed header followed
        // by len bytes of name, padded with NULs, so the step to the next one is the header size
        // plus len.
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            const std::string name = e->len ? e->name : "";
            // Temporary names differ from run to run, so they are all recorded as "temp" to make
            // the list comparable.
            events.push_back(((e->mask & IN_MOVED_TO) ? "n " : "w ") +
                             (IsOurTemporaryName(name) ? "temp" : name));
            p += sizeof(inotify_event) + e->len;
        }
    }
    ::close(watch);
    // Four files complete, then their names, the scene files last; then the payload's scratch file goes.
    EXPECT_EQ(events, (std::vector<std::string>{"w temp", "w temp", "w temp", "w temp", "n cube.x",
                                                "n wood.bmp", "n scene.zvw", "n other.ZVW", "w temp"}));
}

TEST(Package, TemporariesAreHiddenAndStaleOnesOfOursGoAtTheNextWrite) {
    TempDir dir, target;
    WriteFile(dir / "cube.x", "cube");
    WriteFile(dir / "p.zvp", ZlibCompress(MakePayload(kFiles)));
    // Left by a killed pack, unpack and save of an earlier day, and one of today.
    const std::vector<std::string> stale = {".tmp.zlb.zvtmp-Ab12Cd", ".p.zvp.zvtmp-Xy34Zw",
                                            ".s.zvw.zvtmp-000000"};
    // Both folders get the stale files, because packing into one and unpacking into the other must
    // each clean up its own.
    for (const TempDir* d : {&dir, &target})
        for (const std::string& name : stale) {
            WriteFile(*d / name, "half written");
            // Access and modification time are both set two days back, which makes the files old
            // enough to be removed.
            const timespec old[2] = {{std::time(nullptr) - 2 * 86400, 0},
                                     {std::time(nullptr) - 2 * 86400, 0}};
            ::utimensat(AT_FDCWD, (*d / name).c_str(), old, 0);
        }
    // This one keeps its fresh time. It could belong to a write still in progress, so it must
    // survive the clean-up.
    WriteFile(target / ".today.zvtmp-aaaaaa", "still being written");

    Messages msgs;
    auto entries = Entries({"cube.x"});
    ASSERT_EQ(PackFiles(dir / "q.zvp", entries, LocateIn(msgs.Options(), dir)), 1);
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"cube.x", "p.zvp", "q.zvp"}));
    ASSERT_EQ(UnpackFiles(dir / "p.zvp", target.Path().string(), msgs.Options()), 1);
    EXPECT_EQ(Listing(target.Path()), (std::vector<std::string>{".today.zvtmp-aaaaaa", "cube.x", "empty.x",
                                                                "scene.zvw", "wood.bmp"}));
}

TEST(Package, AFullDiskLeavesTheOldFilesAndNoTemporaries) {
    TempDir dir, target;
    WriteFile(dir / "p.zvp", ZlibCompress(MakePayload(kFiles)));
    WriteFile(target / "scene.zvw", "old scene");
    // Random data does not shrink, so compression cannot bring this file under the limit set
    // below.
    WriteFile(dir / "big.bmp", RandomBytes(200000, 9));
    WriteFile(dir / "old.zvp", "an older package");
    Messages msgs;
    {
        // Room for the payload of the unpack but not for wood.bmp's 70,000
        // bytes; the pack's payload does not fit at all.
        test::FileSizeLimit full(60000);
        EXPECT_EQ(UnpackFiles(dir / "p.zvp", target.Path().string(), msgs.Options()), 0);
        auto entries = Entries({"big.bmp"});
        EXPECT_EQ(PackFiles(dir / "old.zvp", entries, LocateIn(msgs.Options(), dir)), 0);
    }
    EXPECT_EQ(msgs.m_texts, (std::vector<std::string>{"Unable to write file", "Unable to write file"}));
    // The old scene.zvw survives because no file takes its final name until all of them are
    // complete, and wood.bmp cannot be completed.
    EXPECT_EQ(Listing(target.Path()), std::vector<std::string>{"scene.zvw"});
    EXPECT_EQ(ReadFile(target / "scene.zvw"), "old scene");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"big.bmp", "old.zvp", "p.zvp"}));
    EXPECT_EQ(ReadFile(dir / "old.zvp"), "an older package");
}

TEST(ScenePackage, NamesTheFilesOfAScene) {
    // The name is cut at its first dot, not its last, so "my.scene.zvw" gives "my". The folder is
    // dropped for both kinds of slash, and a name without a dot just gains the extension.
    EXPECT_EQ(PackageNameForScene("my.scene.zvw"), "my.zvp");
    EXPECT_EQ(PackageNameForScene("/home/u/scenes/scene.zvw"), "scene.zvp");
    EXPECT_EQ(PackageNameForScene("C:\\scenes\\Demo.zvw"), "Demo.zvp");
    EXPECT_EQ(PackageNameForScene("noext"), "noext.zvp");

    // Shared meshes once, built-in textures (empty) not at all, first place kept, case matters.
    const std::vector<ScenePackageObject> objects = {{"cube.x", ""},
                                                     {"ball.x", "wood.bmp"},
                                                     {"cube.x", "sky.bmp"},
                                                     {"Cube.x", "wood.bmp"},
                                                     {"cube.x", ""}};
    // The scene file comes first, then the image given as second argument, then each object's mesh
    // and texture. The third object adds nothing, as cube.x and sky.bmp are both listed by then,
    // while the fourth adds Cube.x but not wood.bmp.
    EXPECT_EQ(ScenePackageFileNames("/s/scene.zvw", "sky.bmp", objects),
              (std::vector<std::string>{"scene.zvw", "sky.bmp", "cube.x", "ball.x", "wood.bmp", "Cube.x"}));
    // An empty image name adds no entry, so the first mesh follows the scene file directly.
    EXPECT_EQ(ScenePackageFileNames("scene.zvw", "", {{"a.x", ""}, {"b.x", "t.bmp"}}),
              (std::vector<std::string>{"scene.zvw", "a.x", "b.x", "t.bmp"}));
}

TEST(ScenePackage, PacksASceneBesideIt) {
    TempDir dir, out;
    // Names are found ignoring letter case and stored as the scene names them.
    for (const char* name : {"my.scene.zvw", "cube.x", "ball.x", "WOOD.BMP"}) WriteFile(dir / name, name);
    Messages msgs;
    std::string packagePath;
    const std::vector<ScenePackageObject> objects = {{"cube.x", ""}, {"ball.x", "wood.bmp"}, {"cube.x", ""}};
    ASSERT_EQ(PackScene(dir / "my.scene.zvw", "", objects, msgs.Options(), &packagePath), 1);
    EXPECT_EQ(packagePath, dir / "my.zvp");
    const auto listed = ReadPackageDirectory(packagePath, msgs.Options());
    ASSERT_TRUE(listed);
    std::vector<std::string> names;
    for (const auto& e : *listed) names.push_back(e.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"my.scene.zvw", "cube.x", "ball.x", "wood.bmp"}));
    ASSERT_EQ(UnpackFiles(packagePath, out.Path().string(), msgs.Options()), 1);
    EXPECT_EQ(ReadFile(out / "wood.bmp"), "WOOD.BMP");

    // A name that does not fit an entry fails before anything is written, naming the file.
    WriteFile(dir / "a_rather_long_mesh_name.x", "m");
    // The package of the first half is removed, so that finding none at the end proves the failed
    // call wrote none.
    fs::remove(dir / "my.zvp");
    EXPECT_EQ(PackScene(dir / "my.scene.zvw", "", {{"a_rather_long_mesh_name.x", ""}}, msgs.Options()), 0);
    EXPECT_EQ(msgs.m_texts,
              std::vector<std::string>{"File name too long for a package: a_rather_long_mesh_name.x"});
    EXPECT_FALSE(fs::exists(dir / "my.zvp"));
}

}  // namespace
}  // namespace zv
