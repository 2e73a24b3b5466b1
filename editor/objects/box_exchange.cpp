/*
 * Moves floats between variables and line edits, leaving the text conversion to FloatText and
 * ParseFloatText. A BoxReader is good for one pass over a dialog: the first refusal clears m_ok,
 * and later reads return false before looking at their box, so one pass shows one message at most.
 */
#include "editor/objects/box_exchange.h"

#include <QLineEdit>

#include "editor/objects/number_text.h"
#include "platform/message_box.h"

namespace zv {

void ShowFloat(QLineEdit* box, float value) {
    box->setText(QString::fromStdString(FloatText(value)));
}

bool BoxReader::Read(QLineEdit* box, float& value) {
    if (!m_ok) return false;
    const std::optional<float> number = ParseFloatText(box->text().toStdString());
    if (!number) {
        Refuse(box, kNotANumberMessage);
        return false;
    }
    value = *number;
    return true;
}

bool BoxReader::ReadInRange(QLineEdit* box, float& value, float min, float max) {
    // A local takes the number first, so an out-of-range entry leaves the caller's value
    // untouched.
    float number = 0.0f;
    if (!Read(box, number)) return false;
    if (number < min || number > max) {
        Refuse(box, "Please enter a number between " + FloatText(min) + " and " + FloatText(max) + ".");
        return false;
    }
    value = number;
    return true;
}

void BoxReader::Refuse(QLineEdit* box, const std::string& message) {
    m_ok = false;
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    box->setFocus();
    box->selectAll();
}

}  // namespace zv
