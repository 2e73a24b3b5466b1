/*
 * Checks which desktop integration files are written into a data folder, when they are written,
 * and the texts that go into them. RegisterShellFiles runs several times on one temporary folder,
 * each run starting from what the last one left; its result counts the files written. A callback
 * takes the place of the mime database update and records the folder it is given. The text tests
 * look for single fragments, so other parts of the texts may change without breaking them.
 */
#include "platform/shell_registration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace zv {
namespace {

std::string ReadAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as an empty string, just like an empty file, so compare
    // the result with content or a size that is not empty.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

TEST(ShellRegistrationTest, FilesAreWrittenOnceAndTheMimeDatabaseOnlyUpdatedOnChange) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string data = dir.path().toStdString();
    std::vector<std::string> updates;
    // The list grows over all calls of the test, so its size is a running total: it stays at 1
    // when a later call updates nothing.
    auto update = [&](const std::string& mimeDir) { updates.push_back(mimeDir); };

    const std::string mime = MimePackageXml({{"application/x-zenvu", "ZenVu file", {"*.zvw"}, "zenvu-scene"},
                                             {"model/x-directx", "Mesh file", {"*.x"}, "zenvu-mesh"}});
    // The length of 6 keeps the zero byte inside the icon's content; built from the pointer alone,
    // the string would end after 4 bytes.
    std::vector<ShellFile> files = {{"applications/zenvu.desktop", "[Desktop Entry]\n"},
                                    {"mime/packages/zenvu.xml", mime},
                                    {"icons/hicolor/48x48/apps/zenvu.png", std::string("\x89PNG\0\1", 6)}};

    EXPECT_EQ(RegisterShellFiles(files, data, update), 3);
    // Three files bring one update, and it gets the mime folder itself, not the packages folder
    // below it.
    EXPECT_EQ(updates, std::vector<std::string>{data + "/mime"});
    EXPECT_EQ(ReadAll(dir.filePath("mime/packages/zenvu.xml")), mime);
    EXPECT_EQ(ReadAll(dir.filePath("icons/hicolor/48x48/apps/zenvu.png")).size(), 6u);

    // Equal content: nothing is written, the database is left alone.
    const QDateTime stamp = QFileInfo(dir.filePath("applications/zenvu.desktop")).lastModified();
    EXPECT_EQ(RegisterShellFiles(files, data, update), 0);
    EXPECT_EQ(updates.size(), 1u);
    // The modification time would give away a rewrite with equal content.
    EXPECT_EQ(QFileInfo(dir.filePath("applications/zenvu.desktop")).lastModified(), stamp);

    // A changed desktop entry is rewritten without touching the mime database.
    files[0].content = "[Desktop Entry]\nName=ZenVu\n";
    EXPECT_EQ(RegisterShellFiles(files, data, update), 1);
    EXPECT_EQ(updates.size(), 1u);

    // A folder that cannot be made is ignored.
    EXPECT_EQ(RegisterShellFiles(files, dir.filePath("applications/zenvu.desktop/sub").toStdString(), update),
              0);
}

TEST(ShellRegistrationTest, TextsOfTheDesktopEntryAndMimePackage) {
    const std::string desktop = DesktopEntryText({"ZenVu",
                                                  "3D scenes",
                                                  "/opt/Zen Vu/zenvu",
                                                  "zenvu",
                                                  {"application/x-zenvu", "model/x-directx"},
                                                  "Graphics;"});
    // A program path with a space is quoted, while the plain path further down stays bare.
    EXPECT_NE(desktop.find("Exec=\"/opt/Zen Vu/zenvu\" %f\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("MimeType=application/x-zenvu;model/x-directx;\n"), std::string::npos);
    // find gives a position, and the expected one is the length of the lines before it. Exec
    // therefore has to follow Name directly, with no line for the empty description in between.
    EXPECT_EQ(DesktopEntryText({"Z", "", "/usr/bin/zenvu", "", {}, ""}).find("Exec=/usr/bin/zenvu %f\n"),
              std::string("[Desktop Entry]\nVersion=1.4\nType=Application\nName=Z\n").size());

    const std::string xml = MimePackageXml({{"application/x-zenvu", "Zen & Vu", {"*.zvw"}, ""}});
    EXPECT_NE(xml.find("<comment>Zen &amp; Vu</comment>"), std::string::npos);
    EXPECT_NE(xml.find("<glob pattern=\"*.zvw\"/>"), std::string::npos);
    // An empty icon name and a left-out magic list give no element at all, not an empty one.
    EXPECT_EQ(xml.find("<icon"), std::string::npos);
    EXPECT_EQ(xml.find("<magic"), std::string::npos);
    EXPECT_NE(
        MimePackageXml({{"model/x-directx", "Mesh file", {"*.x"}, "", {"xof "}}})
            .find("<magic priority=\"60\">\n      <match type=\"string\" offset=\"0\" value=\"xof \"/>\n"),
        std::string::npos);
}

TEST(ShellRegistrationTest, UserDataDirFollowsXdgDataHome) {
    // The expected value is read from the environment of the run, where an unset variable reads as
    // an empty string, so the check says something only when XDG_DATA_HOME is set.
    EXPECT_EQ(UserDataDir(), qEnvironmentVariable("XDG_DATA_HOME").toStdString());
}

}  // namespace
}  // namespace zv
