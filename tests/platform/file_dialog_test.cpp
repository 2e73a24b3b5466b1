/*
 * Checks the translation of MFC filter strings and default extensions, then CFileDialog itself in
 * two ways. The FileDialogTest cases replace the dialog by a scripted chooser, which hands out
 * prepared answers and records the requests, and look at the file name and current directory that
 * result. The last test opens the real Qt dialog and drives it from a timer, because DoModal()
 * blocks until the dialog closes. The current directory and the stored dialog size outlive a
 * single dialog, so the tests set or restore them.
 */
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/program_title.h"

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

// The extension may be written "*.zvw", ".gif" or "bmp". Only the last part of the path decides
// whether a name has one: /tmp/a.b/scene still gets .zvw, while /tmp/scene.old is left alone. An
// empty extension or "*.*" adds nothing.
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

// Gives each test a directory with an empty scenes/Room.zvw and a chooser that stands in for the
// real dialog as long as the fixture lives.
class FileDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The current directory belongs to the whole process, and DoModal() may move it into
        // m_dir. TearDown goes back before m_dir is removed, so later tests do not run in a
        // deleted directory.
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
    // This directory need not exist: the scripted chooser only records it, and the answer lies
    // elsewhere.
    dialog.SetInitialDir("/somewhere/");
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetFileName(), "Room.zvw");
    EXPECT_EQ(dialog.GetFileExt(), "zvw");
    // Canonical paths are compared because the temporary directory may be reached through a
    // symbolic link.
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(m_dir.filePath("scenes")).canonicalPath());
    // The bare name can be opened only because the dialog made the file's directory the current
    // one.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dialog.GetFileName())));

    ASSERT_EQ(m_chooser.Requests().size(), 1u);
    const FileDialogRequest& request = m_chooser.Requests()[0];
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.initialDir, "/somewhere/");
    EXPECT_EQ(request.filter, "ZenVu Files (*.zvw)|*.zvw||");
    EXPECT_EQ(request.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
}

TEST_F(FileDialogTest, SaveAddsTheDefaultExtensionAndRelativeAnswersUseTheCurrentDirectory) {
    // The relative answer below is resolved against this directory: scenes/new_scene becomes
    // new_scene.zvw, with scenes as the new current directory.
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
    // A cancelled dialog has no name to give, so callers must look at the result of DoModal()
    // first.
    EXPECT_EQ(cancelled.GetFileName(), "");

    m_chooser.Answer(m_dir.filePath("scenes/Room.zvw").toStdString());
    // The name is still given without its directory, but with OFN_NOCHANGEDIR the current
    // directory stays where it was, here the parent of scenes.
    CFileDialog kept(true, "*.zvw", "", OFN_NOCHANGEDIR, "ZenVu Files (*.zvw)|*.zvw||");
    ASSERT_EQ(kept.DoModal(), IDOK);
    EXPECT_EQ(kept.GetFileName(), "Room.zvw");
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(m_dir.path()).canonicalPath());
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The real dialog (no scripted chooser): it opens at 800 x 500, or at the size
// it was closed at, and its list shows size, type and date in full.
TEST(QtFileDialogTest, OpensLargeEnoughForItsColumnsAndAtTheSizeItWasLeftAt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a mesh with a rather long name of its own.x", "b.x"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A six-digit size gives the size column some real text to make room for.
        file.write(QByteArray(123456, 'x'));
    }
    // As at the first start: nothing stored yet.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("NQD"),
              QString::fromStdString(ProgramTitle()))
        .remove(ProfileGroup("File Dialog"));
    // Opens the dialog once, runs look on it while it is up and then cancels it. The result tells
    // whether a QFileDialog was found at all, so that checks inside look cannot be passed over
    // unnoticed.
    auto open = [&](const std::function<void(QFileDialog&)>& look) {
        QTimer timer;
        timer.setSingleShot(true);
        bool shown = false;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            shown = true;
            look(*dialog);
            dialog->reject();
        });
        // Started before DoModal(), the timer fires from the dialog's own event loop, when the
        // dialog is the active modal widget.
        timer.start(0);
        CFileDialog dialog(true, "*.x", {}, OFN_HIDEREADONLY | OFN_NOCHANGEDIR, "Mesh Files (*.x)|*.x||");
        dialog.SetInitialDir(dir.path().toStdString());
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        return shown;
    };
    // A failed ASSERT in this lambda leaves only the lambda, so open still reaches reject() and
    // the test does not hang.
    ASSERT_TRUE(open([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.size(), QSize(800, 500));
        auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        // The files are listed by a worker thread.
        QElapsedTimer waited;
        waited.start();
        // Events must be handled while waiting, or the worker's results would never reach the
        // model. The limit of five seconds turns a listing that never comes into a failure.
        while (list->model()->rowCount(list->rootIndex()) < 2 && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(list->model()->rowCount(list->rootIndex()), 2);
        // Lets the layout work queued by the last rows run before the widths are read.
        QApplication::processEvents();
        const QHeaderView* header = list->header();
        int total = 0;
        for (int column = 0; column < header->count(); ++column) {
            SCOPED_TRACE(column);
            // sizeHintForColumn() is protected in QTreeView but public in its base class, hence
            // the cast. A column must hold its widest content and, below, its own heading.
            EXPECT_GE(header->sectionSize(column),
                      static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column));
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
            total += header->sectionSize(column);
        }
        // Together the columns fit the view, so nothing has to be scrolled sideways.
        EXPECT_LE(total, list->viewport()->width());
        // The dialog is left at this size, which the next opening must take up.
        dialog.resize(700, 560);
    }));
    ASSERT_TRUE(open([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.size(), QSize(700, 560));
        // Stored smaller than the minimum; the opening below must raise 120 x 90 to 400 x 300.
        dialog.resize(120, 90);
    }));
    // Never smaller than a dialog one can work in.
    ASSERT_TRUE(open([](QFileDialog& dialog) { EXPECT_EQ(dialog.size(), QSize(400, 300)); }));
}

}  // namespace
}  // namespace zv
