/*
 * Runs a modal colour choice and converts between QColor and COLORREF. DoModal() passes a start
 * colour to the installed chooser, or to the Qt one while the slot holds null, and keeps the
 * answer for GetColor(). The slot is one pointer shared by all dialogs. A scripted chooser enters
 * it on construction and puts the former pointer back on destruction, so nested ones must end in
 * reverse order.
 */
#include "platform/color_dialog.h"

#include <QColor>
#include <QColorDialog>

#include "platform/message_box.h"
#include "platform/wait_cursor.h"

namespace zv {

namespace {

class QtColorChooser : public ColorChooser {
  public:
    std::optional<COLORREF> Choose(COLORREF initial, QWidget* parent) override {
        QColorDialog dialog(QColorFromColorRef(initial), parent);
        const CDialogCursor pointer;
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return ColorRefFromQColor(dialog.selectedColor());
    }
};

QtColorChooser& QtChooser() {
    static QtColorChooser chooser;
    return chooser;
}

// Returned by reference so that SetColorChooser() can write through it. The slot doesn't own the
// chooser, which must outlive its stay here.
ColorChooser*& CurrentChooser() {
    static ColorChooser* chooser = nullptr;
    return chooser;
}

}  // namespace

COLORREF ColorRefFromQColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return MakeColorRef(static_cast<unsigned>(rgb.red()), static_cast<unsigned>(rgb.green()),
                        static_cast<unsigned>(rgb.blue()));
}

QColor QColorFromColorRef(COLORREF color) {
    return QColor(static_cast<int>(GetRValue(color)), static_cast<int>(GetGValue(color)),
                  static_cast<int>(GetBValue(color)));
}

ColorChooser* SetColorChooser(ColorChooser* chooser) {
    ColorChooser* previous = CurrentChooser();
    CurrentChooser() = chooser;
    return previous;
}

CColorDialog::CColorDialog(COLORREF initial, unsigned flags, QWidget* parent)
    : m_color(initial), m_flags(flags), m_parent(parent) {}

int CColorDialog::DoModal() {
    // Without CC_RGBINIT the dialog opens on black, as the system's does.
    const COLORREF start = (m_flags & CC_RGBINIT) ? m_color : 0;
    ColorChooser* chooser = CurrentChooser();
    const std::optional<COLORREF> chosen =
        chooser ? chooser->Choose(start, m_parent) : QtChooser().Choose(start, m_parent);
    if (!chosen) return IDCANCEL;
    // Only the three colour bytes are kept: an answer of 0xFF102030 is stored as 0x00102030. A
    // cancel returned earlier, leaving m_color as it was.
    m_color = *chosen & 0x00FFFFFF;
    return IDOK;
}

ScriptedColorChooser::ScriptedColorChooser() : m_previous(SetColorChooser(this)) {}

ScriptedColorChooser::~ScriptedColorChooser() {
    SetColorChooser(m_previous);
}

std::optional<COLORREF> ScriptedColorChooser::Choose(COLORREF initial, QWidget* /*parent*/) {
    // Recorded before the queue is looked at, so a call that ends in a cancel is listed too.
    m_initials.push_back(initial);
    if (m_answers.empty()) return std::nullopt;
    std::optional<COLORREF> answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

}  // namespace zv
