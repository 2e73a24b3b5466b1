// How the property dialogs move numbers between their members and their edit
// boxes. Showing writes each value in its readable form (number_text.h).
// Reading goes box by box in the dialog's order and stops at the first box
// that holds no number, or whose number lies outside the box's range: that box
// is refused with one message, gets the focus with its text selected, and the
// dialog stays open. Dialogs read into locals and copy them into their members
// (or the object) only after every box was read, so a refused entry changes
// nothing.
#pragma once

#include <string>

class QLineEdit;

namespace zv {

inline constexpr const char* kNotANumberMessage = "Please enter a number.";

void ShowFloat(QLineEdit* box, float value);

class BoxReader {
  public:
    // False (after the refusal) when the box holds no number; later calls then
    // do nothing and answer false too.
    bool Read(QLineEdit* box, float& value);
    // The same, and the number must lie in min..max inclusive.
    bool ReadInRange(QLineEdit* box, float& value, float min, float max);
    bool Ok() const { return m_ok; }

  private:
    void Refuse(QLineEdit* box, const std::string& message);
    bool m_ok = true;
};

}  // namespace zv
