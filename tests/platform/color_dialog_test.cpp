/*
 * Checks the conversion between QColor and COLORREF, then runs CColorDialog against a scripted
 * chooser that supplies the answers and records the colour each dialog opened on.
 */
#include "platform/color_dialog.h"

#include <gtest/gtest.h>

#include <QColor>

#include "platform/message_box.h"

namespace zv {
namespace {

TEST(ColorDialogTest, ColorRefsHoldRedInTheLowByte) {
    EXPECT_EQ(ColorRefFromQColor(QColor(255, 0, 0)), 0x000000FFu);
    // 0x12 + (0x34 << 8) + (0x56 << 16) = 0x00563412.
    EXPECT_EQ(ColorRefFromQColor(QColor(0x12, 0x34, 0x56)), 0x00563412u);
    EXPECT_EQ(QColorFromColorRef(0x00563412u), QColor(0x12, 0x34, 0x56));
}

TEST(ColorDialogTest, OpensOnTheInitialColourAndGivesTheChoice) {
    ScriptedColorChooser chooser;
    chooser.Answer(MakeColorRef(255, 0, 0));
    chooser.Cancel();

    CColorDialog dialog(MakeColorRef(1, 2, 3), CC_RGBINIT);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetColor(), 0x000000FFu);

    // Without CC_RGBINIT the given colour is ignored and the chooser starts from 0, black.
    CColorDialog withoutInit(MakeColorRef(1, 2, 3));
    EXPECT_EQ(withoutInit.DoModal(), IDCANCEL);
    EXPECT_EQ(chooser.Initials(), (std::vector<COLORREF>{MakeColorRef(1, 2, 3), 0u}));
}

}  // namespace
}  // namespace zv
