/*
 * Checks that wait cursors stack on Qt's override cursor and step aside while a modal dialog is
 * open. The override cursor is one stack for the whole application, so each test also expects it
 * to be empty at the end; a cursor left behind would spoil the next test.
 */
#include "platform/wait_cursor.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>

#include "platform/color_dialog.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"

namespace zv {
namespace {

TEST(WaitCursorTest, GuardsNestAndRestore) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        CWaitCursor outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        { CWaitCursor inner; }
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The real dialogs, opened under two wait cursors: while each waits for the user
// no wait cursor covers it, and both are back once it has closed.
TEST(WaitCursorTest, DialogsShowTheirOwnPointersInsideAWaitCursor) {
    const struct {
        const char* name;
        std::function<void()> run;
    } dialogs[] = {
        {"message box", [] { AfxMessageBox("Save changes?", MB_YESNO | MB_ICONQUESTION); }},
        {"file dialog",
         [] { CFileDialog(true, "*.zvw", {}, OFN_HIDEREADONLY, "ZenVu Files (*.zvw)|*.zvw||").DoModal(); }},
        {"colour dialog", [] { CColorDialog(0, CC_RGBINIT).DoModal(); }},
    };
    for (const auto& dialog : dialogs) {
        CWaitCursor outer;
        CWaitCursor inner;
        bool shown = false;
        // A marker that is not null and is only compared, never followed: if the timer does not
        // fire, the null check below fails instead of passing by accident.
        const QCursor* during = reinterpret_cast<const QCursor*>(1);
        // The timer is queued before the dialog opens and fires inside the dialog's own event
        // loop, because run() blocks until the dialog closes. reject() ends that loop; without it
        // the test would hang.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            shown = modal != nullptr;
            during = QGuiApplication::overrideCursor();
            if (auto* box = qobject_cast<QDialog*>(modal)) box->reject();
        });
        dialog.run();
        EXPECT_TRUE(shown) << dialog.name;
        EXPECT_EQ(during, nullptr) << dialog.name;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << dialog.name;
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor) << dialog.name;
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace zv
