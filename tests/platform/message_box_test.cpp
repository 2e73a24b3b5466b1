#include "platform/message_box.h"

#include <gtest/gtest.h>

#include "platform/program_title.h"

namespace zv {
namespace {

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

TEST(MessageBoxTest, ScriptedBoxesRecordCaptionFlagsAndAnswerInOrder) {
    SetProgramTitle("ZVSaver");
    {
        ScriptedMessageBoxes boxes;
        boxes.Answer(IDNO);
        EXPECT_EQ(AfxMessageBox("Save changes?", MB_YESNO | MB_ICONQUESTION), IDNO);
        // Script exhausted: the default button answers.
        EXPECT_EQ(AfxMessageBox("Delete visual?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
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
            MessageBoxWithCaption("About", "About ZenVu");
            EXPECT_EQ(inner.Shown().at(0).caption, "About ZenVu");
        }
        AfxMessageBox("after");
        EXPECT_EQ(boxes.Shown().size(), 4u);
    }
    SetProgramTitle("ZenVu");
}

}  // namespace
}  // namespace zv
