/*
 * Builds the About dialog in its editor and saver layouts and compares texts, sizes and link
 * places with the template, then clicks the links and the OK button. Expected places are given in
 * dialog units and converted with the dialog's own BaseUnits, so they follow whatever font is in
 * use. Opened addresses and message boxes are caught by recording objects that must exist before
 * the clicks.
 */
#include "ui/about_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "export/build_info.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"
#include "ui/dialog_units.h"
#include "ui/hyperlink.h"

namespace zv {
namespace {

// Sends both events directly, so the handlers have run by the time it returns. The press lists the
// left button as held and the release lists none, because Qt reports the buttons as they are after
// the event.
void Click(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The centre of a control's place in the template, in pixels of the dialog's font.
QPoint TemplateCentre(const CAboutDlg& dialog, QRect units) {
    return MapDialogRect(units, dialog.BaseUnits()).center();
}

TEST(AboutDlg, EachProgramShowsItsTitleAndBothOpenTheSameAddresses) {
    struct Case {
        AboutLayout layout;
        const char* title;
        std::string_view homeText;
        QSize units;      // the dialog's size in dialog units
        QRect mailUnits;  // where the contact line sits in the template
        QRect homeUnits;
    };
    const Case cases[] = {
        {AboutLayout::Editor, "ZenVu 3.0", kHomePage, {200, 131}, {28, 71, 145, 8}, {27, 94, 145, 8}},
        {AboutLayout::Saver, "ZVSaver 3.0", kHomePageText, {234, 125}, {66, 66, 100, 8}, {25, 90, 182, 8}},
    };
    for (const Case& c : cases) {
        // The note is a single space for the saver, and the label must show it unchanged.
        CAboutDlg dialog({c.layout, c.title, c.layout == AboutLayout::Editor ? "a note" : " ", QIcon()});
        EXPECT_EQ(dialog.windowTitle(), "About ZenVu") << c.title;
        EXPECT_EQ(dialog.TitleLabel()->text(), c.title);
        EXPECT_EQ(dialog.m_strTitle, c.title);
        EXPECT_EQ(dialog.NoteLabel()->text(), c.layout == AboutLayout::Editor ? "a note" : " ");
        EXPECT_EQ(dialog.size(), MapDialogRect(QRect(QPoint(), c.units), dialog.BaseUnits()).size());

        EXPECT_EQ(dialog.m_linkMail->text().toStdString(), kContactText) << c.title;
        EXPECT_EQ(dialog.m_linkMail->LinkTarget(), "mailto:" + std::string(kContactText));
        EXPECT_EQ(dialog.m_linkMail->toolTip().toStdString(), "mailto:" + std::string(kContactText));
        EXPECT_EQ(dialog.m_linkHome->text().toStdString(), c.homeText) << c.title;
        // Both layouts lead to kHomePage, though the saver shows kHomePageText instead.
        EXPECT_EQ(dialog.m_linkHome->LinkTarget(), kHomePage) << c.title;

        // Today's font is wider than the one the layout was drawn for: no text is cut.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            EXPECT_LE(QFontMetrics(label->font()).size(0, label->text()).width(), label->width())
                << c.title << ": " << label->text().toStdString();
        }
        // Both lines are centred statics: fitted round the centre of their place.
        for (auto [link, units] :
             {std::pair{dialog.m_linkMail, c.mailUnits}, std::pair{dialog.m_linkHome, c.homeUnits}}) {
            // In the editor the contact line starts at 28 and is 145 wide, so its centre is at
            // 100.5 of the dialog's 200 units. Fitting may shift the centre by a pixel of
            // rounding, but the top must stay exact.
            EXPECT_NEAR(link->geometry().center().x(), TemplateCentre(dialog, units).x(), 1) << c.title;
            EXPECT_EQ(link->geometry().top(), MapDialogRect(units, dialog.BaseUnits()).top());
            EXPECT_LE(link->width(), MapDialogRect(units, dialog.BaseUnits()).width() + 1);
        }
    }
    // If the two were equal, the saver row could not tell the shown text from the link's target.
    EXPECT_NE(kHomePageText, kHomePage);
}

TEST(AboutDlg, LinksOpenTheirTargetsAndOkCloses) {
    ScriptedMessageBoxes boxes;
    RecordingUrlOpener opener;
    CAboutDlg dialog({AboutLayout::Editor, "ZenVu 3.0", "", QIcon()});
    Click(dialog.m_linkMail, {3, 3});
    Click(dialog.m_linkHome, {3, 3});
    EXPECT_EQ(opener.Opened(),
              (std::vector<std::string>{"mailto:" + std::string(kContactText), std::string(kHomePage)}));
    EXPECT_TRUE(dialog.m_linkMail->IsOpened());
    // A failed open would have shown a message box.
    EXPECT_TRUE(boxes.Shown().empty());

    auto* ok = dialog.findChild<QPushButton*>("okButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    // DoModal blocks until the dialog closes, so the click is queued beforehand and runs once the
    // modal event loop has started.
    QTimer::singleShot(0, ok, &QPushButton::click);
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
}

}  // namespace
}  // namespace zv
