#include "editor/objects/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace zv {

std::string FloatText(float value) {
    if (value == 0.0f) return "0";  // also for -0, which reads oddly in a box
    char text[64];
    const float magnitude = std::fabs(value);
    // Plain decimals where they stay short enough to read; the shortest form
    // that gives the float back either way.
    const bool plain = magnitude >= 1e-5f && magnitude < 1e9f;
    const std::to_chars_result result =
        plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
              : std::to_chars(text, text + sizeof text, value);
    if (result.ec != std::errc()) return "0";
    return std::string(text, result.ptr);
}

std::optional<float> ParseFloatText(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (begin != end && blank(*begin)) ++begin;
    while (end != begin && blank(end[-1])) --end;
    // from_chars takes a leading minus only.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && (*begin == '-' || *begin == '+')) return std::nullopt;
    }
    if (begin == end) return std::nullopt;
    double parsed = 0.0;
    const std::from_chars_result result = std::from_chars(begin, end, parsed, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) return std::nullopt;
    // Beyond the largest float (past the half-way point to the next power of
    // two, which would round up to infinity) there is no float to give.
    const double limit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    if (std::fabs(parsed) >= limit) return std::nullopt;
    return static_cast<float>(parsed);
}

}  // namespace zv
