// Pre-import checks of the numbers in ASCII PLY and STL files; see
// mesh_file_check.h. assimp's number reader throws on a malformed number from
// deep inside its parsers and leaks what it had built so far (about 1 KB a
// load): such files are refused here instead.
#include <cctype>
#include <string_view>

#include "engine/detail/mesh_file_check.h"

namespace rm::detail {

namespace {

bool Space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool Digit(char c) {
    return c >= '0' && c <= '9';
}

bool LowerIs(std::string_view s, std::string_view word) {
    if (s.size() != word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
    return true;
}

// A number as the reader takes it: sign, then "nan", "inf" or "infinity", or
// digits with an optional fraction (or a fraction alone) and exponent.
bool IsNumber(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    const std::string_view rest = t.substr(i);
    if (LowerIs(rest, "nan") || LowerIs(rest, "inf") || LowerIs(rest, "infinity")) return true;
    const bool leadingDigit = i < t.size() && Digit(t[i]);
    if (!leadingDigit && !(i + 1 < t.size() && t[i] == '.' && Digit(t[i + 1]))) return false;
    while (i < t.size() && Digit(t[i])) ++i;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && Digit(t[i])) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        if (i == t.size() || !Digit(t[i])) return false;
        while (i < t.size() && Digit(t[i])) ++i;
    }
    return i == t.size();
}

// Calls fn on every whitespace-separated token from `at`; stops when fn says so.
template <typename Fn>
void Tokens(std::string_view s, std::size_t at, Fn fn) {
    while (at < s.size()) {
        while (at < s.size() && Space(s[at])) ++at;
        std::size_t end = at;
        while (end < s.size() && !Space(s[end])) ++end;
        if (end > at && !fn(s.substr(at, end - at))) return;
        at = end;
    }
}

std::string Shown(std::string_view token) {
    std::string out;
    for (char c : token.substr(0, 40)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

}  // namespace

bool PlyNumbersWellFormed(std::string_view file, std::string* why) {
    const std::size_t end = file.find("end_header");
    if (end == std::string_view::npos) return true;  // the header check refuses it
    const std::string_view header = file.substr(0, end);
    if (header.find("format ascii") == std::string_view::npos) return true;
    const std::size_t body = file.find('\n', end);
    if (body == std::string_view::npos) return true;
    bool ok = true;
    Tokens(file, body + 1, [&](std::string_view t) {
        if (IsNumber(t)) return true;
        *why = "damaged PLY data (\"" + Shown(t) + "\" is not a number)";
        ok = false;
        return false;
    });
    return ok;
}

bool StlNumbersWellFormed(std::string_view file, std::string* why) {
    std::size_t start = 0;
    while (start < file.size() && Space(file[start])) ++start;
    if (file.substr(start, 5) != "solid") return true;
    // A binary file may begin with "solid" too: its size then matches its count.
    if (file.size() >= 84) {
        const auto* p = reinterpret_cast<const unsigned char*>(file.data() + 80);
        const std::uint64_t count = p[0] | p[1] << 8 | p[2] << 16 | std::uint64_t{p[3]} << 24;
        if (84 + 50 * count == file.size()) return true;
    }
    bool ok = true;
    int numbersDue = 0;
    Tokens(file, start, [&](std::string_view t) {
        if (numbersDue > 0) {
            --numbersDue;
            if (IsNumber(t)) return true;
            *why = "damaged STL data (\"" + Shown(t) + "\" is not a number)";
            ok = false;
            return false;
        }
        if (t == "normal" || t == "vertex") numbersDue = 3;
        return true;
    });
    return ok;
}

}  // namespace rm::detail
