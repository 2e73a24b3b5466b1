// Pre-import checks of PLY, COLLADA and binary glTF files; see mesh_file_check.h.
#include "engine/detail/mesh_file_check.h"

#include <cctype>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

namespace rm::detail {

// Walks the header line by line, splitting each at blanks and tabs, and returns at the first line
// it can't accept. What one line permits depends on the flags that earlier lines left behind, so
// the order of the tests in the loop matters. The bytes after end_header are not looked at.
PlyHeaderCheck CheckPlyHeader(const std::string& head) {
    static const std::set<std::string> kTypes = {"char",  "uchar",  "short",   "ushort", "int",   "uint",
                                                 "float", "double", "int8",    "uint8",  "int16", "uint16",
                                                 "int32", "uint32", "float32", "float64"};
    // The elements assimp's reader knows by name. Of any other it reads no
    // instances, whatever its count, so data of such an element that comes
    // before a known one would be read as the known one's.
    static const std::set<std::string> kKnownElements = {"vertex", "face",     "tristrips",
                                                         "edge",   "material", "TextureFile"};
    std::size_t pos = 0;
    bool element = false;      // an element was declared
    bool properties = false;   // property lines may follow (nothing else came in between)
    bool unknownData = false;  // an element unknown to the reader holds instances
    bool faces = false;
    std::set<std::string> declared;  // vertex, face, tristrips
    for (int line = 0;; ++line) {
        const std::size_t end = head.find('\n', pos);
        if (end == std::string::npos) return PlyHeaderCheck::Damaged;  // no end_header in the head
        std::string text = head.substr(pos, end - pos);
        pos = end + 1;
        // Accepts CRLF line ends. Left in place, the '\r' would become part of the last word and
        // fail the printable test below.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::vector<std::string> words;
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] == ' ' || text[i] == '\t') {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
            words.push_back(text.substr(i, j - i));
            i = j;
        }
        // Runs before comments are skipped, so a comment holding a byte outside 0x21 to 0x7E, such
        // as a UTF-8 letter, is refused too.
        for (const std::string& w : words)
            for (unsigned char c : w)
                if (c < 0x21 || c > 0x7E) return PlyHeaderCheck::Damaged;
        if (line == 0) {
            if (words != std::vector<std::string>{"ply"}) return PlyHeaderCheck::Damaged;
            continue;
        }
        // The format line has to come directly after "ply"; even a comment between the two is
        // refused.
        if (line == 1) {
            if (words.size() != 3 || words[0] != "format" || words[2] != "1.0" ||
                (words[1] != "ascii" && words[1] != "binary_little_endian" &&
                 words[1] != "binary_big_endian"))
                return PlyHeaderCheck::Damaged;
            continue;
        }
        if (words.empty()) return PlyHeaderCheck::Damaged;
        if (words[0] == "comment") continue;  // the reader skips these anywhere
        if (words == std::vector<std::string>{"end_header"}) {
            if (!element) return PlyHeaderCheck::Damaged;
            return faces ? PlyHeaderCheck::Good : PlyHeaderCheck::NoFaces;
        }
        if (words[0] == "element") {
            // At most nine digits, leading zeros included, keeps the count below 1,000,000,000,
            // which fits a signed 32-bit integer.
            if (words.size() != 3 || words[2].find_first_not_of("0123456789") != std::string::npos ||
                words[2].size() > 9)
                return PlyHeaderCheck::Damaged;
            // The reader sizes its vertices and faces by the first element of
            // each kind and writes a second one's past them (seen corrupting the heap).
            if ((words[1] == "vertex" || words[1] == "face" || words[1] == "tristrips") &&
                !declared.insert(words[1]).second)
                return PlyHeaderCheck::Damaged;
            const bool known = kKnownElements.count(words[1]) != 0;
            // Tells zero from non-zero without converting: "000" holds no data, "010" does.
            const bool holdsData = words[2].find_first_not_of('0') != std::string::npos;
            // "element foo 5" followed by "element face 10" is refused here, while "element foo 0"
            // before it would pass. An unknown element after the last known one passes whatever
            // its count.
            if (known && unknownData) return PlyHeaderCheck::Damaged;
            if (!known && holdsData) unknownData = true;
            // A face element with count 0 leaves this flag unset, so such a header ends as
            // NoFaces.
            if ((words[1] == "face" || words[1] == "tristrips") && holdsData) faces = true;
            element = properties = true;
        } else if (words[0] == "property") {
            // A property after another line (obj_info, a free text) would be
            // dropped by the reader, and the data read against the rest.
            if (!properties) return PlyHeaderCheck::Damaged;
            // Two shapes are accepted: "property list uchar int name" with five words and
            // "property float x" with three. A shorter list line falls into the three-word case
            // and fails there, because "list" is not in kTypes.
            const bool list = words.size() == 5 && words[1] == "list";
            if (list ? !(kTypes.count(words[2]) && kTypes.count(words[3]))
                     : (words.size() != 3 || !kTypes.count(words[1])))
                return PlyHeaderCheck::Damaged;
        } else {
            // obj_info, or a line of text some exporters write: the reader
            // passes over it, and it ends the property list of an element.
            properties = false;
        }
    }
}

namespace {

// Digits, '-' and '.' may follow but not start a name. The cast matters because std::isalpha and
// std::isdigit are undefined for negative char values.
bool NameChar(char c, bool first) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u) || c == '_' || c == ':') return true;
    return !first && (std::isdigit(u) || c == '-' || c == '.');
}

// A number as COLLADA writes them in arrays: [+-]digits[.digits][e[+-]digits].
bool NumberWord(std::string_view w, bool integer) {
    std::size_t i = 0;
    if (i < w.size() && (w[i] == '-' || w[i] == '+')) ++i;
    const std::size_t digitsAt = i;
    while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i]))) ++i;
    bool digits = i > digitsAt;
    // Integers end here: "-12" passes, while "1.5" stops at the '.' with characters left over and
    // fails.
    if (integer) return digits && i == w.size();
    if (i < w.size() && w[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i]))) ++i;
        // Digits on one side of the point are enough, so "5." and ".5" pass, but "." alone does
        // not.
        digits = digits || i > fraction;
    }
    if (!digits) return false;
    if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
        ++i;
        if (i < w.size() && (w[i] == '-' || w[i] == '+')) ++i;
        const std::size_t exponent = i;
        while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i]))) ++i;
        if (i == exponent) return false;
    }
    // Trailing characters make the word fail, as in "1.5x".
    return i == w.size();
}

}  // namespace

// Scans the document once, with i at the next unread character and a stack of the elements still
// open. Text is checked and counted against the innermost open element, and the closing tag
// compares that total with the declared count. The first fault ends the scan and is written to
// *why, which must not be null.
bool ColladaWellFormed(std::string_view d, std::string* why) {
    constexpr std::size_t kMaxDepth = 256;
    static const std::set<std::string_view> kFloatText = {"float_array", "matrix", "translate", "rotate",
                                                          "scale"};
    static const std::set<std::string_view> kIntText = {"int_array", "p", "vcount", "v", "h"};
    // bool_array is counted but is missing from the two number sets above, so its words may be
    // "true" or "false".
    static const std::set<std::string_view> kCountedArrays = {"float_array", "int_array", "bool_array"};
    static const std::set<std::string_view> kNumericAttributes = {"count", "stride", "offset", "set"};
    auto refuse = [&](const std::string& text) {
        *why = "damaged COLLADA file (" + text + ")";
        return false;
    };
    // An element whose closing tag is still awaited; name is a view into the document, not a copy.
    struct Open {
        std::string_view name;
        std::uint64_t declared = 0;  // an array's count attribute
        std::uint64_t words = 0;
    };
    std::vector<Open> stack;
    bool root = false;
    std::size_t i = 0;
    while (i < d.size()) {
        if (d[i] != '<') {
            // Without a further '<', find gives npos and the minimum turns that into the end of
            // the document.
            const std::size_t end = std::min(d.find('<', i), d.size());
            const std::string_view text = d.substr(i, end - i);
            for (unsigned char c : text)
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return refuse("control character");
            if (!stack.empty()) {
                // The total lives in the stack entry, so it carries on when a comment or child
                // element interrupts the text: "1 2", a comment, then "3" makes three words.
                Open& top = stack.back();
                const bool floats = kFloatText.count(top.name) != 0, ints = kIntText.count(top.name) != 0;
                for (std::size_t w = 0; w < text.size();) {
                    if (std::isspace(static_cast<unsigned char>(text[w]))) {
                        ++w;
                        continue;
                    }
                    std::size_t e = w;
                    while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e]))) ++e;
                    if ((floats || ints) && !NumberWord(text.substr(w, e - w), ints))
                        return refuse("not a number in <" + std::string(top.name) + ">");
                    ++top.words;
                    w = e;
                }
            }
            i = end;
            continue;
        }
        const std::string_view rest = d.substr(i);
        // Moves i just past the next occurrence of close, or returns false with i unchanged.
        auto skipTo = [&](std::string_view close) {
            const std::size_t end = d.find(close, i);
            if (end == std::string_view::npos) return false;
            i = end + close.size();
            return true;
        };
        if (rest.starts_with("<?")) {
            if (!skipTo("?>")) return refuse("declaration not ended");
        } else if (rest.starts_with("<!--")) {
            if (!skipTo("-->")) return refuse("comment not ended");
        } else if (rest.starts_with("<![CDATA[")) {
            if (!skipTo("]]>")) return refuse("CDATA not ended");
        } else if (rest.starts_with("<!")) {
            // Has to be tested after the comment and CDATA forms, which also begin with "<!" and
            // may contain a '>' before their real end.
            if (!skipTo(">")) return refuse("declaration not ended");
        } else if (rest.starts_with("</")) {
            std::size_t j = i + 2;
            const std::size_t start = j;
            while (j < d.size() && NameChar(d[j], j == start)) ++j;
            const std::string_view name = d.substr(start, j - start);
            while (j < d.size() && std::isspace(static_cast<unsigned char>(d[j]))) ++j;
            // Comparing with the top of the stack alone enforces proper nesting: in <a><b></a> the
            // open element is b, so </a> is refused.
            if (j >= d.size() || d[j] != '>' || stack.empty() || stack.back().name != name)
                return refuse("unmatched closing tag");
            // Copied, because a reference to the top entry would dangle after pop_back.
            const Open done = stack.back();
            stack.pop_back();
            // An array with count="3" holding "1 2" arrives here with 2 words against 3 declared
            // and is refused.
            if (kCountedArrays.count(done.name) && done.words != done.declared)
                return refuse("<" + std::string(done.name) + "> holds other than its count of values");
            i = j + 1;
        } else {
            std::size_t j = i + 1;
            const std::size_t start = j;
            while (j < d.size() && NameChar(d[j], j == start)) ++j;
            if (j == start) return refuse("bad element name");
            Open open{d.substr(start, j - start)};
            bool hasCount = false, selfClosing = false;
            // Reads one attribute per turn. Both ways out of the loop leave j on the closing '>',
            // which the step to i = j + 1 at the end relies on.
            for (;;) {
                while (j < d.size() && std::isspace(static_cast<unsigned char>(d[j]))) ++j;
                if (j >= d.size()) return refuse("tag not ended");
                if (d[j] == '>') break;
                if (d[j] == '/' && j + 1 < d.size() && d[j + 1] == '>') {
                    selfClosing = true;
                    ++j;
                    break;
                }
                const std::size_t nameAt = j;
                while (j < d.size() && NameChar(d[j], j == nameAt)) ++j;
                if (j == nameAt) return refuse("bad attribute name");
                const std::string_view attribute = d.substr(nameAt, j - nameAt);
                while (j < d.size() && std::isspace(static_cast<unsigned char>(d[j]))) ++j;
                if (j >= d.size() || d[j] != '=') return refuse("attribute without value");
                ++j;
                while (j < d.size() && std::isspace(static_cast<unsigned char>(d[j]))) ++j;
                if (j >= d.size() || (d[j] != '"' && d[j] != '\''))
                    return refuse("attribute value not quoted");
                // The value runs to the next quote of the kind that opened it, so the other kind
                // may appear inside.
                const std::size_t valueEnd = d.find(d[j], j + 1);
                if (valueEnd == std::string_view::npos) return refuse("attribute value not ended");
                const std::string_view value = d.substr(j + 1, valueEnd - j - 1);
                if (value.find('<') != std::string_view::npos) return refuse("'<' in an attribute value");
                if (kNumericAttributes.count(attribute)) {
                    // The order of these tests matters. NumberWord rejects an empty value before
                    // value[0] is read, and the limit of nine characters comes before std::stoull,
                    // which therefore can't throw. "+5" is accepted; 16777216 is the largest value
                    // that passes.
                    if (!NumberWord(value, true) || value[0] == '-' || value.size() > 9 ||
                        std::stoull(std::string(value)) > kMaxDirectXCount)
                        return refuse(std::string(attribute) + " out of range");
                    if (attribute == "count") {
                        open.declared = std::stoull(std::string(value));
                        hasCount = true;
                    }
                }
                j = valueEnd + 1;
            }
            if (kCountedArrays.count(open.name) && !hasCount) return refuse("array without a count");
            // An empty stack means this tag stands at the top level. root stays true after the
            // first element closes, so a second one there is refused.
            if (stack.empty()) {
                if (root) return refuse("more than one root element");
                root = true;
            }
            if (selfClosing) {
                // A self-closing array has no text, so the only count that fits it is 0.
                if (kCountedArrays.count(open.name) && open.declared != 0)
                    return refuse("<" + std::string(open.name) + "> holds other than its count of values");
            } else {
                // Lets 256 elements be open at once and refuses the 257th. Self-closing elements
                // are not pushed and so take no level.
                if (stack.size() >= kMaxDepth) return refuse("elements nested too deeply");
                stack.push_back(open);
            }
            i = j + 1;
        }
    }
    // Also refuses an empty document, which reaches this point without a root.
    if (!root || !stack.empty()) return refuse("document not ended");
    return true;
}

bool GlbHeaderWellFormed(std::string_view head, std::uint64_t fileSize) {
    // Reads a little-endian value, highest byte first: 10 00 00 00 in hex gives 16. The caller
    // must make sure that four bytes exist at that offset. The 64-bit result keeps the later sums
    // from wrapping.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k)
            v = v << 8 | static_cast<unsigned char>(head[at + static_cast<std::size_t>(k)]);
        return std::uint64_t{v};
    };
    // Twenty bytes cover the fixed fields read below, the last of them at offset 16.
    if (head.size() < 20 || head.substr(0, 4) != "glTF") return false;
    const std::uint64_t version = u32(4), length = u32(8), chunk = u32(12);
    // The lower bound keeps length - 20 from wrapping below zero.
    if (length > fileSize || length < 20) return false;
    if (version == 1) return u32(16) == 0 && chunk <= length - 20;  // content length, JSON format
    if (version != 2 || head.substr(16, 4) != "JSON" || chunk > length - 20) return false;
    // An optional binary chunk follows the JSON one.
    const std::uint64_t next = 20 + ((chunk + 3) & ~std::uint64_t{3});
    // A JSON chunk of 10 bytes is padded to 12, so next is 32 and a second chunk header needs a
    // length of at least 40. With less there is no second chunk to check.
    if (next + 8 > length) return true;
    if (next + 8 > head.size()) return true;  // beyond the head read: assimp checks it against the length
    // The two tests above guarantee that the subtraction can't wrap and that the four bytes lie
    // within head.
    return u32(static_cast<std::size_t>(next)) <= length - next - 8;
}

}  // namespace rm::detail
