// Start-up and package choice: SelectPackage with every outcome and message,
// the private unpack folder, the package type written in every mode, and
// "Error loading file." after each failure of the saver's start.
#include "saver/saver_app.h"
#include "saver/saver_resources.h"

#include <sys/stat.h>

#include <set>

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>

#include "platform/shell_registration.h"
#include "saver/saver_shell.h"
#include "saver_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

using test::MakePackage;

// Builds the application on the data and cache folders of SaverTestBase and offers short ways to
// make packages and to run the choice of a package.
class SaverAppTest : public test::SaverTestBase {
  protected:
    std::unique_ptr<CSaverApp> MakeApp() {
        SaverAppOptions options;
        // With registration off, these tests do not write to the desktop's data folder. The
        // bundled package below names a file that does not exist, so the data folder holds just
        // the packages a test puts there.
        options.registerShell = false;
        options.windowsDir = m_data.string();
        options.cacheDir = m_cache.string();
        options.bundledPackage = (m_data / "no-such-bundle.zvp").string();
        return std::make_unique<CSaverApp>(options);
    }
    // Runs SelectPackage, returns its result and keeps in m_texts only the boxes which that call
    // showed.
    bool Select(CSaverApp& app) {
        // A preview without a window fails at once, after the folders are known.
        app.InitInstance({"zvsaver", "/p"});
        // Counted after InitInstance, whose own message about the lacking preview window must not
        // count as one from SelectPackage. With one box shown before, copying starts at index 1.
        const std::size_t before = m_boxes.Texts().size();
        const bool ok = app.SelectPackage();
        const std::vector<std::string> all = m_boxes.Texts();
        m_texts.assign(all.begin() + static_cast<long>(before), all.end());
        return ok;
    }
    // Makes a package in the data folder with the given scene name and a mesh. The contents are
    // plain text, which is enough because these tests look at names and unpacked files and do not
    // load a scene.
    void Package(const std::string& name, const std::string& scene) {
        MakePackage(m_data / name, {{scene, "scene bytes"}, {"box.x", "mesh bytes"}});
    }

    // Texts of the last Select call alone; m_boxes holds those of the whole test.
    std::vector<std::string> m_texts;
};

TEST_F(SaverAppTest, DefaultPackageIsUnpackedIntoAFreshPrivateFolder) {
    Package("default.zvp", "default.zvw");
    auto app = MakeApp();
    ASSERT_TRUE(Select(*app)) << testing::PrintToString(m_texts);
    EXPECT_TRUE(m_texts.empty());

    const fs::path temp = app->TempDir();
    EXPECT_EQ(temp.parent_path(), m_cache);
    EXPECT_NE(temp.filename().string().find("temp"), std::string::npos);
    struct stat info = {};
    ASSERT_EQ(stat(temp.c_str(), &info), 0);
    // The mask drops the file type bits; what is left must be 0700, access for the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(app->m_strSceneFile, (temp / "default.zvw").string());
    EXPECT_TRUE(fs::exists(temp / "box.x"));
    // The choice also moves the working folder, so a bare name such as box.x leads to the unpacked
    // mesh.
    EXPECT_EQ(QDir::currentPath().toStdString(), temp.string());

    // A second choice never sees what the first unpacked, and the run leaves nothing.
    ASSERT_TRUE(Select(*app));
    // The first folder is already gone after the second choice, so a path taken from TempDir()
    // holds only until SelectPackage runs again.
    EXPECT_NE(fs::path(app->TempDir()), temp);
    EXPECT_FALSE(fs::exists(temp));
    // Copied before the reset, since the application that knows the path is destroyed there and
    // takes the folder with it.
    const fs::path second = app->TempDir();
    app.reset();
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::is_empty(m_cache));
}

TEST_F(SaverAppTest, UnpackFoldersLeftByKilledRunsGoOnceADayOld) {
    Package("default.zvp", "default.zvw");
    // Each folder differs in one condition: the first has the prefix and the age, the second only
    // the prefix, the third only the age. Just the one that meets both may be removed.
    const fs::path old = m_cache / "temp-Old123", recent = m_cache / "temp-New123",
                   other = m_cache / "mine-Old123";
    for (const fs::path& folder : {old, recent, other}) {
        fs::create_directories(folder);
        test::WriteBytes(folder / "left.zvw", "left over");
    }
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    // Set after the files are written, because creating a file in a folder renews the folder's
    // modification time and would make it look recent again.
    fs::last_write_time(old, twoDaysAgo);
    fs::last_write_time(other, twoDaysAgo);

    auto app = MakeApp();
    ASSERT_TRUE(Select(*app));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(recent / "left.zvw"));
    EXPECT_TRUE(fs::exists(other / "left.zvw"));
}

TEST_F(SaverAppTest, ScenesAreFoundByThePackagesNameUpToItsFirstDot) {
    // The name is cut at the first dot: my.scene.zvp leads to my.zvw, not to my.scene.zvw.
    Package("my.scene.zvp", "my.zvw");
    Store("Package", "my.scene.zvp");
    auto app = MakeApp();
    ASSERT_TRUE(Select(*app)) << testing::PrintToString(m_texts);
    EXPECT_EQ(fs::path(app->m_strSceneFile).filename(), "my.zvw");
}

// One start that must fail: the packages in the data folder, the stored settings and the messages
// expected before the closing one.
struct FailureCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> packages;  // package name, scene inside
    const char* storedPackage;                                  // null: not stored
    int storedRandom;                                           // -1: not stored
    std::vector<std::string> messages;                          // "<temp>" stands for the unpack folder
};

// WithParamInterface only adds the parameter; TestWithParam would bring in a second testing::Test
// base beside the one SaverAppTest already has.
class SelectPackageFailureTest : public SaverAppTest, public testing::WithParamInterface<FailureCase> {};

// The whole list of boxes is compared, so an extra message, a lacking one or a different order
// fails too.
TEST_P(SelectPackageFailureTest, ShowsItsMessageThenErrorLoadingFileAndEndsTheStart) {
    const FailureCase& c = GetParam();
    for (const auto& [package, scene] : c.packages) Package(package, scene);
    if (c.storedPackage) Store("Package", c.storedPackage);
    // Zero is a stored "off" and differs from -1, which leaves the entry out of the settings.
    if (c.storedRandom >= 0) Store("Random", c.storedRandom);
    auto app = MakeApp();
    EXPECT_FALSE(app->InitInstance({"zvsaver", "/s"}));
    std::vector<std::string> expected;
    for (std::string text : c.messages) {
        // The folder's name is known only after InitInstance has made it, so the placeholder, 6
        // characters long, is filled in here and not in the table.
        if (const auto at = text.find("<temp>"); at != std::string::npos) text.replace(at, 6, app->TempDir());
        expected.push_back(text);
    }
    expected.push_back("Error loading file.");
    EXPECT_EQ(m_boxes.Texts(), expected);
    EXPECT_EQ(app->MainWindow(), nullptr);
    EXPECT_EQ(app->ExitCode(), 1);
}

// In StoredWithAFolder the path would lead from the data folder back to an existing file, so the
// failure shows that a stored name with a folder part is refused. SceneMissing gets as far as
// unpacking and fails because the package default.zvp holds no default.zvw.
const FailureCase kFailureCases[] = {
    {"DefaultMissing", {{"other.zvp", "other.zvw"}}, nullptr, -1, {"Unable to find default.zvp"}},
    {"StoredMissing", {{"default.zvp", "default.zvw"}}, "gone.zvp", -1, {"Unable to find gone.zvp"}},
    {"StoredWithAFolder",
     {{"default.zvp", "default.zvw"}},
     "../data/default.zvp",
     0,
     {"Unable to find ../data/default.zvp"}},
    {"RandomWithNone", {}, "default.zvp", 1, {"No packages found."}},
    {"SceneMissing", {{"default.zvp", "renamed.zvw"}}, nullptr, -1, {"Unable to find <temp>/default.zvw"}},
};

// The case's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, SelectPackageFailureTest, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(SaverAppTest, ADamagedPackageReportsTheUnpackersMessageThenItsOwn) {
    test::WriteBytes(m_data / "default.zvp", "not a zlib stream at all");
    auto app = MakeApp();
    EXPECT_FALSE(app->InitInstance({"zvsaver", "/s"}));
    const std::vector<std::string> texts = m_boxes.Texts();
    // Three boxes are expected; the wording of the first, the unpacker's own, is left open.
    ASSERT_EQ(texts.size(), 3u) << testing::PrintToString(texts);
    EXPECT_EQ(texts[1], "Error unpacking file");
    EXPECT_EQ(texts[2], "Error loading file.");
    // Nothing of it is left once the run is over.
    app.reset();
    EXPECT_TRUE(fs::is_empty(m_cache));
}

TEST_F(SaverAppTest, RandomChoiceTakesOneOfThePackagesAndIgnoresTheStoredOne) {
    Store("Random", 1);
    Store("Package", "missing.zvp");
    Package("only.zvp", "only.zvw");
    auto app = MakeApp();
    // With a single package the random choice has only one possible result, so the exact name can
    // be checked on every run.
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(Select(*app)) << testing::PrintToString(m_texts);
        EXPECT_EQ(fs::path(app->m_strSceneFile).filename(), "only.zvw");
    }
    Package("two.zvp", "two.zvw");
    Package("three.zvp", "three.zvw");
    // With three packages a draw may repeat, so the test asks only that each result is one of
    // them, not that all turn up.
    std::set<std::string> scenes;
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(Select(*app));
        scenes.insert(fs::path(app->m_strSceneFile).filename().string());
    }
    for (const std::string& scene : scenes)
        EXPECT_TRUE(scene == "only.zvw" || scene == "two.zvw" || scene == "three.zvw");
    // The random pick must not be written back over the user's stored package.
    EXPECT_EQ(Stored("Package").toString(), "missing.zvp");
}

TEST_F(SaverAppTest, ThePackageOptionNamesAFileAnywhere) {
    const fs::path elsewhere = fs::path(m_root.path().toStdString()) / "elsewhere";
    fs::create_directories(elsewhere);
    MakePackage(elsewhere / "mine.zvp", {{"mine.zvw", "scene"}});
    // The data folder has no packages, so a random choice would end in "No packages found.";
    // success shows that the option goes before the stored setting.
    Store("Random", 1);
    auto app = MakeApp();
    app->InitInstance({"zvsaver", "/p"});
    // Put straight into the parsed command line, after InitInstance was given only the preview
    // switch.
    app->m_commandLine.package = (elsewhere / "mine.zvp").string();
    ASSERT_TRUE(app->SelectPackage()) << testing::PrintToString(m_boxes.Texts());
    EXPECT_EQ(fs::path(app->m_strSceneFile).filename(), "mine.zvw");
}

TEST_F(SaverAppTest, EveryWindowOfTheProgramCarriesItsIcon) {
    // An icon set by an earlier test would otherwise satisfy the checks below.
    QApplication::setWindowIcon(QIcon());
    auto app = MakeApp();
    app->InitInstance({"zvsaver", "/p"});
    // The settings dialog and the message boxes take the application's icon.
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().size(), 3);
    // The pixels are compared, at one of the sizes, because the two icons need not be the same
    // object.
    EXPECT_EQ(icon.pixmap(48).toImage(), SaverIcon().pixmap(48).toImage());
}

TEST_F(SaverAppTest, APreviewWithoutAWindowEndsWithAMessage) {
    auto app = MakeApp();
    EXPECT_FALSE(app->InitInstance({"zvsaver", "/p"}));
    // The second start adds its box to the first one's. The window id is repeated in the message
    // exactly as it was typed.
    EXPECT_FALSE(app->InitInstance({"zvsaver", "/p", "0x1c00007"}));
    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<std::string>{"No preview window given.", "Unable to find window 0x1c00007"}));
    EXPECT_EQ(app->MainWindow(), nullptr);
}

TEST_F(SaverAppTest, ANewUserGetsTheBundledPackageAsDefault) {
    const fs::path bundle = fs::path(m_root.path().toStdString()) / "bundle.zvp";
    MakePackage(bundle, {{"default.zvw", "scene"}});
    SaverAppOptions options;
    options.registerShell = false;
    options.windowsDir = m_data.string();
    options.cacheDir = m_cache.string();
    options.bundledPackage = bundle.string();
    {
        CSaverApp app(options);
        // The start itself fails for lack of a preview window, but the bundled package is copied
        // before that point.
        app.InitInstance({"zvsaver", "/p"});
    }
    // Checked after the application is destroyed: unlike an unpack folder, the copied package has
    // to stay.
    EXPECT_TRUE(fs::exists(m_data / "default.zvp"));

    // A user who has packages of their own is given nothing.
    fs::remove(m_data / "default.zvp");
    Package("mine.zvp", "mine.zvw");
    {
        CSaverApp app(options);
        app.InitInstance({"zvsaver", "/p"});
    }
    EXPECT_FALSE(fs::exists(m_data / "default.zvp"));
}

TEST_F(SaverAppTest, ThePackageTypeIsWrittenAtEveryStartOnlyWhenItDiffers) {
    const std::vector<ShellFile> files = SaverShellFiles();
    // Stops the test before files[0] is read from an empty list.
    ASSERT_FALSE(files.empty());
    EXPECT_NE(files[0].content.find("<glob pattern=\"*.zvp\"/>"), std::string::npos);
    EXPECT_NE(files[0].content.find("<comment>Zenvu Package File</comment>"), std::string::npos);
    EXPECT_NE(files[0].content.find("<icon name=\"zvsaver-package\"/>"), std::string::npos);
    EXPECT_EQ(files.size(), 4u);  // the type and its icon in three sizes

    const fs::path dataHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    const fs::path mime = dataHome / "mime" / "packages" / "zvsaver.xml";
    fs::remove(mime);
    // registerShell keeps its default here, unlike in MakeApp, so InitInstance writes the files
    // into the data location used by the run.
    SaverAppOptions options;
    options.windowsDir = m_data.string();
    options.cacheDir = m_cache.string();
    options.bundledPackage = (m_data / "none.zvp").string();
    for (const char* mode : {"/p", "/s"}) {
        // Removed before each mode, so a file written in the preview start cannot pass for one
        // written in the saver start.
        fs::remove(mime);
        CSaverApp app(options);
        app.InitInstance({"zvsaver", mode});
        EXPECT_TRUE(fs::exists(mime)) << mode;
    }
    // Zero files written means the start left every one of them with the content SaverShellFiles
    // gives; one that was absent or different would be counted.
    EXPECT_EQ(RegisterShellFiles(files, dataHome.string(), [](const std::string&) {}), 0);
}

}  // namespace
}  // namespace zv
