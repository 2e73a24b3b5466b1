// The property dialogs as forms: captions, controls by id, list items, default
// buttons and construction defaults; the keyboard; and the text form of the
// numbers in their boxes.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "dialog_driver.h"
#include "editor/objects/number_text.h"
#include "editor/objects/object_commands.h"
#include "editor/objects/property_dialogs.h"
#include "editor/view/scene_rotation_dialog.h"
#include "platform/message_box.h"
#include "scene/scene_context.h"
#include "scene/visual_object.h"

namespace zv {
namespace {

using testing_support::DriveDialog;
using testing_support::Text;

// What one dialog is expected to show. Each pair joins a control's id to its text, or to its items
// in the case of a list.
struct Form {
    const char* caption;
    std::vector<int> edits;
    std::vector<std::pair<int, const char*>> buttons;  // the first is the default
    std::vector<std::pair<int, const char*>> checks;
    std::vector<std::pair<int, std::vector<const char*>>> lists;
    std::vector<const char*> texts;  // labels the form shows
};

TEST(PropertyDialogs, FormsCarryTheirCaptionsControlsAndDefaultButtons) {
    SceneContext context;
    CVisualObject object(context);
    // Each entry holds a factory instead of a dialog, so that a form is built only when its turn
    // comes and is destroyed before the next. The first two factories capture the object by
    // reference, which is why context and object are declared before the table.
    const std::vector<std::pair<std::function<std::unique_ptr<QDialog>()>, Form>> forms = {
        {[&] { return std::make_unique<CMaterialDlg>(object); },
         {"Material Properties",
          {1000, 1010, 1011, 1012, 1013, 1014, 1015},
          {{1, "OK"}, {2, "Cancel"}},
          {{1001, "Delete current"}},
          {},
          {"Power:", "Emissive:", "Specular:", "R", "G", "B", "(Valid values  = 0.0 - 1.0)"}}},
        {[&] { return std::make_unique<CWrapDlg>(object); },
         {"Wrap Settings",
          {1004, 1005, 1006, 1007, 1008, 1009},
          {{1, "OK"}, {2, "Cancel"}},
          {{1016, "Transparent"}},
          {{1002, {"Chrome", "Cylinder", "Flat", "Sphere"}}},
          {"Type:", "X", "Y", "Z", "(Valid values  = 0.0 - 1.0)"}}},
        {[] { return std::make_unique<CManualDlg>(); },
         {"Manual", {1018, 1019, 1020}, {{1021, "OK"}, {2, "Cancel"}}, {}, {}, {"X", "Y", "Z"}}},
        {[] { return std::make_unique<CShadowPlaneDlg>(); },
         {"Shadow Plane",
          {1024, 1025, 1026, 1027, 1028, 1029},
          {{1030, "OK"}, {3, "Default"}, {2, "Cancel"}},
          {},
          {},
          {"X", "Y", "Z", "Plane:", "Plane Normal:"}}},
        {[] { return std::make_unique<CMotionDlg>(); },
         {"Motion Properties",
          {1035},
          {{1, "OK"}, {2, "Cancel"}},
          {},
          {{1034,
            {"None", "Spin Around X Axis", "Spin Around Y Axis", "Spin Around Z Axis", "Crazy Spin",
             "Texture Drift Left", "Texture Drift Right", "Texture Drift Up", "Texture Drift Down"}}},
          {"Behavior:", "Velocity:"}}},
        {[] { return std::make_unique<CScaleDlg>(); },
         {"Scale Object",
          {1044},
          {{1, "OK"}, {2, "Cancel"}, {4, "&Scale to Fit View"}, {3, "&Restore Original"}},
          {},
          {},
          {"Scale Factor:"}}},
    };
    for (const auto& [make, form] : forms) {
        SCOPED_TRACE(form.caption);
        const std::unique_ptr<QDialog> dialog = make();
        EXPECT_EQ(dialog->windowTitle(), form.caption);
        // The counts are compared as well as the ids, so a surplus box fails the test just as a
        // missing one does.
        EXPECT_EQ(dialog->findChildren<QLineEdit*>().size(), form.edits.size());
        for (int id : form.edits) EXPECT_NE(DialogControl<QLineEdit>(*dialog, id), nullptr) << id;
        EXPECT_EQ(dialog->findChildren<QPushButton*>().size(), form.buttons.size());
        for (size_t i = 0; i < form.buttons.size(); ++i) {
            const auto* button = DialogControl<QPushButton>(*dialog, form.buttons[i].first);
            ASSERT_NE(button, nullptr) << form.buttons[i].first;
            EXPECT_EQ(button->text(), form.buttons[i].second);
            // Exactly the first listed button may be the default: for the shadow plane that is
            // 1030, and both "Default" (3) and "Cancel" (2) must answer false.
            EXPECT_EQ(button->isDefault(), i == 0) << form.buttons[i].second;
        }
        for (const auto& [id, text] : form.checks) {
            const auto* box = DialogControl<QCheckBox>(*dialog, id);
            ASSERT_NE(box, nullptr) << id;
            EXPECT_EQ(box->text(), text);
            EXPECT_FALSE(box->isChecked());
        }
        for (const auto& [id, items] : form.lists) {
            const auto* list = DialogControl<QComboBox>(*dialog, id);
            ASSERT_NE(list, nullptr) << id;
            std::vector<std::string> shown;
            for (int i = 0; i < list->count(); ++i) shown.push_back(list->itemText(i).toStdString());
            // Whole vectors are compared, so the order of the items counts too, not just their
            // presence.
            EXPECT_EQ(shown, std::vector<std::string>(items.begin(), items.end()));
        }
        std::vector<std::string> labels;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            labels.push_back(label->text().toStdString());
        // Labels are only searched for, so a form may show more of them than the table names. The
        // same holds for their order and for repeated ones.
        for (const char* text : form.texts)
            EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
    }
}

TEST(PropertyDialogs, StartFromTheirConstructionDefaults) {
    SceneContext context;
    CVisualObject object(context);
    // These values are set before the dialogs are built and read back from their members below,
    // which shows that the constructors copy them from the object. Specular red is not set here
    // and is still expected to be 1.
    object.m_fPower = 9.0f;
    object.m_fEmissiveG = 0.25f;
    object.m_fSpecularB = 0.5f;
    object.m_vWrapUp = {1.0f, 0.0f, 0.0f};
    object.m_vWrapDir = {0.0f, 0.0f, -1.0f};
    object.m_bTransparent = 1;

    const CMaterialDlg material(object);
    EXPECT_EQ(material.m_pObject, &object);
    EXPECT_EQ(material.m_fPower, 9.0f);
    EXPECT_EQ(material.m_fEmissiveG, 0.25f);
    EXPECT_EQ(material.m_fSpecularB, 0.5f);
    EXPECT_EQ(material.m_fSpecularR, 1.0f);
    EXPECT_EQ(material.m_bDeleteCurrent, 0);
    const CWrapDlg wrap(object);
    EXPECT_EQ(wrap.m_fUpX, 1.0f);
    EXPECT_EQ(wrap.m_fDirZ, -1.0f);
    EXPECT_EQ(wrap.m_bTransparent, 0);  // taken from the object when it opens
    const CManualDlg manual;
    EXPECT_EQ(manual.m_fX, 0.0f);
    EXPECT_EQ(manual.m_fY, 0.0f);
    EXPECT_EQ(manual.m_fZ, 0.0f);
    EXPECT_EQ(manual.m_strPrompt, "");
    EXPECT_EQ(manual.m_strCaption, "Manual");
    const CShadowPlaneDlg plane;
    // All six components of the point and the normal start at zero, so the normal has no direction
    // until values are supplied.
    for (float v : {plane.m_vPoint.x, plane.m_vPoint.y, plane.m_vPoint.z, plane.m_vNormal.x,
                    plane.m_vNormal.y, plane.m_vNormal.z})
        EXPECT_EQ(v, 0.0f);
    const CMotionDlg motion;
    EXPECT_EQ(motion.m_nBehavior, 1);
    EXPECT_EQ(motion.m_fVelocity, 0.0f);
    const CScaleDlg scale;
    EXPECT_EQ(scale.m_bRestore, 0);
    EXPECT_EQ(scale.m_bFit, 0);
    EXPECT_EQ(scale.m_fScale, 1.0f);
}

TEST(PropertyDialogs, EnterPressesTheDefaultButtonAndEscapeCancels) {
    // Stands in for real message boxes while the dialogs run.
    ScriptedMessageBoxes boxes;
    // Sends a key press straight to the focused widget, or to the dialog when nothing has focus. A
    // line edit lets Enter and Escape travel on to its parent dialog, where QDialog presses the
    // default button or rejects. sendEvent delivers before it returns and does not take ownership,
    // so the event can live on the stack.
    auto key = [](QDialog& dialog, int code) {
        QWidget* target = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    CManualDlg manual;
    // X is given a value that the test never types over. It must come back as 4 while the typed
    // 2.5 lands in Y, so the boxes are both filled from the members and read back into them.
    manual.m_fX = 4.0f;
    int result = 0;
    ASSERT_TRUE(DriveDialog<CManualDlg>([&] { result = manual.DoModal(); },
                                        [&](CManualDlg& dialog) {
                                            testing_support::Type(dialog, 1019, "2.5");
                                            key(dialog, Qt::Key_Return);
                                        }));
    // The default button of this form has the id 1021, yet the caller must still receive IDOK.
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(manual.m_fX, 4.0f);
    EXPECT_EQ(manual.m_fY, 2.5f);

    CScaleDlg scale;
    ASSERT_TRUE(DriveDialog<CScaleDlg>([&] { result = scale.DoModal(); },
                                       [&](CScaleDlg& dialog) {
                                           testing_support::Type(dialog, kIdcScaleFactor, "3");
                                           key(dialog, Qt::Key_Escape);
                                       }));
    EXPECT_EQ(result, IDCANCEL);
    // The typed 3 is dropped on Escape, and the member keeps the 1 it was constructed with.
    EXPECT_EQ(scale.m_fScale, 1.0f);

    // The first box opens with its text selected, to be typed over.
    scale.m_fScale = 0.25f;
    DriveDialog<CScaleDlg>([&] { scale.DoModal(); },
                           [&](CScaleDlg& dialog) {
                               // Lets pending events run first, so that focus and selection have
                               // settled before they are checked.
                               QApplication::processEvents();
                               const auto* box = DialogControl<QLineEdit>(dialog, kIdcScaleFactor);
                               EXPECT_EQ(dialog.focusWidget(), box);
                               EXPECT_EQ(box->selectedText(), "0.25");
                           });
}

TEST(NumberText, FloatsShowAsAPersonWritesThemAndReadBackExactly) {
    // The text uses as few digits as still give the same float: 0.1 stays "0.1", while a third
    // needs eight digits. Negative zero loses its sign. Very small and very large values switch to
    // an exponent of at least two digits, but -0.0001 is still written out.
    const std::pair<float, const char*> shown[] = {
        {0.5f, "0.5"},         {-15.0f, "-15"},
        {0.019f, "0.019"},     {0.01f, "0.01"},
        {100.0f, "100"},       {0.0f, "0"},
        {-0.0f, "0"},          {0.1f, "0.1"},
        {24.0f, "24"},         {1.0f / 3.0f, "0.33333334"},
        {1e-6f, "1e-06"},      {2.5e9f, "2.5e+09"},
        {-0.0001f, "-0.0001"},
    };
    for (const auto& [value, text] : shown) {
        EXPECT_EQ(FloatText(value), text) << text;
        EXPECT_EQ(ParseFloatText(FloatText(value)), value == 0.0f ? 0.0f : value) << text;
    }
    // Includes the largest finite float and the smallest normal one, where a lost digit or a range
    // check that is too strict would show first.
    for (float value : {0.24f, 0.017453287f, 3.4028235e38f, 1.17549435e-38f, -123456.79f, 6.28f})
        EXPECT_EQ(ParseFloatText(FloatText(value)), value) << FloatText(value);
}

TEST(NumberText, TextIsReadInTheCLocaleAndOnlyAsAWholeFiniteNumber) {
    // Accepted forms include blanks, tabs and newlines round the number, a leading plus, an
    // exponent, and a point with digits on one side only.
    const std::pair<const char*, float> numbers[] = {
        {"0.5", 0.5f}, {" -2 ", -2.0f}, {"+3", 3.0f}, {"1e3", 1000.0f}, {".5", 0.5f},
        {"5.", 5.0f},  {"\t7\n", 7.0f}, {"-0", 0.0f}, {"0.01", 0.01f},
    };
    for (const auto& [text, value] : numbers) EXPECT_EQ(ParseFloatText(text), value) << text;
    // The whole text must be a number, so "1f", "1 2" and "5e" fail although they begin with one.
    // The range ends at the float, not the double: 3.4028236e38 lies just past the point where
    // rounding still gives the largest float, so it is refused, while 3.4028235e38 above is read.
    for (const char* text : {"",    "  ",   "abc",   "0,5",          "1,000", "inf", "-inf", "infinity",
                             "nan", "NaN",  "1e39",  "3.4028236e38", "-1e39", "--1", "+-1",  "++1",
                             "1 2", "0x10", "1.5.2", "5e",           "e5",    "1f"})
        EXPECT_FALSE(ParseFloatText(text).has_value()) << text;
}

// A desktop whose language writes decimal commas (a German locale, made for
// the test where the system has the locale sources): the boxes still show and
// read "0.5", and the reports print decimal points.
TEST(NumberText, ADecimalCommaDesktopChangesNothing) {
    const QString localedef = QStandardPaths::findExecutable("localedef");
    if (localedef.isEmpty() || !std::filesystem::exists("/usr/share/i18n/locales/de_DE"))
        GTEST_SKIP() << "no localedef or locale sources";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess::execute(localedef, {"-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8")});
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // LOCPATH tells the C library where to find the locale just built. It is needed only during
    // the setlocale call and is removed right after it, so that later lookups and child processes
    // do not inherit it.
    qputenv("LOCPATH", dir.path().toLocal8Bit());
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    qunsetenv("LOCPATH");
    // A failed setlocale leaves the locale as it was, so nothing has to be restored before
    // skipping.
    if (!german) GTEST_SKIP() << "the locale could not be made";
    char comma[16];
    std::snprintf(comma, sizeof comma, "%.1f", 0.5);
    EXPECT_STREQ(comma, "0,5");  // the C library now writes commas

    EXPECT_EQ(FloatText(0.5f), "0.5");
    EXPECT_EQ(ParseFloatText("0.5"), 0.5f);
    EXPECT_FALSE(ParseFloatText("0,5").has_value());
    SceneContext context;
    CVisualObject object(context);
    object.m_vPosition = {1.5f, -2.0f, 0.25f};
    // Three decimals for position and scale, two for zoom, each with a point even though snprintf
    // has just written a comma.
    EXPECT_NE(PropertiesText(object, -50.0f).find("Position: (1.500, -2.000, 0.250)\nScale: 1.000\n"),
              std::string::npos);
    EXPECT_NE(PropertiesText(object, -50.0f).find("Zoom: -50.00\n"), std::string::npos);

    ScriptedMessageBoxes boxes;  // a refusal must not wait for a click
    CSceneRotationDlg rotation;
    DriveDialog<CSceneRotationDlg>([&] { rotation.DoModal(); },
                                   [](CSceneRotationDlg& dialog) {
                                       // The box must show a point as well, since its text is
                                       // parsed again on accept.
                                       EXPECT_EQ(dialog.SpeedEdit()->text(), "0.02");
                                       dialog.SpeedEdit()->setText("-0.05");
                                       dialog.accept();
                                       EXPECT_FALSE(dialog.isVisible());
                                   });
    EXPECT_EQ(rotation.m_fRotationSpeed, -0.05f);
    // No box was shown, so -0.05 was taken without complaint, sign included.
    EXPECT_TRUE(boxes.Shown().empty());
    // The locale belongs to the whole process, so tests that run later would otherwise format with
    // commas. The checks made since the switch are EXPECTs, which carry on after a failure and
    // still reach this line.
    std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
}  // namespace zv
