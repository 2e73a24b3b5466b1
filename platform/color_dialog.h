// The colour dialog in the style of the framework's CColorDialog. Colours are
// COLORREF values, 0x00BBGGRR (red in the low byte), as the callers convert them.
// The choosing goes through a ColorChooser: a QColorDialog by default, a
// ScriptedColorChooser in tests.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class QColor;
class QWidget;

namespace zv {

using COLORREF = std::uint32_t;

inline constexpr unsigned CC_RGBINIT = 0x1;
inline constexpr unsigned CC_FULLOPEN = 0x2;

constexpr COLORREF MakeColorRef(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr unsigned GetRValue(COLORREF c) {
    return c & 0xFF;
}
constexpr unsigned GetGValue(COLORREF c) {
    return (c >> 8) & 0xFF;
}
constexpr unsigned GetBValue(COLORREF c) {
    return (c >> 16) & 0xFF;
}

COLORREF ColorRefFromQColor(const QColor& color);
QColor QColorFromColorRef(COLORREF color);

class ColorChooser {
  public:
    virtual ~ColorChooser() = default;
    // The chosen colour, or nothing when cancelled.
    virtual std::optional<COLORREF> Choose(COLORREF initial, QWidget* parent) = 0;
};

// Installs the chooser every dialog goes through; nullptr restores the QColorDialog one.
ColorChooser* SetColorChooser(ColorChooser* chooser);

class CColorDialog {
  public:
    explicit CColorDialog(COLORREF initial = 0, unsigned flags = 0, QWidget* parent = nullptr);
    // IDOK or IDCANCEL.
    int DoModal();
    // The chosen colour after IDOK (rgbResult); the initial one otherwise.
    COLORREF GetColor() const { return m_color; }

  private:
    COLORREF m_color;
    unsigned m_flags;
    QWidget* m_parent;
};

// Test double: installs itself while it lives; records the initial colours it was
// opened with and answers from the queue (a colour or a cancel; empty: cancel).
class ScriptedColorChooser : public ColorChooser {
  public:
    ScriptedColorChooser();
    ~ScriptedColorChooser() override;
    ScriptedColorChooser(const ScriptedColorChooser&) = delete;
    ScriptedColorChooser& operator=(const ScriptedColorChooser&) = delete;

    void Answer(COLORREF color) { m_answers.emplace_back(color); }
    void Cancel() { m_answers.emplace_back(std::nullopt); }
    std::optional<COLORREF> Choose(COLORREF initial, QWidget* parent) override;
    const std::vector<COLORREF>& Initials() const { return m_initials; }

  private:
    ColorChooser* m_previous = nullptr;
    std::deque<std::optional<COLORREF>> m_answers;
    std::vector<COLORREF> m_initials;
};

}  // namespace zv
