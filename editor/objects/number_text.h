// Numbers in the property dialogs' edit boxes. A float is shown in the shortest
// plain decimal form that reads back as the same float ("0.5", "-15", "0.019"),
// in scientific form only when it is very large or very small. Typed text is
// read in the C locale whatever the desktop's language ("0.5" everywhere), with
// blanks around the number allowed; anything else (an empty box, words, a
// decimal comma, infinity, NaN, or a value beyond the range of a float) is not
// a number.
#pragma once

#include <optional>
#include <string>

namespace zv {

std::string FloatText(float value);
std::optional<float> ParseFloatText(const std::string& text);

}  // namespace zv
