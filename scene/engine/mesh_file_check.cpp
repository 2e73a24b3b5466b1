// Pre-import checks of mesh files; see mesh_file_check.h. The DirectX walk
// follows the file's token stream (text or binary) only as far as it needs:
// data objects and their template names, integers, and template definitions,
// which are skipped.
#include "scene/engine/mesh_file_check.h"

#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

namespace rm::detail {

namespace {

constexpr std::size_t kMaxInflated = std::size_t{256} << 20;

// Data objects whose first integers size arrays in assimp's reader.
bool SizesArrays(std::string_view templateName) {
    static const std::set<std::string_view> kCounted = {
        "Mesh",          "MeshNormals", "MeshTextureCoords",        "MeshVertexColors", "MeshMaterialList",
        "MeshFaceWraps", "SkinWeights", "VertexDuplicationIndices", "XSkinMeshHeader",  "AnimationKey"};
    return kCounted.count(templateName) != 0;
}

// Receives the tokens that WalkText or WalkBinary finds and keeps just enough state to check them:
// the open objects, the words waiting for a brace, and the mesh name. Both readers feed the same
// calls, so a rule added here holds for text and binary files alike.
class DirectXWalker {
public:
    explicit DirectXWalker(std::string* why) : m_why(why) {}

    // Each returns false to stop: with *why set when the file is refused.
    bool Name(std::string_view word) {
        if (m_templateDepth > 0 || m_inTemplateHeader) {
            m_inTemplateHeader = true;
            return true;
        }
        // m_nameDone latches once a Mesh gets its name or its opening brace. Later meshes then
        // leave the name alone, and an unnamed first one leaves it empty.
        if (m_wantName) {  // "Mesh <name> {"
            m_meshName = word;
            m_wantName = false;
            m_nameDone = true;
        } else if (!m_nameDone && word == "Mesh" && m_pending.empty()) {
            m_wantName = true;
        }
        // The first waiting word is the template name and a second one the object's own name:
        // "Mesh cube {" leaves Mesh and cube here, and Open files the object under Mesh.
        m_pending.emplace_back(word);
        return true;
    }
    bool Open() {
        if (m_inTemplateHeader || m_templateDepth > 0) {
            m_inTemplateHeader = false;
            ++m_templateDepth;
            return true;
        }
        if (m_wantName) {  // "Mesh {": unnamed
            m_wantName = false;
            m_nameDone = true;
        }
        // A reference in braces, such as { Steel }, opens an object too, with an empty name when
        // no word is waiting. It therefore counts as a child, which lets a material list refer to
        // materials defined elsewhere.
        if (!m_objects.empty()) ++m_objects.back().children;
        m_objects.push_back({m_pending.empty() ? std::string() : m_pending.front()});
        m_pending.clear();
        return true;
    }
    bool Close() {
        if (m_templateDepth > 0) {
            --m_templateDepth;
            return true;
        }
        m_pending.clear();
        if (m_objects.empty()) return true;
        // Copied because pop_back destroys the element. A list that declares 3 materials and holds
        // 2 nested objects is refused; one that holds 4 passes.
        const Object done = m_objects.back();
        m_objects.pop_back();
        // assimp's reader indexes its material list with the face indices unchecked.
        if (done.name == "MeshMaterialList" && done.children < done.materials) {
            *m_why = "DirectX material list has fewer materials than it declares";
            return false;
        }
        return true;
    }
    void Template() {
        if (m_templateDepth == 0) m_inTemplateHeader = true;
    }
    void Separator() {
        if (m_templateDepth == 0 && !m_inTemplateHeader) m_pending.clear();
        m_wantName = false;
    }
    bool Integer(std::uint64_t value) {
        m_wantName = false;
        if (m_templateDepth > 0 || m_objects.empty() || !SizesArrays(m_objects.back().name)) return true;
        Object& object = m_objects.back();
        if (value > kMaxDirectXCount) {
            *m_why = "DirectX count " + std::to_string(value) + " in " + object.name + " out of range";
            return false;
        }
        // MeshMaterialList: material count, face count, then one material index per face.
        if (object.name == "MeshMaterialList") {
            // For "2; 3; 0, 1, 0" the 2 sets materials, the 3 is passed over as the face count,
            // and the numbers after it must be below 2. With 0 materials declared, the first index
            // is refused.
            if (object.integers == 0) object.materials = value;
            else if (object.integers >= 2 && value >= object.materials) {
                *m_why = "DirectX face material index " + std::to_string(value) + " out of range";
                return false;
            }
        }
        ++object.integers;
        return true;
    }
    const std::string& MeshName() const { return m_meshName; }

private:
    struct Object {
        std::string name;  // its template's
        std::uint64_t integers = 0, children = 0, materials = 0;
    };

    std::string* m_why;
    std::vector<Object> m_objects;  // the open data objects, innermost last
    std::vector<std::string> m_pending;  // words since the last separator
    int m_templateDepth = 0;
    bool m_inTemplateHeader = false;
    bool m_wantName = false, m_nameDone = false;
    std::string m_meshName;
};

bool WalkText(std::string_view d, DirectXWalker& walker) {
    static constexpr std::string_view kSeparators = "{};,()[]<>";
    std::size_t i = 0;
    while (i < d.size()) {
        const char c = d[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '#' || (c == '/' && i + 1 < d.size() && d[i + 1] == '/')) {
            while (i < d.size() && d[i] != '\n') ++i;
        } else if (c == '"') {
            // A string is skipped whole, so braces or digits in a file name are not taken for
            // tokens. One without a closing quote uses up the rest of the text.
            const std::size_t end = d.find('"', i + 1);
            i = end == std::string_view::npos ? d.size() : end + 1;
        } else if (c == '<') {  // a GUID
            const std::size_t end = d.find('>', i + 1);
            i = end == std::string_view::npos ? d.size() : end + 1;
        } else if (kSeparators.find(c) != std::string_view::npos) {
            ++i;
            if (c == '{') {
                if (!walker.Open()) return false;
            } else if (c == '}') {
                if (!walker.Close()) return false;
            } else {
                walker.Separator();
            }
        } else {
            // The character here is no space, separator or quote, so the word has at least one
            // character: word[0] below is valid and the outer loop moves on.
            const std::size_t start = i;
            while (i < d.size() && !std::isspace(static_cast<unsigned char>(d[i])) &&
                   kSeparators.find(d[i]) == std::string_view::npos && d[i] != '"')
                ++i;
            const std::string_view word = d.substr(start, i - start);
            // npos means that nothing but digits follows an optional sign, and the size test below
            // rules out a lone sign. So 12 and +12 are integers, while 1.5 and a bare - go to the
            // float branch.
            const std::size_t digits = word.find_first_not_of("0123456789", word[0] == '-' || word[0] == '+' ? 1 : 0);
            if (digits == std::string_view::npos && word.size() > (word[0] == '-' || word[0] == '+' ? 1u : 0u)) {
                std::uint64_t value = 0;
                // Clamping at 2^40 after each digit keeps value * 10 + 9 far below 64 bits, so a
                // number of any length ends as a large value instead of wrapping to a small one.
                for (char ch : word.substr(word[0] == '-' || word[0] == '+' ? 1 : 0))
                    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(ch - '0'), UINT64_C(1) << 40);
                if (word[0] != '-' && !walker.Integer(value)) return false;
            } else if (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' || word[0] == '.' ||
                       word[0] == '+') {
                walker.Separator();  // a float
            } else if (word == "template") {
                walker.Template();
            } else if (!walker.Name(word)) {
                return false;
            }
        }
    }
    return true;
}

// Each token is a 16-bit little-endian code, some with a payload behind it. The payloads are
// measured against the bytes left before they are read, and *why is filled in here for a truncated
// file; refusals from the walker bring their own text.
bool WalkBinary(std::string_view d, std::size_t floatSize, DirectXWalker& walker, std::string* why) {
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(d[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(d[at + 1])) << 8;
    };
    auto u32 = [&](std::size_t at) { return std::uint64_t{u16(at)} | std::uint64_t{u16(at + 2)} << 16; };
    auto truncated = [&]() {
        *why = "DirectX binary data truncated";
        return false;
    };
    std::size_t i = 0;
    while (i + 2 <= d.size()) {
        const unsigned token = u16(i);
        i += 2;
        switch (token) {
            case 1:    // name
            case 2: {  // string, then the token that ends it
                if (i + 4 > d.size()) return truncated();
                const std::uint64_t count = u32(i);
                i += 4;
                if (count > d.size() - i) return truncated();
                const std::string_view text = d.substr(i, count);
                i += count;
                if (token == 2) {
                    if (i + 2 > d.size()) return truncated();
                    i += 2;
                } else if (!walker.Name(text)) {
                    return false;
                }
                break;
            }
            case 3:  // integer
                if (i + 4 > d.size()) return truncated();
                if (!walker.Integer(u32(i))) return false;
                i += 4;
                break;
            case 5:  // GUID
                if (i + 16 > d.size()) return truncated();
                i += 16;
                break;
            case 6: {  // integer list
                if (i + 4 > d.size()) return truncated();
                const std::uint64_t count = u32(i);
                i += 4;
                if (count > (d.size() - i) / 4) return truncated();
                for (std::uint64_t k = 0; k < count; ++k, i += 4)
                    if (!walker.Integer(u32(i))) return false;
                break;
            }
            case 7: {  // float list
                if (i + 4 > d.size()) return truncated();
                const std::uint64_t count = u32(i);
                i += 4;
                // With 20 bytes left, 5 floats of 4 bytes fit but only 2 of 8. A wrong floatSize
                // would put the tokens after the list out of step.
                if (count > (d.size() - i) / floatSize) return truncated();
                i += count * floatSize;
                walker.Separator();
                break;
            }
            case 0x0A: if (!walker.Open()) return false; break;
            case 0x0B: if (!walker.Close()) return false; break;
            case 0x1F: walker.Template(); break;
            case 0x13: case 0x14: walker.Separator(); break;  // ',' and ';'
            default: break;
        }
    }
    return true;
}

// MSZIP: after the header and the inflated size, blocks of [uncompressed size,
// compressed size, "CK", raw deflate data]; each block inflates against the
// previous 32 KiB of output.
bool Inflate(std::string_view d, std::string* out, std::string* why) {
    auto damaged = [&]() {
        *why = "damaged compressed DirectX data";
        return false;
    };
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(d[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(d[at + 1])) << 8;
    };
    if (d.size() < 20) return damaged();
    // Steps over the 16-byte file header and the 4-byte inflated size, which is why the caller
    // passes the whole file and not the body.
    std::size_t i = 20;
    z_stream z{};
    // Negative window bits select raw deflate, as the blocks carry no zlib header or checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return damaged();
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    while (i + 4 <= d.size()) {
        const unsigned plain = u16(i), packed = u16(i + 2);
        i += 4;
        // packed counts the two bytes of "CK", so below 2 the later packed - 2 would wrap. The
        // size tests come first so that substr has two bytes to compare.
        if (packed < 2 || packed > d.size() - i || d.substr(i, 2) != "CK") return damaged();
        if (out->size() + plain > kMaxInflated) {
            *why = "compressed DirectX data too large";
            return false;
        }
        // The reset keeps the allocation but forgets the history, so the dictionary has to be set
        // after it, for each block that follows another.
        if (inflateReset(&z) != Z_OK) return damaged();
        if (!out->empty()) {
            // After 40000 bytes of output the dictionary is the last 32768, from offset 7232. zlib
            // copies it, so the resize below may move the string.
            const std::size_t window = std::min<std::size_t>(out->size(), 32768);
            if (inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(out->data() + out->size() - window),
                                     static_cast<uInt>(window)) != Z_OK)
                return damaged();
        }
        const std::size_t at = out->size();
        out->resize(at + plain + 1);  // one spare byte shows a block longer than it says
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.data() + i + 2));
        z.avail_in = packed - 2;
        z.next_out = reinterpret_cast<Bytef*>(out->data() + at);
        z.avail_out = plain + 1;
        // For plain = 100, avail_out starts at 101: an exact block leaves 1, a shorter one more, a
        // longer one 0, and anything but 1 is refused.
        const int rc = inflate(&z, Z_FINISH);
        if (rc != Z_STREAM_END || z.avail_out != 1) return damaged();
        out->resize(at + plain);
        i += packed;
    }
    return true;
}

}  // namespace

// Checks the 16 fixed bytes, as in "xof 0303txt 0032": four version digits at 4, the format at 8,
// the float width at 12. Bytes 0 to 3 are not looked at here, and h needs no terminator.
bool DirectXHeaderSound(const char* h, std::size_t n, std::string* why) {
    if (n < 16) {
        *why = "DirectX header truncated";
        return false;
    }
    for (int i = 4; i < 8; ++i)
        if (h[i] < '0' || h[i] > '9') {
            *why = "DirectX header has no version";
            return false;
        }
    const std::string format(h + 8, 4), floats(h + 12, 4);
    if (format != "txt " && format != "bin " && format != "tzip" && format != "bzip") {
        *why = "unknown DirectX file format \"" + format + "\"";
        return false;
    }
    if (floats != "0032" && floats != "0064") {
        *why = "unknown DirectX float size \"" + floats + "\"";
        return false;
    }
    return true;
}

bool DirectXContentSound(const std::string& file, std::string* meshName, std::string* why) {
    // This also guarantees 16 bytes, which the fixed offsets below rely on; for a file of exactly
    // 16 the body is empty.
    if (!DirectXHeaderSound(file.data(), file.size(), why)) return false;
    const std::string_view format = std::string_view(file).substr(8, 4);
    const std::size_t floatSize = file.compare(12, 4, "0064") == 0 ? 8 : 4;
    std::string inflated;
    std::string_view body = std::string_view(file).substr(16);
    if (format == "tzip" || format == "bzip") {
        if (!Inflate(file, &inflated, why)) return false;
        body = inflated;
    }
    DirectXWalker walker(why);
    const bool binary = format == "bin " || format == "bzip";
    // The walkers report a refusal by returning false with a text in *why. Starting from empty
    // lets the test below tell that from a stop without a reason, which passes.
    why->clear();
    const bool ok = binary ? WalkBinary(body, floatSize, walker, why) : WalkText(body, walker);
    if (!ok && !why->empty()) return false;
    *meshName = walker.MeshName();
    return true;
}

// Accepts when head holds a complete header: it reads line by line and says yes only at
// end_header, after at least one element line. Each line needs its newline within head, so a
// header cut off before that is refused.
bool PlyHeaderSound(const std::string& head) {
    static const std::set<std::string> kTypes = {"char",  "uchar",  "short", "ushort", "int",   "uint",
                                                 "float", "double", "int8",  "uint8",  "int16", "uint16",
                                                 "int32", "uint32", "float32", "float64"};
    std::size_t pos = 0;
    bool element = false;
    for (int line = 0;; ++line) {
        const std::size_t end = head.find('\n', pos);
        if (end == std::string::npos) return false;  // no end_header in the head
        std::string text = head.substr(pos, end - pos);
        pos = end + 1;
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
        // Runs before the comment test, so control characters and bytes above 0x7E are refused in
        // comments too. Tabs and spaces were used up as word breaks.
        for (const std::string& w : words)
            for (unsigned char c : w)
                if (c < 0x21 || c > 0x7E) return false;
        if (line == 0) {
            if (words != std::vector<std::string>{"ply"}) return false;
            continue;
        }
        if (line == 1) {
            if (words.size() != 3 || words[0] != "format" || words[2] != "1.0" ||
                (words[1] != "ascii" && words[1] != "binary_little_endian" && words[1] != "binary_big_endian"))
                return false;
            continue;
        }
        if (words.empty()) return false;
        if (words[0] == "comment" || words[0] == "obj_info") continue;
        if (words == std::vector<std::string>{"end_header"}) return element;
        if (words[0] == "element") {
            // Nine digits hold the count to 999999999, which fits a signed 32-bit integer.
            if (words.size() != 3 || words[2].find_first_not_of("0123456789") != std::string::npos ||
                words[2].size() > 9)
                return false;
            element = true;
        } else if (words[0] == "property" && element) {
            // "property list uchar int vertex_indices" has five words, with the count type at 2
            // and the item type at 3; "property float x" has three, with its type at 1.
            const bool list = words.size() == 5 && words[1] == "list";
            if (list ? !(kTypes.count(words[2]) && kTypes.count(words[3]))
                     : (words.size() != 3 || !kTypes.count(words[1])))
                return false;
        } else {
            return false;
        }
    }
}

}  // namespace rm::detail
