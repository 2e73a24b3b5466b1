/*
 * Checks saving through a temporary file: the content goes to a hidden file beside the target and
 * takes the target's name only on commit. Each test works in a new folder and judges mostly by
 * what is left there: the names, the contents, the permissions and the links. Failures are brought
 * on by a file size limit, a full device or a writer that stops before the commit, and the old
 * file must come through them unchanged. The later tests cover the names of temporaries, the
 * removal of stale ones and the scratch file, which has a name only while it is in use.
 */
#include "common/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/file_size_limit.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the folder's final name over the X's, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zv-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Hidden files are listed too, so a temporary left behind shows up in a comparison of the
    // whole set.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.insert(entry.path().filename().string());
        return names;
    }
    // lstat looks at a link itself, not at the file it names. The mask drops the file type and
    // keeps the permission bits.
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
    static bool Write(const std::string& path, const std::string& text, AtomicFile::Options options = {}) {
        // The chain stops at the first step that fails, and the file is then destroyed without a
        // commit.
        AtomicFile file;
        return file.Open(path, options) && file.Write(text.data(), text.size()) && file.Commit();
    }

    fs::path m_dir;
};

TEST_F(AtomicFileTest, TheFileAppearsWholeOnlyOnCommitUnderAHiddenTemporaryUntilThen) {
    const std::string target = Path("out.bmp");
    Put(target, "old");
    AtomicFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write("new content", 11));
    // While it is written: the old file, and one hidden temporary of our pattern beside it.
    EXPECT_EQ(Read(target), "old");
    const std::set<std::string> during = Names();
    ASSERT_EQ(during.size(), 2u);
    // The set is sorted and '.' comes before 'o', so the temporary is the first of the two names.
    const std::string temp = *during.begin();
    EXPECT_EQ(temp[0], '.');
    EXPECT_TRUE(IsOurTemporaryName(temp)) << temp;
    EXPECT_EQ(fs::path(file.TemporaryPath()).filename().string(), temp);
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(Read(target), "new content");
    EXPECT_EQ(Names(), std::set<std::string>{"out.bmp"});
}

TEST_F(AtomicFileTest, EveryFailureKeepsTheOldFileAndRemovesTheTemporary) {
    const std::string target = Path("scene.zvw");
    const std::string old(100, 'o');
    const std::string big(100000, 'n');
    struct Case {
        const char* name;
        bool (*run)(const std::string& target, const std::string& big);
    };
    const Case cases[] = {
        {"disk full while writing",
         [](const std::string& t, const std::string& b) {
             // Declared before the file, so the file's cleanup runs while the limit object still
             // exists.
             test::FileSizeLimit full(1000);
             AtomicFile file;
             return file.Open(t) && file.Write(b.data(), b.size()) && file.Commit();
         }},
        {"disk full at the final flush",
         [](const std::string& t, const std::string& b) {
             test::FileSizeLimit full(1000);
             AtomicFile file;
             // Fits the stream's buffer: the failure shows only when it is flushed.
             return file.Open(t) && file.Write(b.data(), 5000) && file.Commit();
         }},
        {"given up by the writer",
         [](const std::string& t, const std::string& b) {
             // The bytes are written, but the callback returns false, which must be enough to stop
             // the commit.
             return WriteFileAtomically(t,
                                        [&](AtomicFile& file) { return file.Write(b.data(), 10) && false; });
         }},
        {"dropped without a commit",
         [](const std::string& t, const std::string& b) {
             AtomicFile file;
             file.Open(t);
             file.Write(b.data(), b.size());
             // The result is fixed here; what tests this case is the look at the folder
             // afterwards.
             return false;
         }},
        {"finished but never published",
         [](const std::string& t, const std::string& b) {
             AtomicFile file;
             // The result is turned round: every step has to succeed, which gives the false that
             // the loop expects. If Finish failed, this would return true and the test would fail.
             return !(file.Open(t) && file.Write(b.data(), 10) && file.Finish());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content is written anew, so no case depends on what the one before it left.
        Put(target, old);
        EXPECT_FALSE(c.run(target, big));
        EXPECT_EQ(Read(target), old);
        EXPECT_EQ(Names(), std::set<std::string>{"scene.zvw"});
    }

    // The reason names the file and the cause.
    test::FileSizeLimit full(1000);
    std::string error;
    EXPECT_FALSE(
        WriteFileAtomically(target, {reinterpret_cast<const std::uint8_t*>(big.data()), big.size()}, &error));
    EXPECT_EQ(error, target + ": File too large");
}

TEST_F(AtomicFileTest, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
    const std::string target = Path("kept.zvw");
    Put(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(Write(target, "new"));
    // A new file under the common umask 022 would get 0644, so 0640 can only have come from the
    // file replaced.
    EXPECT_EQ(Mode(target), 0640u);

    // The umask belongs to the whole process, so it is set for this one write and then put back.
    // With 022, a file asked for with 0666 gets 0644.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(Write(Path("fresh.bmp"), "x"));
    ::umask(mask);
    EXPECT_EQ(Mode(Path("fresh.bmp")), 0644u);
}

TEST_F(AtomicFileTest, SymbolicLinksAreFollowedForSavesAndReplacedWhereAsked) {
    fs::create_directory(m_dir / "real");
    const std::string real = Path("real/scene.zvw");
    Put(real, "old");
    // The link's target is relative to the folder that holds the link, so it does not depend on
    // the current directory.
    fs::create_symlink("real/scene.zvw", m_dir / "link.zvw");

    // A save through the link writes into the linked file; the link stays.
    ASSERT_TRUE(Write(Path("link.zvw"), "saved"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.zvw"));
    EXPECT_EQ(Read(real), "saved");
    EXPECT_EQ(Names(), (std::set<std::string>{"link.zvw", "real"}));

    // Replace: the link gives way to a plain file; the file it named is untouched.
    AtomicFile::Options replace;
    replace.m_links = AtomicFile::Links::Replace;
    ASSERT_TRUE(Write(Path("link.zvw"), "unpacked", replace));
    EXPECT_FALSE(fs::is_symlink(m_dir / "link.zvw"));
    EXPECT_EQ(Read(Path("link.zvw")), "unpacked");
    EXPECT_EQ(Read(real), "saved");
}

TEST_F(AtomicFileTest, FoldersAreRefusedAndDevicesWrittenInPlace) {
    fs::create_directory(m_dir / "folder");
    AtomicFile file;
    EXPECT_FALSE(file.Open(Path("folder")));
    EXPECT_EQ(file.Error(), Path("folder") + ": Is a directory");
    EXPECT_FALSE(file.Open(Path("folder/")));

    EXPECT_TRUE(Write("/dev/null", "nothing"));
    // Renaming a temporary over the device would have left a regular file here.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // A full device reports it.
    AtomicFile full;
    ASSERT_TRUE(full.Open("/dev/full"));
    // The result is not checked, as a single byte can wait in the stream's buffer; the commit must
    // report the failure in either case.
    full.Write("x", 1);
    EXPECT_FALSE(full.Commit());
    EXPECT_EQ(full.Error(), "/dev/full: No space left on device");
}

TEST_F(AtomicFileTest, TemporaryNamesAreHiddenOursAndFitAnyTargetName) {
    // A name is ours with a leading dot, some base name, ".zvtmp-" and exactly six letters or
    // digits at the end. The refused names each break one part: no dot, five characters, an
    // underscore, no base name, another marker or a further extension.
    const struct {
        const char* name;
        bool ours;
    } names[] = {
        {".scene.zvw.zvtmp-Ab12Cd", true},  {".tmp.zlb.zvtmp-000000", true},
        {"scene.zvw.zvtmp-Ab12Cd", false},  {".scene.zvw.zvtmp-Ab12C", false},
        {".scene.zvw.zvtmp-Ab12C_", false}, {".zvtmp-Ab12Cd", false},
        {".scene.zvw.tmp-123-0", false},    {"tmp.zlb.Ab12Cd", false},
        {".x.zvtmp-Ab12Cd.bak", false},
    };
    for (const auto& n : names) EXPECT_EQ(IsOurTemporaryName(n.name), n.ours) << n.name;

    // File names on Linux usually end at 255 bytes. A base of 255 with the dot and the 13
    // characters of ".zvtmp-" and its suffix would make 269, so the base has to be shortened in
    // the temporary's name.
    for (const std::string& base : {std::string("a"), std::string(255, 'n')}) {
        const std::string temp = TemporaryNameFor(base);
        EXPECT_TRUE(IsOurTemporaryName(temp)) << temp;
        EXPECT_LE(temp.size(), 255u);
        EXPECT_TRUE(Write(Path(base), "long"));
    }
    // Two writers of the same target must not share a temporary.
    EXPECT_NE(TemporaryNameFor("a"), TemporaryNameFor("a"));
}

TEST_F(AtomicFileTest, AWriteRemovesOnlyStaleTemporariesOfOurs) {
    const auto age = [](const std::string& path, int hours) {
        // Access and modification time are both set back. A link is aged itself, not the file it
        // points to.
        const timespec times[2] = {{std::time(nullptr) - hours * 3600, 0},
                                   {std::time(nullptr) - hours * 3600, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    const std::string stale = ".scene.zvw.zvtmp-AAAAAA", fresh = ".scene.zvw.zvtmp-BBBBBB",
                      notOurs = ".scene.zvw.tmp-1-0", link = ".x.zvtmp-CCCCCC", folder = ".y.zvtmp-DDDDDD";
    for (const std::string& name : {stale, fresh, notOurs}) Put(Path(name), "left by a killed save");
    fs::create_symlink("/etc/hostname", m_dir / link);
    fs::create_directory(m_dir / folder);
    // 25 and 23 hours lie on either side of one day: the older temporary has to go and the younger
    // one, which a running save might still be using, has to stay.
    for (const std::string& name : {stale, notOurs, link, folder}) age(Path(name), 25);
    age(Path(fresh), 23);

    ASSERT_TRUE(Write(Path("scene.zvw"), "saved"));
    // The link and the folder are named like temporaries and are old enough, yet stay: only
    // regular files are removed.
    EXPECT_EQ(Names(), (std::set<std::string>{fresh, notOurs, link, folder, "scene.zvw"}));
    EXPECT_TRUE(fs::exists("/etc/hostname"));
}

TEST_F(AtomicFileTest, AScratchFileIsPrivateAndGoesAway) {
    const int dir = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY);
    {
        // The inner scope destroys the scratch file before the folder is listed below.
        ScratchFile scratch;
        ASSERT_TRUE(scratch.Create(dir, "tmp.zlb"));
        EXPECT_TRUE(IsOurTemporaryName(scratch.Name()));
        EXPECT_EQ(Mode(Path(scratch.Name())), 0600u);
        std::fputs("payload", scratch.Stream());
        // A stream needs a flush or a reposition between writing and reading; this does both and
        // returns to the start.
        std::rewind(scratch.Stream());
        // One byte more than is read, zeroed, so that the text ends in a null for the comparison.
        char buf[8] = {};
        EXPECT_EQ(std::fread(buf, 1, 7, scratch.Stream()), 7u);
        EXPECT_STREQ(buf, "payload");
    }
    ::close(dir);
    EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace zv
