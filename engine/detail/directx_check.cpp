// Pre-import checks of DirectX files; see mesh_file_check.h.
#include "engine/detail/mesh_file_check.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rm::detail {

namespace {

// The ceiling, 256 MiB, applies to all blocks of a compressed file together. Inflate tests it
// before each growth of the output, so a small file cannot make the program allocate without
// bound.
constexpr std::size_t kMaxInflated = std::size_t{256} << 20;

// A reading of a DirectX file that takes exactly the steps assimp's reader
// takes (the same tokens, the same number reads, including its habit of reading
// a binary number from whatever bytes follow when the expected list is not
// there), so that the counts and indices it checks are the ones assimp will use.
// Anything assimp would refuse is refused here too; what assimp would accept
// but then mishandle (sizes from damaged counts, indices one past the end,
// material lists without materials, skin weights on missing vertices, reads
// past the buffer, deep frame nesting) is refused with a reason.
class DirectXPreParser {
  public:
    // The parser keeps only a view, so the bytes behind data must stay alive and unchanged until
    // parsing is done. The data begins after the 16-byte header. floatSize is the width in bytes
    // of a binary float and has no effect on text.
    DirectXPreParser(std::string_view data, bool binary, std::size_t floatSize)
        : m_d(data), m_binary(binary), m_floatSize(floatSize) {}

    // Thrown from any depth of the nested readers and caught in PrepareDirectX, which turns it
    // into a false return with the reason. The readers therefore need no error results of their
    // own.
    struct Refused {
        std::string why;
    };

    // Throws Refused.
    void ParseFile(bool skipFirstLine) {
        // The text view starts right behind the header, in the middle of its line. Dropping the
        // rest of that line keeps it from being read as an object name; binary data has no such
        // line.
        if (!m_binary && skipFirstLine) SkipLine();
        for (;;) {
            const std::string name = Token();
            // An empty token means the end of the input at this level. Inside an object the same
            // empty token is an error, because the object's closing brace is still owed.
            if (name.empty()) break;
            if (name == "template")
                Template();
            else if (name == "Frame")
                Frame(1);
            else if (name == "Mesh")
                Mesh();
            else if (name == "AnimTicksPerSecond")
                Head(), ReadInt(), ClosingBrace();
            else if (name == "AnimationSet")
                AnimationSet();
            else if (name == "Material")
                Material();
            else if (name != "}")
                Unknown();
        }
    }
    // The name of the first mesh met, at the top level or inside a frame. It is empty if that mesh
    // has no name or if there was no mesh.
    const std::string& MeshName() const { return m_meshName; }
    const DirectXCounts& Counts() const { return m_counts; }

  private:
    // A top-level frame has depth 1, so 256 nested frames pass and the 257th is refused.
    static constexpr std::size_t kMaxFrameDepth = 256;

    [[noreturn]] static void Refuse(std::string why) { throw Refused{std::move(why)}; }
    // Gives 0 once the position reaches or passes the end, so the unsigned subtraction cannot wrap
    // to a huge number.
    std::size_t Left() const { return m_pos < m_d.size() ? m_d.size() - m_pos : 0; }

    // A count assimp sizes an array by: within the limit, and no larger than
    // the bytes left could hold.
    std::uint64_t Count(std::uint64_t n, const char* what, std::size_t minBytes) {
        // The limit is tested first, before n is multiplied. The extra minBytes allows one item of
        // slack: with 10 bytes left and 4 bytes an item, 3 items pass (12 is within 14) and 4 are
        // refused (16 is not).
        if (n > kMaxDirectXCount || n * minBytes > Left() + minBytes)
            Refuse(std::string("DirectX ") + what + " count " + std::to_string(n) + " out of range");
        return n;
    }

    // ---- text primitives ----
    static bool Space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    // A read past the end gives a NUL, which is no digit, sign, quote or separator, so the text
    // readers can look ahead without testing bounds each time.
    char At(std::size_t i) const { return i < m_d.size() ? m_d[i] : '\0'; }
    void SkipLine() {
        while (m_pos < m_d.size()) {
            // In a CR LF pair only the CR is consumed here. The LF that remains is white space to
            // SkipSpace.
            const char c = m_d[m_pos++];
            if (c == '\n' || c == '\r') return;
        }
    }
    void SkipSpace() {
        if (m_binary) return;
        for (;;) {
            while (m_pos < m_d.size() && Space(m_d[m_pos])) ++m_pos;
            if (m_pos >= m_d.size()) return;
            // A comment can be followed by more blanks and further comments, so the loop starts
            // over after each one and returns only at a character that belongs to a token.
            if ((At(m_pos) == '/' && At(m_pos + 1) == '/') || At(m_pos) == '#')
                SkipLine();
            else
                return;
        }
    }

    // ---- binary primitives ----
    std::uint32_t Word() {
        // Does no bounds check: the caller must have seen at least 2 bytes left. The low byte
        // comes first, so the bytes 06 00 read as 6.
        const auto* p = reinterpret_cast<const unsigned char*>(m_d.data() + m_pos);
        m_pos += 2;
        return p[0] | (p[1] << 8);
    }
    std::uint32_t DWord() {
        // The caller must have seen at least 4 bytes left. The top byte is widened to unsigned
        // before its shift, since shifting it by 24 as an int could reach the sign bit.
        const auto* p = reinterpret_cast<const unsigned char*>(m_d.data() + m_pos);
        m_pos += 4;
        return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
    }
    void Skip(std::uint64_t n) {
        // n is 64 bits wide so that a 32-bit list length times the item size arrives here without
        // wrapping, and it is compared with what is left before the position moves.
        if (n > Left()) Refuse("DirectX binary data truncated");
        m_pos += static_cast<std::size_t>(n);
    }

    // Returns the next token, or an empty string at the end of the input. Binary tokens are
    // translated to the spelling they have in text, so the object readers below serve both forms.
    // Numbers and lists that nobody asked for come back as placeholders such as "<int_list>",
    // which match no object name and are passed over by the skipping loops.
    std::string Token() {
        if (m_binary) {
            if (Left() < 2) return {};
            switch (Word()) {
                // assimp sizes a name or string by its length before looking
                // at what is left: one longer than the rest is refused here.
                case 1: {
                    if (Left() < 4) Refuse("DirectX binary data truncated");
                    const std::uint32_t n = DWord();
                    if (n > Left()) Refuse("DirectX binary name longer than the file");
                    std::string s(m_d.substr(m_pos, n));
                    m_pos += n;
                    return s;
                }
                case 2: {
                    if (Left() < 4) Refuse("DirectX binary data truncated");
                    const std::uint32_t n = DWord();
                    if (n > Left()) Refuse("DirectX binary string longer than the file");
                    std::string s(m_d.substr(m_pos, n));
                    // The position still stands at the string's first byte here, so this passes
                    // the string and the two-byte token that ends it: a string of 5 bytes moves
                    // the position by 7.
                    Skip(std::uint64_t{n} + 2);
                    return s;
                }
                case 3:
                    Skip(4);
                    return "<integer>";
                case 5:
                    Skip(16);
                    return "<guid>";
                case 6:
                    if (Left() < 4) Refuse("DirectX binary data truncated");
                    // DWord has already moved past the length when Skip compares the product with
                    // the bytes left, so the length field itself is not counted as list data.
                    Skip(std::uint64_t{DWord()} * 4);
                    return "<int_list>";
                case 7:
                    if (Left() < 4) Refuse("DirectX binary data truncated");
                    Skip(std::uint64_t{DWord()} * m_floatSize);
                    return "<flt_list>";
                case 0x0A:
                    return "{";
                case 0x0B:
                    return "}";
                case 0x13:
                    return ",";
                case 0x14:
                    return ";";
                case 0x1F:
                    return "template";
                default:
                    break;
            }
            // Other symbols and the type keywords are tokens too; anything else
            // reads as the end of the file.
            const unsigned token =
                static_cast<unsigned char>(m_d[m_pos - 2]) | static_cast<unsigned char>(m_d[m_pos - 1]) << 8;
            // The switch has consumed the token, so its value is rebuilt from the two bytes just
            // behind the position. The non-empty "<symbol>" keeps a valid but uninteresting token
            // from looking like the end.
            return (token >= 0x0C && token <= 0x12) || (token >= 0x28 && token <= 0x34) ? "<symbol>"
                                                                                        : std::string();
        }
        SkipSpace();
        std::string s;
        while (m_pos < m_d.size() && !Space(m_d[m_pos])) {
            const char c = m_d[m_pos];
            // Punctuation is a token by itself, but it also ends a word without being consumed.
            // "Frame{" thus gives "Frame" on this call and "{" on the next.
            if (c == ';' || c == '}' || c == '{' || c == ',') {
                if (s.empty()) s += m_d[m_pos++];
                break;
            }
            s += m_d[m_pos++];
        }
        return s;
    }

    void Separator() {
        if (m_binary) return;
        // Takes exactly one comma or semicolon, and it must be there. TestSeparator is the variant
        // for places where one may be missing.
        const std::string t = Token();
        if (t != "," && t != ";") Refuse("damaged DirectX file (separator expected)");
    }
    void Semicolon() {
        if (!m_binary && Token() != ";") Refuse("damaged DirectX file (semicolon expected)");
    }
    void TestSeparator() {
        if (m_binary) return;
        SkipSpace();
        if (m_pos < m_d.size() && (m_d[m_pos] == ';' || m_d[m_pos] == ',')) ++m_pos;
    }
    void ClosingBrace() {
        if (Token() != "}") Refuse("damaged DirectX file (closing brace expected)");
    }
    // "{ Name }", a reference to an object by its name, kept as a name.
    void Reference() {
        // The caller has already taken the opening brace, so this token is the name itself.
        if (Token().size() > kMaxDirectXName)
            Refuse("DirectX name longer than " + std::to_string(kMaxDirectXName));
        ClosingBrace();
    }
    // The name before an object's brace; assimp keeps names in records of
    // 1,024 bytes that a longer one overruns.
    std::string Head() {
        const std::string t = Token();
        // The object's keyword is already consumed. "Mesh {" gives an empty name after one token,
        // while "Mesh Body {" gives "Body" and needs the second token to be the brace.
        if (t == "{") return {};
        if (t.size() > kMaxDirectXName) Refuse("DirectX name longer than " + std::to_string(kMaxDirectXName));
        if (Token() != "{") Refuse("damaged DirectX file (opening brace expected)");
        return t;
    }

    std::uint32_t ReadInt() {
        if (m_binary) {
            // ReadInt and ReadFloat share m_count, and a list's header is read only when it is 0.
            // After the token 6 and the length 3, this call and the next two each take 4 bytes
            // with no header between them. Any other token is consumed and counts as the header of
            // one single number.
            if (m_count == 0 && Left() >= 2) m_count = (Word() == 6 && Left() >= 4) ? DWord() : 1;
            --m_count;
            if (Left() >= 4) return DWord();
            // With too few bytes for a number the position jumps to the end and the value is 0. A
            // later Token then finds nothing, and the enclosing object is refused as not ended.
            m_pos = m_d.size();
            return 0;
        }
        SkipSpace();
        const bool negative = At(m_pos) == '-';
        if (negative) ++m_pos;
        if (!std::isdigit(static_cast<unsigned char>(At(m_pos))))
            Refuse("damaged DirectX file (number expected)");
        // The sum wraps modulo 2 to the power 32, so 4294967297 reads as 1. A negative number
        // wraps too: -1 becomes 4294967295, which fails every test that an index is below a count.
        std::uint32_t n = 0;
        while (m_pos < m_d.size() && std::isdigit(static_cast<unsigned char>(m_d[m_pos])))
            n = n * 10 + static_cast<std::uint32_t>(m_d[m_pos++] - '0');
        Separator();
        return negative ? 0u - n : n;
    }

    void ReadFloat() {
        if (m_binary) {
            if (m_count == 0 && Left() >= 2) m_count = (Word() == 7 && Left() >= 4) ? DWord() : 1;
            --m_count;
            // The value is not kept, since no check depends on it. Only the position has to move
            // as far as a real read would, by 4 or 8 bytes.
            if (Left() >= m_floatSize)
                m_pos += m_floatSize;
            else
                m_pos = m_d.size();
            return;
        }
        SkipSpace();
        // substr throws when its start lies beyond the end, so the position is clamped and an
        // exhausted text gives an empty view, which Real then refuses.
        const std::string_view rest = m_d.substr(std::min(m_pos, m_d.size()));
        if (rest.starts_with("-1.#IND00") || rest.starts_with("1.#IND00")) {
            m_pos += 9;
        } else if (rest.starts_with("1.#QNAN0")) {
            m_pos += 8;
        } else {
            Real();
        }
        Separator();
    }
    // The characters a real number takes: sign, "nan" or "inf[inity]", or
    // digits, a decimal point (or comma) with digits, and an exponent.
    void Real() {
        auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(At(i))) != 0; };
        // Compares without regard to case, so word must be given in lower case. Beyond the end At
        // returns NUL, which makes the comparison fail.
        auto lowerIs = [&](std::size_t i, std::string_view word) {
            for (std::size_t k = 0; k < word.size(); ++k)
                if (std::tolower(static_cast<unsigned char>(At(i + k))) != word[k]) return false;
            return true;
        };
        if (At(m_pos) == '-' || At(m_pos) == '+') ++m_pos;
        if (lowerIs(m_pos, "nan")) {
            m_pos += 3;
            return;
        }
        if (lowerIs(m_pos, "inf")) {
            // "infinity" takes 8 characters and "inf" 3. The longer form is tried first, or its
            // tail would be left where a separator is expected.
            m_pos += lowerIs(m_pos + 3, "inity") ? 8 : 3;
            return;
        }
        const bool point = (At(m_pos) == '.' || At(m_pos) == ',') && digit(m_pos + 1);
        if (!digit(m_pos) && !point) Refuse("damaged DirectX file (number expected)");
        while (digit(m_pos)) ++m_pos;
        // A comma counts as a decimal point when a digit follows directly: "0,1;" is one number,
        // whereas "0, 1;" is two. A point without digits, as in "5.", is consumed below, but a
        // comma without digits stays for Separator.
        if ((At(m_pos) == '.' || At(m_pos) == ',') && digit(m_pos + 1)) {
            ++m_pos;
            while (digit(m_pos)) ++m_pos;
        } else if (At(m_pos) == '.') {
            ++m_pos;
        }
        if (At(m_pos) == 'e' || At(m_pos) == 'E') {
            ++m_pos;
            if (At(m_pos) == '-' || At(m_pos) == '+') ++m_pos;
            if (!digit(m_pos)) Refuse("damaged DirectX file (exponent expected)");
            while (digit(m_pos)) ++m_pos;
        }
    }
    void ReadFloats(int n) {
        for (int i = 0; i < n; ++i) ReadFloat();
    }
    // A vector or colour: its numbers, then an optional separator.
    void Floats(int n) {
        // Each number takes its own separator, and the optional one closes the group. In "1;2;3;,"
        // the three reads take "1;2;3;" and TestSeparator takes the comma.
        ReadFloats(n);
        TestSeparator();
    }
    void String() {
        if (m_binary) {
            if (Token().size() > kMaxDirectXName)
                Refuse("DirectX string longer than " + std::to_string(kMaxDirectXName));
            return;
        }
        SkipSpace();
        if (At(m_pos) != '"') Refuse("damaged DirectX file (string expected)");
        const std::size_t end = m_d.find('"', m_pos + 1);
        // The closing quote must be followed directly by a semicolon, and there are no escapes.
        // For "a.png"; starting at 0 the closing quote is at 6, the length is 5 and the position
        // ends at 8.
        if (end == std::string_view::npos || end + 1 >= m_d.size() || m_d[end + 1] != ';')
            Refuse("damaged DirectX file (string not ended)");
        if (end - m_pos - 1 > kMaxDirectXName)
            Refuse("DirectX string longer than " + std::to_string(kMaxDirectXName));
        m_pos = end + 2;
    }

    // ---- data objects ----
    void Template() {
        Head();
        Token();  // GUID
        for (;;) {
            // Ends at the first closing brace without counting nested ones, unlike Unknown.
            const std::string t = Token();
            if (t == "}") return;
            if (t.empty()) Refuse("DirectX template not ended");
        }
    }
    void Unknown() {
        for (;;) {
            const std::string t = Token();
            if (t.empty()) Refuse("DirectX data object not ended");
            if (t == "{") break;
        }
        // Nested braces are counted in a loop instead of by recursion, so however deep an unknown
        // object nests it uses no extra stack. The 64-bit counter cannot wrap on a file that fits
        // in memory.
        for (std::uint64_t depth = 1; depth > 0;) {
            const std::string t = Token();
            if (t.empty()) Refuse("DirectX data object not ended");
            if (t == "{")
                ++depth;
            else if (t == "}")
                --depth;
        }
    }
    void Frame(std::size_t depth) {
        // Frame calls itself for each child frame, so this limit bounds the use of the call stack
        // and must be tested before anything else is read.
        if (depth > kMaxFrameDepth) Refuse("DirectX frames nested too deeply");
        Head();
        for (;;) {
            const std::string t = Token();
            if (t.empty()) Refuse("DirectX frame not ended");
            if (t == "}") return;
            if (t == "Frame")
                Frame(depth + 1);
            else if (t == "FrameTransformMatrix")
                Head(), ReadFloats(16), Semicolon(), ClosingBrace();
            else if (t == "Mesh")
                Mesh();
            else
                Unknown();
        }
    }

    // What one mesh has declared so far. The vertices and faces are complete before any child
    // block is read, so each child can check its own counts and indices against them.
    struct MeshInfo {
        std::uint64_t vertices = 0;
        std::vector<std::uint32_t> faceSizes;
        std::uint64_t normals = 0;
        std::vector<std::uint32_t> normalFaceSizes;
        int textureSets = 0, colorSets = 0, materialLists = 0;
    };

    void Mesh() {
        const std::string name = Head();
        // A flag is used, not a test for an empty name: if the first mesh is unnamed, the name of
        // a later one must not take its place.
        if (!m_sawMesh) {
            m_sawMesh = true;
            m_meshName = name;
        }
        MeshInfo mesh;
        // In binary each number takes 4 bytes; in text only a single byte is certain. The bound is
        // therefore loose for text, but it still ties the count to the size of the file.
        mesh.vertices = Count(ReadInt(), "vertex", m_binary ? 4 : 1);
        for (std::uint64_t i = 0; i < mesh.vertices; ++i) Floats(3);
        const std::uint64_t faces = Count(ReadInt(), "face", m_binary ? 4 : 1);
        // The count has passed its check by now, so the reservation stays in proportion to the
        // file.
        mesh.faceSizes.reserve(static_cast<std::size_t>(faces));
        for (std::uint64_t f = 0; f < faces; ++f) {
            const std::uint64_t n = Count(ReadInt(), "face index", m_binary ? 4 : 1);
            // Indices start at 0: with 8 vertices 7 is the last that passes and 8 is refused.
            for (std::uint64_t k = 0; k < n; ++k)
                if (ReadInt() >= mesh.vertices) Refuse("DirectX face refers to a missing vertex");
            mesh.faceSizes.push_back(static_cast<std::uint32_t>(n));
            m_counts.indices += n;
            TestSeparator();
        }
        // The totals add up over all meshes of the file, while the MeshInfo starts afresh for each
        // one.
        m_counts.vertices += mesh.vertices;
        m_counts.faces += faces;
        for (;;) {
            const std::string t = Token();
            if (t.empty()) Refuse("DirectX mesh not ended");
            if (t == "}") break;
            if (t == "MeshNormals")
                Normals(mesh);
            else if (t == "MeshTextureCoords")
                TextureCoords(mesh);
            else if (t == "MeshVertexColors")
                VertexColors(mesh);
            else if (t == "MeshMaterialList")
                MaterialList(mesh);
            else if (t == "XSkinMeshHeader")
                Head(), ReadInt(), ReadInt(), ReadInt(), ClosingBrace();
            else if (t == "SkinWeights")
                SkinWeights(mesh);
            else
                Unknown();
        }
        // The normals' faces are read corner by corner along the positions' faces.
        if (mesh.normals > 0) {
            // This waits until every child block has been read. A normal face may have more
            // corners than its face but not fewer: 4 position corners with 3 normal indices are
            // refused, with 5 they pass.
            for (std::size_t f = 0; f < mesh.faceSizes.size(); ++f)
                if (f >= mesh.normalFaceSizes.size() || mesh.normalFaceSizes[f] < mesh.faceSizes[f])
                    Refuse("DirectX normal faces do not match the faces");
        }
    }
    void Normals(MeshInfo& mesh) {
        Head();
        mesh.normals = Count(ReadInt(), "normal", m_binary ? 4 : 1);
        for (std::uint64_t i = 0; i < mesh.normals; ++i) Floats(3);
        // This count needs no call of Count, since it must equal the number of faces, which was
        // checked already.
        const std::uint64_t faces = ReadInt();
        if (faces != mesh.faceSizes.size()) Refuse("DirectX normal face count does not match the face count");
        // A second MeshNormals block replaces the first, both its count and its face sizes, so the
        // comparison at the end of Mesh sees the last block only.
        mesh.normalFaceSizes.clear();
        for (std::uint64_t f = 0; f < faces; ++f) {
            const std::uint64_t n = Count(ReadInt(), "normal index", m_binary ? 4 : 1);
            for (std::uint64_t k = 0; k < n; ++k)
                if (ReadInt() >= mesh.normals) Refuse("DirectX face refers to a missing normal");
            mesh.normalFaceSizes.push_back(static_cast<std::uint32_t>(n));
            TestSeparator();
        }
        ClosingBrace();
    }
    void TextureCoords(MeshInfo& mesh) {
        Head();
        // Counted before the test, so eight sets pass and the ninth is refused.
        if (++mesh.textureSets > 8) Refuse("too many DirectX texture coordinate sets");
        if (ReadInt() != mesh.vertices)
            Refuse("DirectX texture coordinate count does not match the vertex count");
        for (std::uint64_t i = 0; i < mesh.vertices; ++i) Floats(2);
        ClosingBrace();
    }
    void VertexColors(MeshInfo& mesh) {
        Head();
        if (++mesh.colorSets > 8) Refuse("too many DirectX colour sets");
        if (ReadInt() != mesh.vertices) Refuse("DirectX vertex colour count does not match the vertex count");
        for (std::uint64_t i = 0; i < mesh.vertices; ++i) {
            if (ReadInt() >= mesh.vertices) Refuse("DirectX vertex colour refers to a missing vertex");
            Floats(4);
            if (!m_binary) {
                // Floats has taken one optional separator already, and this takes a second. In
                // "0;1;0;0;1;;," the index and the four numbers take "0;1;0;0;1;", Floats the next
                // semicolon and this step the comma.
                SkipSpace();
                if (At(m_pos) == ';' || At(m_pos) == ',') ++m_pos;
            }
        }
        ClosingBrace();
    }
    void MaterialList(MeshInfo& mesh) {
        Head();
        ReadInt();  // the declared material count is not used
        // Either one material for each face or a single one for all. With 6 faces the counts 6 and
        // 1 pass. With no faces only 0 gets through, because 1 is stopped by the comparison with
        // the number of faces below.
        const std::uint64_t count = ReadInt();
        if (count != mesh.faceSizes.size() && count != 1)
            Refuse("DirectX face material count does not match the face count");
        if (count == 0 && !mesh.faceSizes.empty()) Refuse("DirectX material list without face materials");
        // assimp appends every list's indices, and then reads one face per index.
        if (count > mesh.faceSizes.size() || mesh.materialLists++ > 0)
            Refuse("DirectX face materials do not match the faces");
        std::uint64_t highest = 0;
        for (std::uint64_t i = 0; i < count; ++i) highest = std::max<std::uint64_t>(highest, ReadInt());
        // The last index has taken its own separator. A second semicolon right behind it is taken
        // here, and one that follows white space is passed over by the loop below.
        if (!m_binary && At(m_pos) == ';') ++m_pos;
        // Inline materials and references by name count alike. The number is known only at the
        // closing brace, so the highest index is kept and compared at the end: index 2 needs at
        // least three materials.
        std::uint64_t materials = 0;
        for (;;) {
            const std::string t = Token();
            if (t.empty()) Refuse("DirectX material list not ended");
            if (t == "}") break;
            if (t == "{") {
                Reference();
                ++materials;
            } else if (t == "Material") {
                Material();
                ++materials;
            } else if (t != ";") {
                Unknown();
            }
        }
        if (count > 0 && highest >= materials) Refuse("DirectX face material index out of range");
    }
    void Material() {
        Head();
        // A material starts with 11 numbers in groups of 4, 1, 3 and 3. The single number gets no
        // optional second separator, whereas the groups do.
        Floats(4);
        ReadFloat();
        Floats(3);
        Floats(3);
        for (;;) {
            const std::string t = Token();
            if (t.empty()) Refuse("DirectX material not ended");
            if (t == "}") return;
            if (t == "TextureFilename" || t == "TextureFileName" || t == "NormalmapFilename" ||
                t == "NormalmapFileName")
                Head(), String(), ClosingBrace();
            else
                Unknown();
        }
    }
    void SkinWeights(const MeshInfo& mesh) {
        Head();
        String();
        const std::uint64_t n = Count(ReadInt(), "skin weight", m_binary ? 4 : 1);
        // All indices come first and then equally many weights, so two loops are needed and not
        // one that reads pairs.
        for (std::uint64_t i = 0; i < n; ++i)
            if (ReadInt() >= mesh.vertices) Refuse("DirectX skin weight refers to a missing vertex");
        for (std::uint64_t i = 0; i < n; ++i) ReadFloat();
        // ReadFloats and not Floats: the second semicolon after the matrix is required in text,
        // and the optional step in Floats would take it before Semicolon could.
        ReadFloats(16);
        Semicolon();
        ClosingBrace();
    }
    void AnimationSet() {
        Head();
        for (;;) {
            const std::string t = Token();
            if (t.empty()) Refuse("DirectX animation set not ended");
            if (t == "}") return;
            if (t == "Animation")
                Animation();
            else
                Unknown();
        }
    }
    void Animation() {
        Head();
        for (;;) {
            const std::string t = Token();
            if (t.empty()) Refuse("DirectX animation not ended");
            if (t == "}") return;
            if (t == "AnimationKey")
                AnimationKey();
            else if (t == "{")
                Reference();
            else
                Unknown();
        }
    }
    void AnimationKey() {
        Head();
        const std::uint32_t type = ReadInt();
        const std::uint64_t keys = Count(ReadInt(), "animation key", m_binary ? 4 : 1);
        for (std::uint64_t i = 0; i < keys; ++i) {
            ReadInt();  // time
            // Each key repeats how many values it holds, and that must suit the key's type: 4 for
            // type 0, 3 for types 1 and 2, 16 for types 3 and 4. Any other pair is refused before
            // its values are read.
            const std::uint32_t values = ReadInt();
            if (type == 0 && values == 4) {
                ReadFloats(4);
                Semicolon();
            } else if ((type == 1 || type == 2) && values == 3) {
                Floats(3);
            } else if ((type == 3 || type == 4) && values == 16) {
                ReadFloats(16);
                Semicolon();
            } else {
                Refuse("damaged DirectX animation key");
            }
            // In text the separator between keys is required after the last key too. For
            // "0;3;1;2;3;;," the reads take the time, the count and three numbers, Floats takes
            // the extra semicolon and this the comma.
            Separator();
        }
        ClosingBrace();
    }

    std::string_view m_d;
    std::size_t m_pos = 0;
    bool m_binary;
    std::size_t m_floatSize;
    std::uint32_t m_count = 0;  // numbers left in the current binary list, as assimp counts them
    bool m_sawMesh = false;
    std::string m_meshName;
    DirectXCounts m_counts;
};

// MSZIP: after the header and the inflated size, blocks of [uncompressed size,
// compressed size, "CK", raw deflate data]. Each block inflates with the
// block before it (and only that one) as its dictionary, and holds at most
// kMaxMsZipBlock bytes uncompressed; a block that says it holds more is
// damaged, not read in part.
constexpr std::size_t kMaxMsZipBlock = 32786;

// Appends the inflated body to *out, which the caller passes empty. On failure *why is set and
// *out may hold the blocks done so far, so it must not be used.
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
    // Skips the 16-byte header and the 4-byte size behind it. That size is not read; the output
    // grows by what each block declares.
    std::size_t i = 20;
    z_stream z{};
    // Negative window bits select raw deflate data, without the zlib header and checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return damaged();
    // Releases zlib's state on each of the returns below. It is declared after inflateInit2 has
    // succeeded, so there is always a state to release.
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    std::size_t previous = 0;  // start of the last block in *out
    while (i + 4 <= d.size()) {
        const unsigned plain = u16(i), packed = u16(i + 2);
        i += 4;
        // The order matters: packed includes the two bytes of "CK", and it is compared with what
        // is left before those bytes are looked at. At least 2 also keeps packed - 2 below from
        // wrapping.
        if (packed < 2 || packed > d.size() - i || d.substr(i, 2) != "CK") return damaged();
        if (plain > kMaxMsZipBlock) {
            *why = "damaged compressed DirectX data (a block of " + std::to_string(plain) + " bytes)";
            return false;
        }
        if (out->size() + plain > kMaxInflated) {
            *why = "compressed DirectX data too large";
            return false;
        }
        // Every block is a complete deflate stream, so the state is reset first. The dictionary
        // has to be set after the reset, which would otherwise discard it.
        if (inflateReset(&z) != Z_OK) return damaged();
        // The size less previous is the length of the last block, capped at deflate's window of
        // 32768 bytes: after a block of 32786 its last 32768 bytes serve. For the first block the
        // result is 0 and no dictionary is set.
        const std::size_t window = std::min<std::size_t>(out->size() - previous, 32768);
        if (window > 0 &&
            inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(out->data() + out->size() - window),
                                 static_cast<uInt>(window)) != Z_OK)
            return damaged();
        const std::size_t at = out->size();
        out->resize(at + plain + 1);  // one spare byte shows a block longer than it says
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.data() + i + 2));
        z.avail_in = packed - 2;
        // The pointer is taken after the resize, which may have moved the buffer.
        z.next_out = reinterpret_cast<Bytef*>(out->data() + at);
        z.avail_out = plain + 1;
        const int rc = inflate(&z, Z_FINISH);
        // Exactly the spare byte must remain. For a block of 100 bytes avail_out starts at 101:
        // 100 bytes of output leave 1, a block with 99 leaves 2 and one with 101 leaves 0, and the
        // last two are refused.
        if (rc != Z_STREAM_END || z.avail_out != 1) return damaged();
        out->resize(at + plain);
        previous = at;
        i += packed;
    }
    return true;
}

}  // namespace

// Checks the layout of the 16-byte header: four digits of version at 4, the format at 8 and the
// float size at 12. The first four bytes are not tested here. h need not end with a NUL, as n is
// tested before any byte is read.
bool DirectXHeaderWellFormed(const char* h, std::size_t n, std::string* why) {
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

// On success file holds the uncompressed form, which is what was checked, and *meshName is set. On
// failure *why has the reason and *meshName is untouched, but file may already have been replaced
// by its inflated form.
bool PrepareDirectX(std::string& file, std::string* meshName, std::string* why, DirectXCounts* counts) {
    if (!DirectXHeaderWellFormed(file.data(), file.size(), why)) return false;
    const std::string format = file.substr(8, 4);
    const bool compressed = format == "tzip" || format == "bzip";
    if (compressed) {
        // The same file uncompressed: the header says "txt " or "bin ", and a
        // text body starts on the line after it, where both readers start.
        std::string inflated;
        if (!Inflate(file, &inflated, why)) return false;
        // The version and the float size are carried over and only the format changes, so the
        // fields keep their places and the reads of file below suit both cases.
        std::string plain = file.substr(0, 8) + (format == "tzip" ? "txt " : "bin ") + file.substr(12, 4);
        // ParseFile drops everything up to the first line end. Without this one it would drop the
        // first line of the inflated text.
        if (format == "tzip") plain += '\n';
        plain += inflated;
        file = std::move(plain);
    }
    const std::size_t floatSize = file.compare(12, 4, "0064") == 0 ? 8 : 4;
    // The view points into file, so file must not change while the parser is in use. It is made
    // after the replacement above for the same reason.
    DirectXPreParser preParser(std::string_view(file).substr(16), file.compare(8, 4, "bin ") == 0, floatSize);
    try {
        preParser.ParseFile(true);
    } catch (const DirectXPreParser::Refused& refused) {
        *why = refused.why;
        return false;
    }
    *meshName = preParser.MeshName();
    // counts may be null when the caller has no use for the totals.
    if (counts) *counts = preParser.Counts();
    return true;
}

}  // namespace rm::detail
