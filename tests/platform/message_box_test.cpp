/*
 * Tests the message boxes in two ways: real QMessageBox windows, operated by a zero timer that
 * fires once AfxMessageBox() has entered its event loop, and scripted boxes that answer without a
 * window and record what would have been shown. The program title is shared by the whole process
 * and serves as the default caption, so tests that change it set it again at the end.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include "platform/program_title.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace zv {
namespace {

// The answer is that of the default button: the first one, or the second with MB_DEFBUTTON2. Icon
// flags share the same number and must not disturb the choice.
TEST(MessageBoxTest, DefaultAnswerFollowsButtonsAndDefaultButton) {
    struct Case {
        unsigned flags;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONINFORMATION, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
    };
    for (const Case& c : cases) EXPECT_EQ(DefaultAnswer(c.flags), c.answer) << "flags " << c.flags;
}

// The real boxes. A Yes/No question is answered by its buttons only: Escape and
// closing the window do nothing (they must not answer No to "Save changes?").
// Boxes with an OK button still close on Escape.
TEST(MessageBoxTest, EscapeAnswersOnlyBoxesThatHaveAWayOut) {
    const struct {
        unsigned flags;
        int answer;  // after Escape (and a window close), then a click on the first button
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDYES},
        {MB_OKCANCEL, IDCANCEL},
        {MB_OK, IDOK},
    };
    for (const auto& c : cases) {
        // Must be queued before the call below, which does not return until the box is answered.
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &escape);
            // Still open after Escape, so closing the window is tried as well.
            if (box->isVisible()) box->close();
            // Boxes with an OK button are gone by now and have given their answer, IDCANCEL for
            // OK/Cancel. Only Yes/No boxes get to the click, and their IDYES proves that neither
            // attempt answered No.
            if (!box->isVisible()) return;
            QAbstractButton* first = box->button(QMessageBox::Yes);
            (first ? first : box->button(QMessageBox::Ok))->click();
        });
        EXPECT_EQ(AfxMessageBox("Save changes?", c.flags), c.answer) << "flags " << c.flags;
    }
}

TEST(MessageBoxTest, AShortTextStillShowsTheWholeCaption) {
    const std::string title = ProgramTitle();
    SetProgramTitle("ZenVu Screen Saver");
    // Filled in by the timer while the box exists, since it is gone when AfxMessageBox() returns.
    // If no box was found both stay 0, which the check on captionWidth catches.
    int width = 0, captionWidth = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        width = box->width();
        captionWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(AfxMessageBox("Error loading file.", MB_OK), IDOK);
    EXPECT_GT(captionWidth, 0);
    // The caption needs room beyond its own text, so 100 pixels more are demanded.
    EXPECT_GE(width, captionWidth + 100);
    SetProgramTitle(title);
}

TEST(MessageBoxTest, ScriptedBoxesRecordCaptionFlagsAndAnswerInOrder) {
    SetProgramTitle("ZVSaver");
    {
        // From here until the end of the block no real window opens; the object's lifetime
        // switches the script on and off.
        ScriptedMessageBoxes boxes;
        boxes.Answer(IDNO);
        EXPECT_EQ(AfxMessageBox("Save changes?", MB_YESNO | MB_ICONQUESTION), IDNO);
        // Script exhausted: the default button answers.
        EXPECT_EQ(AfxMessageBox("Delete visual?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
        // Without flags the box is a plain MB_OK one, as the record of Shown()[2] confirms below.
        EXPECT_EQ(AfxMessageBox("Unable to open file"), IDOK);
        MessageBeep(MB_ICONEXCLAMATION);

        ASSERT_EQ(boxes.Shown().size(), 3u);
        EXPECT_EQ(boxes.Shown()[0].caption, "ZVSaver");
        EXPECT_EQ(boxes.Shown()[0].flags, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(boxes.Shown()[2].flags, MB_OK);
        EXPECT_EQ(boxes.Texts(),
                  (std::vector<std::string>{"Save changes?", "Delete visual?", "Unable to open file"}));
        EXPECT_EQ(boxes.Beeps(), 1);

        // Nested doubles restore the outer one when they go.
        {
            ScriptedMessageBoxes inner;
            // An explicit caption takes the place of the program title.
            MessageBoxWithCaption("About", "About ZenVu");
            EXPECT_EQ(inner.Shown().at(0).caption, "About ZenVu");
        }
        // Recorded as the fourth box of the outer script; the one shown to inner is not counted
        // there.
        AfxMessageBox("after");
        EXPECT_EQ(boxes.Shown().size(), 4u);
    }
    SetProgramTitle("ZenVu");
}

}  // namespace
}  // namespace zv
