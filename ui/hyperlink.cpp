/*
 * Opens link targets through the desktop and runs a label that does so on a click or the space
 * bar. PreSubclassWindow prepares the label; before it, SetLinkTarget only stores its value. The
 * event handlers change the pointer and active flags, FollowLink the opened one, and Repaint turns
 * them into a text colour through LinkColour. FollowLink and OpenLinkWithReport share
 * OpenLinkTarget and its rule that codes above 32 mean success.
 */
#include "ui/hyperlink.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

#include "platform/message_box.h"
#include "platform/shell_open.h"
#include "ui/link_error.h"

namespace zv {

int OpenLinkTarget(const std::string& target) {
    const int code = ShellOpen(target);
    if (code > 32) return code;
    // The generic opener stands where the program registered for web pages stood.
    const std::optional<int> fallback = StartGenericOpener(target);
    // If the desktop gave 31 and the opener ran and gave 2, the result is 2; with no value from
    // the opener it stays 31.
    return fallback ? *fallback : code;
}

void ShowOpenLinkError(int code) {
    AfxMessageBox(OpenLinkErrorMessage(code), MB_OK | MB_ICONEXCLAMATION);
}

int OpenLinkWithReport(const std::string& target) {
    const int code = OpenLinkTarget(target);
    if (code <= 32) {
        MessageBeep(MB_ICONEXCLAMATION);
        ShowOpenLinkError(code);
    }
    return code;
}

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent) {}

void CHyperLink::PreSubclassWindow() {
    if (m_bAttached) return;
    m_bAttached = true;
    // Target and text each fill in for the other when empty; the target goes first, so a label
    // with only a text links to that text.
    if (m_strTarget.empty()) m_strTarget = text().toStdString();
    if (text().isEmpty()) setText(QString::fromStdString(m_strTarget));
    // An address is shown as it is written, never read as markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);

    QFont linkFont = font();
    linkFont.setUnderline((m_nLinkStyle & LinkUnderline) != 0);
    setFont(linkFont);
    // Measured only now, with the underlined font and the final text in place.
    FitWindowToText();

    if (!(m_nLinkStyle & LinkNoHandCursor)) setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromStdString(m_strTarget));
    // Reachable with Tab as well, so that the space bar can open it.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    Repaint();
}

void CHyperLink::SetLinkTarget(const std::string& target) {
    m_strTarget = target;
    if (!m_bAttached) return;
    FitWindowToText();
    setToolTip(QString::fromStdString(m_strTarget));
}

void CHyperLink::FitWindowToText() {
    if (!(m_nLinkStyle & LinkFitToText)) return;
    // The window rectangle as left, top, right, bottom, and the size of the text.
    const QRect window = geometry();
    int left = window.x(), top = window.y();
    int right = left + window.width(), bottom = top + window.height();
    // The local variable hides the inherited text() even in its own initializer, hence the
    // qualified call.
    const QSize text = QFontMetrics(font()).size(0, QLabel::text());
    const Qt::Alignment align = alignment();

    if (align & Qt::AlignVCenter) {
        const int shrink = (bottom - top - text.height()) / 2;
        top += shrink;
        bottom -= shrink;
    } else {
        bottom = top + text.height();
    }
    if (align & Qt::AlignHCenter) {
        // A width of 100 from left 10 with a 60 pixel text gives shrink 20, so 30 to 90. A wider
        // text makes shrink negative and the label grows to both sides.
        const int shrink = (right - left - text.width()) / 2;
        left += shrink;
        right -= shrink;
    } else if (align & Qt::AlignRight) {
        left = right - text.width();
    } else {
        right = left + text.width();
    }
    // The frame and margins around the text come on top.
    const QSize border = size() - contentsRect().size() + QSize(2 * margin(), 2 * margin());
    setGeometry(left, top, right - left + border.width(), bottom - top + border.height());
    update();
}

QColor CHyperLink::LinkColour() const {
    // Hover wins over active, and active over opened: a link just opened by a click stays teal
    // while it has the focus and turns purple when that leaves.
    if (m_bPointerInside && (m_nLinkStyle & LinkHoverColour)) return QColor::fromRgb(kHoverColour);
    if (!(m_nLinkStyle & LinkNoActiveColour) && m_bActive) return QColor::fromRgb(kActiveColour);
    return QColor::fromRgb(m_bOpened ? kOpenedColour : kLinkColour);
}

void CHyperLink::Repaint() {
    const QColor colour = LinkColour();
    if (palette().color(QPalette::WindowText) != colour) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, colour);
        setPalette(p);
    }
    update();
}

void CHyperLink::FollowLink() {
    const int code = OpenLinkTarget(m_strTarget);
    if (code <= 32) {
        MessageBeep(MB_ICONEXCLAMATION);
        ShowOpenLinkError(code);
        // The opened flag is left alone, so a link that opened once stays purple after a later
        // failure.
        return;
    }
    m_bOpened = true;
    Repaint();
}

void CHyperLink::enterEvent(QEnterEvent* event) {
    m_bPointerInside = true;
    Repaint();
    QLabel::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event) {
    m_bPointerInside = false;
    Repaint();
    QLabel::leaveEvent(event);
}

void CHyperLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // The focus policy covers Tab only, so a click has to ask for the focus itself.
    if (m_nLinkStyle & LinkFocusOnClick) setFocus(Qt::MouseFocusReason);
    if (m_nLinkStyle & LinkOpenOnPress) FollowLink();
    // Set here too, since LinkFocusOnClick may be off and mouseReleaseEvent opens nothing unless
    // the link is active.
    m_bActive = true;
    Repaint();
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // Qt sends the release to the pressed widget wherever it happens; letting go
    // outside the link takes the click back.
    if (m_bActive && !(m_nLinkStyle & LinkOpenOnPress) && rect().contains(event->position().toPoint())) {
        // With LinkOpenOnPress the press has already opened the target, so the release must not
        // open it twice. Losing the focus in between clears the active flag and drops the click.
        FollowLink();
    }
}

void CHyperLink::focusInEvent(QFocusEvent* event) {
    m_bActive = true;
    Repaint();
    QLabel::focusInEvent(event);
}

void CHyperLink::focusOutEvent(QFocusEvent* event) {
    // The hover colour goes as well, even with the pointer still over the link, until the next
    // enterEvent.
    m_bPointerInside = false;
    m_bActive = false;
    Repaint();
    QLabel::focusOutEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is left out so that holding the bar down opens the target once.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        FollowLink();
        return;
    }
    QLabel::keyPressEvent(event);
}

}  // namespace zv
