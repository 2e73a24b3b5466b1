/*
 * Drives CHyperLink with hand-made mouse, key, focus and pointer events and checks its colour, its
 * size and what it opens. MakeLink prepares a label and attaches it through PreSubclassWindow, and
 * the helpers then send their events to m_link. Attempts to open a target end up in m_opener,
 * beeps and messages in m_boxes, so a test can follow an input from the event to its outcome. The
 * last test calls OpenLinkWithReport without a widget, to pair each kind of failure with its
 * message.
 */
#include "ui/hyperlink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/message_box.h"
#include "platform/shell_open.h"

namespace zv {
namespace {

const char* const kNoAssociation =
    "Can't open link:\n\nThere is no application associated\nwith the given filename extension.";
const char* const kNotFound = "Can't open link:\n\nThe specified file was not found.";

// A dialog-like parent holding one link, attached as a form would do it.
class LinkFixture : public testing::Test {
  protected:
    CHyperLink& MakeLink(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop,
                         unsigned style = CHyperLink::kDefaultStyle) {
        // A second call in the same test deletes the former parent and its link with it, so
        // references from earlier calls must not be used any more.
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(400, 200);
        m_link = new CHyperLink(m_parent.get());
        m_link->setText(text);
        m_link->setAlignment(align);
        m_link->setGeometry(50, 30, 300, 40);
        m_link->SetLinkStyle(style);
        // Comes last because attaching works from the text, alignment, geometry and style set
        // above; the fit, for one, needs all four.
        m_link->PreSubclassWindow();
        return *m_link;
    }

    void Press(Qt::MouseButton button, QPoint at = {2, 2}) {
        QMouseEvent press(QEvent::MouseButtonPress, at, m_link->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(m_link, &press);
    }
    void Release(Qt::MouseButton button, QPoint at = {2, 2}) {
        QMouseEvent release(QEvent::MouseButtonRelease, at, m_link->mapToGlobal(at), button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(m_link, &release);
    }
    void Click(QPoint at = {2, 2}) {
        Press(Qt::LeftButton, at);
        Release(Qt::LeftButton, at);
    }
    void Key(int key) {
        // A real space key press carries its character as text, so the event does too; other keys
        // are sent without text.
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : QString());
        QApplication::sendEvent(m_link, &down);
    }
    void Focus(bool in) {
        // The event goes straight to the link, so focus can be tried without a window that is
        // shown and active.
        QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(m_link, &event);
    }
    void Enter(bool in) {
        if (in) {
            // Qt passes the pointer's position with an enter event, hence the special class;
            // leaving needs just the plain event type.
            QEnterEvent event(QPointF(2, 2), QPointF(2, 2), m_link->mapToGlobal(QPointF(2, 2)));
            QApplication::sendEvent(m_link, &event);
        } else {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(m_link, &event);
        }
    }

    std::unique_ptr<QWidget> m_parent;
    // Owned by m_parent, which deletes it.
    CHyperLink* m_link = nullptr;
    ScriptedMessageBoxes m_boxes;
    RecordingUrlOpener m_opener;
};

// The underline is drawn solid in the text colour, so the painted label holds
// pixels of exactly the colour the link chose.
bool PaintsIn(CHyperLink& link, QRgb colour) {
    // grab() renders the label though its parent is not shown. The masks below drop the top byte,
    // so alpha plays no part in the comparison.
    const QImage image = link.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    return false;
}

TEST_F(LinkFixture, ColourFollowsOpenedActiveAndHoverInThatOrder) {
    struct Step {
        const char* what;
        std::function<void()> act;
        QRgb colour;
    };
    CHyperLink& link = MakeLink("http://www.example.com/");
    EXPECT_EQ(link.LinkColour(), QColor::fromRgb(CHyperLink::kLinkColour));
    EXPECT_TRUE(PaintsIn(link, CHyperLink::kLinkColour));
    // Each step starts from the state the last one left, so the order matters. The click marks the
    // link as opened, but the active colour wins until the focus goes. The pointer stays inside
    // from the first step to the last and does not change the colour, as the hover option is off.
    const Step steps[] = {
        {"pointer over it, hover option off", [this] { Enter(true); }, CHyperLink::kLinkColour},
        {"focus makes it active", [this] { Focus(true); }, CHyperLink::kActiveColour},
        {"opened while focused stays active", [this] { Click(); }, CHyperLink::kActiveColour},
        {"focus gone: opened", [this] { Focus(false); }, CHyperLink::kOpenedColour},
        {"pointer leaves", [this] { Enter(false); }, CHyperLink::kOpenedColour},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(link.LinkColour(), QColor::fromRgb(step.colour)) << step.what;
        EXPECT_TRUE(PaintsIn(link, step.colour)) << step.what;
    }
    EXPECT_FALSE(link.IsPointerInside());
    EXPECT_TRUE(link.IsOpened());
}

TEST_F(LinkFixture, HoverAndNoActiveOptionsChangeTheChoice) {
    CHyperLink& link =
        MakeLink("http://www.example.com/", Qt::AlignLeft | Qt::AlignTop,
                 CHyperLink::kDefaultStyle | CHyperLink::LinkHoverColour | CHyperLink::LinkNoActiveColour);
    Focus(true);
    EXPECT_EQ(link.LinkColour(), QColor::fromRgb(CHyperLink::kLinkColour));  // active colour never used
    // The link still has the focus here; with the active colour switched off, the hover colour can
    // show.
    Enter(true);
    EXPECT_EQ(link.LinkColour(), QColor::fromRgb(CHyperLink::kHoverColour));
    EXPECT_TRUE(PaintsIn(link, CHyperLink::kHoverColour));
    Focus(false);  // losing the focus forgets the pointer too
    // No leave event was sent; the focus event alone brought the plain link colour back.
    EXPECT_EQ(link.LinkColour(), QColor::fromRgb(CHyperLink::kLinkColour));
}

TEST_F(LinkFixture, AttachingTakesTheTextUnderlinesAndShowsTheTarget) {
    CHyperLink& link = MakeLink("http://www.example.com/zenvu");
    // No target was given, so attaching took the label's text as the target.
    EXPECT_EQ(link.LinkTarget(), "http://www.example.com/zenvu");
    EXPECT_EQ(link.toolTip(), "http://www.example.com/zenvu");
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);

    // Once attached, a new target updates the tooltip at once.
    link.SetLinkTarget("mailto:zenvu@example.org");
    EXPECT_EQ(link.toolTip(), "mailto:zenvu@example.org");
    EXPECT_EQ(link.text(), "http://www.example.com/zenvu");  // the shown text stays

    // A target set before attaching stays, and the text too; an empty text shows the target.
    CHyperLink early;
    early.setText("Write to us");
    early.SetLinkTarget("mailto:zenvu@example.org");
    EXPECT_FALSE(early.IsAttached());
    early.PreSubclassWindow();
    EXPECT_EQ(early.LinkTarget(), "mailto:zenvu@example.org");
    EXPECT_EQ(early.text(), "Write to us");
    CHyperLink blank;
    blank.SetLinkTarget("https://zenvu.example.org/");
    blank.PreSubclassWindow();
    EXPECT_EQ(blank.text(), "https://zenvu.example.org/");

    CHyperLink plain;
    plain.setText("x");
    // The style replaces the default as a whole, so naming this one option also switches the
    // underline off.
    plain.SetLinkStyle(CHyperLink::LinkNoHandCursor);
    plain.PreSubclassWindow();
    EXPECT_FALSE(plain.font().underline());
    EXPECT_NE(plain.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(LinkFixture, FittingKeepsTheEdgeOrCentreTheAlignmentNames) {
    struct Case {
        const char* name;
        Qt::Alignment align;
        const char* keeps;  // horizontally: left, centre or right; vertically: top or middle
        const char* keepsV;
    };
    const Case cases[] = {
        {"left top", Qt::AlignLeft | Qt::AlignTop, "left", "top"},
        {"centre top", Qt::AlignHCenter | Qt::AlignTop, "centre", "top"},
        {"right top", Qt::AlignRight | Qt::AlignTop, "right", "top"},
        {"left middle", Qt::AlignLeft | Qt::AlignVCenter, "left", "middle"},
        {"centre middle", Qt::AlignCenter, "centre", "middle"},
    };
    // The label starts at x 50 with width 300, so its edges are at 50 and 350. A text 100 wide
    // would end up at x 50 when left aligned, at 250 when right aligned and at 150 when centred.
    // The height shrinks to the text in the same way, from the top at 30 or round the middle at
    // 50.
    for (const Case& c : cases) {
        CHyperLink& link = MakeLink("zenvu@example.org", c.align);
        const QRect before(50, 30, 300, 40);
        const QRect after = link.geometry();
        const QSize text = QFontMetrics(link.font()).size(0, link.text());
        // A text as wide as the label would leave nothing to shrink, and the checks below would
        // prove little.
        ASSERT_LT(text.width(), 300) << c.name;
        EXPECT_NEAR(after.width(), text.width(), 1) << c.name;
        EXPECT_EQ(after.height(), text.height()) << c.name;
        const std::string keeps = c.keeps;
        if (keeps == "left") {
            EXPECT_EQ(after.left(), before.left()) << c.name;
        } else if (keeps == "right") {
            // x() + width() is the real edge, 50 + 300 = 350; QRect::right() would give 349.
            EXPECT_EQ(after.x() + after.width(), before.x() + before.width()) << c.name;
        } else {
            // Halving an odd difference in width rounds, so the centre may be off by one pixel.
            EXPECT_NEAR(after.center().x(), before.center().x(), 1) << c.name;
        }
        if (std::string(c.keepsV) == "top") {
            EXPECT_EQ(after.top(), before.top()) << c.name;
        } else {
            EXPECT_NEAR(after.center().y(), before.center().y(), 1) << c.name;
        }
    }
    // Without the option the label keeps its size.
    CHyperLink& fixed = MakeLink("zenvu@example.org", Qt::AlignLeft, CHyperLink::LinkUnderline);
    EXPECT_EQ(fixed.geometry(), QRect(50, 30, 300, 40));
}

TEST_F(LinkFixture, ClickAndSpaceOpenOtherInputDoesNot) {
    CHyperLink& link = MakeLink("http://www.example.com/");
    Press(Qt::RightButton);
    Release(Qt::RightButton);
    Key(Qt::Key_A);
    // Return does not open the link, although Space does.
    Key(Qt::Key_Return);
    Press(Qt::LeftButton);
    Release(Qt::LeftButton, {-20, 5});  // let go outside: no click
    EXPECT_TRUE(m_opener.Opened().empty());
    EXPECT_FALSE(link.IsOpened());
    EXPECT_TRUE(link.IsActive());  // the press took the focus

    Click();
    ASSERT_EQ(m_opener.Opened().size(), 1u);
    EXPECT_EQ(m_opener.Opened()[0], "http://www.example.com/");
    EXPECT_TRUE(link.IsOpened());
    Key(Qt::Key_Space);
    // A link already opened opens again; the opened state only affects its look.
    EXPECT_EQ(m_opener.Opened().size(), 2u);
    EXPECT_TRUE(m_boxes.Shown().empty());
    EXPECT_EQ(m_boxes.Beeps(), 0);
}

TEST_F(LinkFixture, AFailedOpenBeepsAndSaysWhyWithoutCountingAsOpened) {
    CHyperLink& link = MakeLink("http://www.example.com/");
    m_opener.SetResult(false);  // the desktop cannot, and there is no generic opener
    Click();
    EXPECT_FALSE(link.IsOpened());
    EXPECT_EQ(m_boxes.Beeps(), 1);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, kNoAssociation);
    EXPECT_EQ(m_boxes.Shown()[0].flags, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(m_boxes.Shown()[0].caption, "ZenVu");

    // The generic opener takes over when there is one.
    m_opener.SetGenericOpenerResult(kShellOpened);
    // The desktop still refuses, so this success has to come from the generic opener.
    Key(Qt::Key_Space);
    EXPECT_TRUE(link.IsOpened());
    EXPECT_EQ(m_opener.GenericOpened(), std::vector<std::string>{"http://www.example.com/"});
    // Still the one box from the first attempt: the fallback's success adds no message.
    EXPECT_EQ(m_boxes.Shown().size(), 1u);
}

TEST(OpenLinkWithReport, ReportsTheReasonOfTheFailureThatDecided) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString oldCwd = QDir::currentPath();
    // The targets below are relative names, so they are looked up in this folder.
    QDir::setCurrent(dir.path());
    // Opening for writing creates an empty file, and the temporary closes it at once. Its
    // existence is enough for these cases; missing.html is deliberately not created.
    QFile("zenvuhlp.html").open(QIODevice::WriteOnly);

    struct Case {
        const char* target;
        bool desktop;                // the desktop opens it
        std::optional<int> generic;  // the generic opener's answer, or none there
        const char* message;         // nullptr: opened
    };
    // A missing file is reported as such even where the desktop would open anything. When the
    // desktop fails, the generic opener's answer decides, and having none counts as no
    // association. A code without a text of its own, such as 1, appears as a number in the
    // message.
    const Case cases[] = {
        {"zenvuhlp.html", true, std::nullopt, nullptr},
        {"missing.html", true, std::nullopt, kNotFound},
        {"missing.html", true, kShellFileNotFound, kNotFound},
        {"zenvuhlp.html", false, std::nullopt, kNoAssociation},
        {"zenvuhlp.html", false, kShellOpened, nullptr},
        {"mailto:zenvu@example.org", false, 1, "Can't open link:\n\nUnknown Error (1) occurred."},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the message and beep counts start from zero.
        ScriptedMessageBoxes boxes;
        RecordingUrlOpener opener;
        opener.SetResult(c.desktop);
        opener.SetGenericOpenerResult(c.generic);
        const int code = OpenLinkWithReport(c.target);
        // Codes above 32 mean success, the convention of ShellExecute.
        EXPECT_EQ(code > 32, c.message == nullptr) << c.target;
        if (c.message) {
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.message}) << c.target;
            EXPECT_EQ(boxes.Beeps(), 1) << c.target;
        } else {
            EXPECT_TRUE(boxes.Shown().empty()) << c.target;
        }
    }
    // The working folder belongs to the whole process, so it is put back for later tests, and
    // before the temporary folder is removed at the end of this one.
    QDir::setCurrent(oldCwd);
}

}  // namespace
}  // namespace zv
