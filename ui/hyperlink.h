// CHyperLink: a text label of a dialog made into a link. It shows its text
// underlined in the link colours, the pointing-hand cursor and a tool tip with
// its target over it, and on a left click (press and release on it) or the space
// bar asks the desktop to open the target: a web address, a "mailto:" address or
// a file. Failures beep and say why ("Can't open link:\n\n" and the reason).
//
// A form creates the label (promoted to CHyperLink) and sets its text, font,
// alignment and geometry; the dialog then attaches it with PreSubclassWindow,
// which takes the text as the target unless one was set before, underlines the
// font, fits the label to its text and installs cursor and tool tip.
//
// Colours: blue until the target was opened once, purple afterwards; teal while
// the link is active (it has the focus, or was pressed); red under the pointer
// only with LinkHoverColour, which neither program sets.
//
// Fitting keeps, by the label's alignment, the left edge, the horizontal centre
// (Qt::AlignHCenter) or the right edge (Qt::AlignRight), and the top edge or,
// with Qt::AlignVCenter, the vertical centre.
#pragma once

#include <string>

#include <QColor>
#include <QLabel>

namespace zv {

// Opens target through the desktop; when the desktop cannot, through its generic
// opener. Returns a shell-style code: above 32 success, else the reason
// (link_error.h): the generic opener's when it ran, the desktop's otherwise.
int OpenLinkTarget(const std::string& target);
// "Can't open link:\n\n" and the reason for code, with the warning icon.
void ShowOpenLinkError(int code);
// OpenLinkTarget, and on failure the warning beep and ShowOpenLinkError. Returns
// the code. The editor's Quick Help uses it without a control.
int OpenLinkWithReport(const std::string& target);

class CHyperLink : public QLabel {
    Q_OBJECT
  public:
    enum : unsigned {
        LinkUnderline = 0x01,
        LinkHoverColour = 0x02,
        LinkFitToText = 0x04,
        LinkOpenOnPress = 0x08,
        LinkFocusOnClick = 0x10,
        LinkNoHandCursor = 0x20,
        LinkNoActiveColour = 0x40,
    };
    static constexpr unsigned kDefaultStyle = LinkUnderline | LinkFitToText | LinkFocusOnClick;

    static constexpr QRgb kLinkColour = 0xFF0000FF;    // blue
    static constexpr QRgb kActiveColour = 0xFF008080;  // teal
    static constexpr QRgb kOpenedColour = 0xFF800080;  // purple
    static constexpr QRgb kHoverColour = 0xFFFF0000;   // red

    explicit CHyperLink(QWidget* parent = nullptr);

    // Attaches the link to its label once the form has set it up; runs once.
    void PreSubclassWindow();
    bool IsAttached() const { return m_bAttached; }

    // Sets the target; once attached, the label is fitted to its text again and
    // the tool tip shows the new target.
    void SetLinkTarget(const std::string& target);
    const std::string& LinkTarget() const { return m_strTarget; }

    // Options; set before attaching.
    unsigned LinkStyle() const { return m_nLinkStyle; }
    void SetLinkStyle(unsigned style) { m_nLinkStyle = style; }

    // Opens the target: on success the link counts as opened; on failure a beep
    // and the reason.
    void FollowLink();
    // Resizes the label to its text as its alignment says (LinkFitToText only).
    void FitWindowToText();

    // The colour the text is drawn in now.
    QColor LinkColour() const;
    bool IsActive() const { return m_bActive; }
    bool IsPointerInside() const { return m_bPointerInside; }
    bool IsOpened() const { return m_bOpened; }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Puts the current colour into the palette and repaints.
    void Repaint();

    bool m_bActive = false;
    bool m_bPointerInside = false;
    bool m_bOpened = false;
    bool m_bAttached = false;
    unsigned m_nLinkStyle = kDefaultStyle;
    std::string m_strTarget;
};

}  // namespace zv
