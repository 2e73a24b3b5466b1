#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/message_box.h"

namespace zv {
namespace {

TEST(FileFilterTest, MfcFiltersBecomeQtFilters) {
    struct Case {
        const char* mfc;
        const char* qt;
    };
    const Case cases[] = {
        {"ZenVu Files (*.zvw)|*.zvw||", "ZenVu Files (*.zvw)"},
        {"Mesh Files (*.x)|*.x||", "Mesh Files (*.x)"},
        {"Zenvu Package Files (*.zvp)|*.zvp||", "Zenvu Package Files (*.zvp)"},
        // Patterns that the description does not show are appended, separators become blanks.
        {"Images|*.bmp;*.gif||", "Images (*.bmp *.gif)"},
        {"Bitmaps (*.bmp)|*.bmp;*.dib||", "Bitmaps (*.bmp) (*.bmp *.dib)"},
        // Several pairs, and a filter without the closing bars.
        {"Gif Files (*.gif)|*.gif|All Files (*.*)|*.*||", "Gif Files (*.gif);;All Files (*.*)"},
        {"Gif Files (*.gif)|*.gif", "Gif Files (*.gif)"},
        // A dangling description has no pattern and is dropped; an empty filter gives none.
        {"Scenes|*.zvw|Dangling||", "Scenes (*.zvw)"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(QtFilterFromMfc(c.mfc).toStdString(), c.qt) << c.mfc;
}

TEST(FileFilterTest, DefaultExtensionIsAddedOnlyToNamesWithoutOne) {
    struct Case {
        const char* path;
        const char* ext;
        const char* result;
    };
    const Case cases[] = {
        {"/tmp/scene", "*.zvw", "/tmp/scene.zvw"},
        {"/tmp/scene", ".gif", "/tmp/scene.gif"},
        {"/tmp/scene", "bmp", "/tmp/scene.bmp"},
        {"/tmp/scene.old", "*.zvw", "/tmp/scene.old"},
        {"/tmp/scene.zvw", "*.zvw", "/tmp/scene.zvw"},
        {"/tmp/a.b/scene", "*.zvw", "/tmp/a.b/scene.zvw"},
        {"/tmp/scene", "", "/tmp/scene"},
        {"/tmp/scene", "*.*", "/tmp/scene"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddDefaultExtension(c.path, c.ext), c.result) << c.path << " " << c.ext;
}

class FileDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("scenes"));
        QFile file(m_dir.filePath("scenes/Room.zvw"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void TearDown() override { QDir::setCurrent(m_oldCwd); }

    QTemporaryDir m_dir;
    QString m_oldCwd;
    ScriptedFileChooser m_chooser;
};

TEST_F(FileDialogTest, OkMovesTheCurrentDirectoryAndGivesTheBareName) {
    m_chooser.Answer(m_dir.filePath("scenes/Room.zvw").toStdString());
    CFileDialog dialog(true, "*.zvw", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "ZenVu Files (*.zvw)|*.zvw||");
    dialog.SetInitialDir("/somewhere/");
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetFileName(), "Room.zvw");
    EXPECT_EQ(dialog.GetFileExt(), "zvw");
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(m_dir.filePath("scenes")).canonicalPath());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dialog.GetFileName())));

    ASSERT_EQ(m_chooser.Requests().size(), 1u);
    const FileDialogRequest& request = m_chooser.Requests()[0];
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.initialDir, "/somewhere/");
    EXPECT_EQ(request.filter, "ZenVu Files (*.zvw)|*.zvw||");
    EXPECT_EQ(request.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
}

TEST_F(FileDialogTest, SaveAddsTheDefaultExtensionAndRelativeAnswersUseTheCurrentDirectory) {
    QDir::setCurrent(m_dir.path());
    m_chooser.Answer("scenes/new_scene");
    CFileDialog dialog(false, "*.zvw", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "ZenVu Files (*.zvw)|*.zvw||");
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetFileName(), "new_scene.zvw");
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(m_dir.filePath("scenes")).canonicalPath());
}

TEST_F(FileDialogTest, CancelAndNoChangeDirKeepTheCurrentDirectory) {
    QDir::setCurrent(m_dir.path());
    m_chooser.Cancel();
    CFileDialog cancelled(true, "*.x", "", OFN_HIDEREADONLY, "Mesh Files (*.x)|*.x||");
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetFileName(), "");

    m_chooser.Answer(m_dir.filePath("scenes/Room.zvw").toStdString());
    CFileDialog kept(true, "*.zvw", "", OFN_NOCHANGEDIR, "ZenVu Files (*.zvw)|*.zvw||");
    ASSERT_EQ(kept.DoModal(), IDOK);
    EXPECT_EQ(kept.GetFileName(), "Room.zvw");
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(m_dir.path()).canonicalPath());
}

}  // namespace
}  // namespace zv
