// zvtool info, run as the built program; its JSON is read back by a small
// strict parser here, so a stray comma or an unescaped byte fails the test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "tests/cli/zvtool_scene_support.h"

namespace zv::cli_test {
namespace {

// Runs zvtool info on hand-built scene files and checks the stored values in its JSON, the null
// items of older forms, the reports on cut files and the effect of --load. The tests write scene
// bytes into a temporary folder, run the tool there and turn its output into a Json tree through
// ParseOrFail, which drives the recursive JsonParser. A Json starts as null, and the parser sets
// its kind and fills the field that belongs to it. A lookup of a missing key gives a marked
// placeholder, so tests can chain lookups and still tell a missing item from a null one.
struct Json {
    enum class Kind { Null, Number, String, Array, Object } kind = Kind::Null;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;
    bool absent = false;  // what operator[] gives for a key that is not there

    // Works on a const Json because a missing key gives one shared placeholder instead of being
    // added, as the operator of std::map would do. The placeholder reads as number 0 and empty
    // text, so use Has or IsNull where a missing key must be told from a stored zero.
    const Json& operator[](const std::string& key) const {
        static const Json missing = [] {
            Json j;
            j.absent = true;
            return j;
        }();
        auto it = members.find(key);
        return it == members.end() ? missing : it->second;
    }
    bool Has(const std::string& key) const { return members.count(key) != 0; }
    // The placeholder has kind Null as well, so without the second condition a key the tool left
    // out would pass for a null item.
    bool IsNull() const { return kind == Kind::Null && !absent; }
};

// Recursive descent over the text: m_i is the next unread byte, and each method moves it past what
// it accepted. After a false return m_i and the output stand half way, so a failed parser cannot
// be used again.
class JsonParser {
  public:
    explicit JsonParser(const std::string& s) : m_s(s) {}
    // False unless the whole text is one JSON value.
    bool Parse(Json& out) {
        if (!Value(out)) return false;
        Space();
        // Anything left after the value, such as a second object or a surplus bracket, keeps m_i
        // short of the end and fails the parse.
        return m_i == m_s.size();
    }

  private:
    void Space() {
        while (m_i < m_s.size() && std::strchr(" \t\r\n", m_s[m_i])) ++m_i;
    }
    // Skips blanks first, and they stay skipped when the character does not match; that is
    // harmless, as blanks mean nothing between tokens.
    bool Eat(char c) {
        Space();
        if (m_i < m_s.size() && m_s[m_i] == c) return ++m_i, true;
        return false;
    }
    bool String(std::string& out) {
        if (!Eat('"')) return false;
        while (m_i < m_s.size()) {
            // Unsigned, so that byte 0xE9 compares as 233 and not as a negative number where char
            // is signed.
            unsigned char c = static_cast<unsigned char>(m_s[m_i++]);
            if (c == '"') return true;
            if (c < 0x20 || c >= 0x80) return false;  // the tool writes ASCII only
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_i >= m_s.size()) return false;
            const char e = m_s[m_i++];
            if (e == 'u') {
                if (m_i + 4 > m_s.size()) return false;
                const unsigned long code = std::stoul(m_s.substr(m_i, 4), nullptr, 16);
                m_i += 4;
                if (code > 0xFF) return false;
                out += static_cast<char>(code);  // back to the stored byte
            } else {
                // The two strings run in parallel: the place of the letter in the first is the
                // place of its byte in the second, as t at index 7 gives a tab.
                const char* from = "\"\\/bfnrt";
                const char* to = "\"\\/\b\f\n\r\t";
                const char* p = std::strchr(from, e);
                if (!p) return false;
                out += to[p - from];
            }
        }
        // The text ended before the closing quote.
        return false;
    }
    // Chooses the form by the first character after the blanks and calls itself for nested values.
    // The Json passed in has to be new: null leaves its kind untouched, and items and members are
    // added to what is there.
    bool Value(Json& v) {
        Space();
        if (m_i >= m_s.size()) return false;
        const char c = m_s[m_i];
        if (c == '{') {
            v.kind = Json::Kind::Object;
            ++m_i;
            // The loop below insists on a key, so the empty object is taken here. For the same
            // reason a comma before the closing brace fails.
            if (Eat('}')) return true;
            do {
                std::string key;
                Space();
                // A key given twice is refused; otherwise the second value would be parsed into
                // the first one's entry.
                if (!String(key) || !Eat(':') || v.members.count(key)) return false;
                if (!Value(v.members[key])) return false;
            } while (Eat(','));
            return Eat('}');
        }
        if (c == '[') {
            v.kind = Json::Kind::Array;
            ++m_i;
            if (Eat(']')) return true;
            do {
                // The element is added first and parsed in place. The nested call grows only the
                // element's own containers, so the reference from back() stays valid.
                v.items.emplace_back();
                if (!Value(v.items.back())) return false;
            } while (Eat(','));
            return Eat(']');
        }
        if (c == '"') {
            v.kind = Json::Kind::String;
            return String(v.text);
        }
        // compare looks at no more than the bytes that remain, so a text ending in "nu" just does
        // not match. The kind is Null already.
        if (m_s.compare(m_i, 4, "null") == 0) {
            m_i += 4;
            return true;
        }
        v.kind = Json::Kind::Number;
        // strtod needs a terminated string, which c_str gives, and stops by itself at the comma or
        // bracket after the number.
        const char* start = m_s.c_str() + m_i;
        char* end = nullptr;
        v.number = std::strtod(start, &end);
        // strtod accepts a leading plus sign or point, as in +1 or .5, but JSON does not.
        if (end == start || std::strchr("+.", *start)) return false;
        m_i += static_cast<std::size_t>(end - start);
        return true;
    }

    // A reference, not a copy: the text has to outlive the parser.
    const std::string& m_s;
    std::size_t m_i = 0;
};

// Uses EXPECT because ASSERT needs a function that returns void. The caller therefore goes on with
// a partly filled tree when the text is bad.
Json ParseOrFail(const std::string& text) {
    Json j;
    EXPECT_TRUE(JsonParser(text).Parse(j)) << text;
    return j;
}

// The numbers are narrowed to float and compared exactly, so the tool has to print enough digits
// to get the same float back. A failed ASSERT leaves only this helper, not the test that called
// it.
void ExpectVector(const Json& v, float x, float y, float z) {
    ASSERT_EQ(v.kind, Json::Kind::Array);
    ASSERT_EQ(v.items.size(), 3u);
    EXPECT_EQ(static_cast<float>(v.items[0].number), x);
    EXPECT_EQ(static_cast<float>(v.items[1].number), y);
    EXPECT_EQ(static_cast<float>(v.items[2].number), z);
}

// A version 4 scene with values that are easy to get wrong: a colour above
// 2^31, floats that need nine digits, a NaN, names with quotes, a control
// character and bytes above 0x7F.
std::string HandmadeScene() {
    SceneHeader h;
    h.background = 0xFF336699;
    h.shadowPoint = {1.5f, -20.0f, 0.1f};
    h.rotationSpeed = -0.05f;
    h.sceneRotation = 0;
    h.cameraDir = {0.0f, 0.6f, 0.8f};
    // A hex escape takes in every hex digit that follows; \xE9 ends here because neither t nor the
    // point is one.
    h.backgroundImage = "ciel \"bleu\"\t\xE9t\xE9.bmp";
    SceneRecord a = Sample("cube.x", "checker.bmp", 0.123456789f, {1.0f, 2.0f, 3.0f});
    a.color = 0xFFFF8000;
    a.specularR = 0.25f;
    a.emissiveB = 0.75f;
    a.motion = 4;
    // JSON has no spelling for NaN or for the infinity below, so both are expected back as null.
    a.velocity = std::numeric_limits<float>::quiet_NaN();
    SceneRecord b = Sample("sphere.x", "", 1.0f);
    b.shadow = 0;
    b.wrapScaleV = std::numeric_limits<float>::infinity();
    return SceneBytes(h, {a, b});
}

TEST(ZvtoolInfo, JsonHoldsEveryStoredValue) {
    TempDir dir;
    Spill(dir.File("s.zvw"), HandmadeScene());
    const ToolRun run = Zvtool(dir, "info s.zvw --json");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Json j = ParseOrFail(run.out);
    EXPECT_EQ(j["m_nFileVersion"].number, 4);
    // Printed as a signed 32-bit number this colour would be -13408615, so the check also holds
    // the tool to unsigned output.
    EXPECT_EQ(j["backgroundColor"].number, 0xFF336699u);
    ExpectVector(j["m_vShadowPoint"], 1.5f, -20.0f, 0.1f);
    EXPECT_EQ(j["m_bSceneRotation"].number, 0);
    EXPECT_EQ(static_cast<float>(j["m_fRotationSpeed"].number), -0.05f);
    ExpectVector(j["cameraDir"], 0.0f, 0.6f, 0.8f);
    EXPECT_EQ(j["m_strBackgroundImage"].text, "ciel \"bleu\"\t\xE9t\xE9.bmp");
    EXPECT_EQ(j["m_nObjectCount"].number, 2);
    const Json& objects = j["objects"];
    ASSERT_EQ(objects.items.size(), 2u);
    const Json& a = objects.items[0];
    ExpectVector(a["m_vPosition"], 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(a["m_szMeshFile"].text, "cube.x");
    EXPECT_EQ(a["m_szTextureFile"].text, "checker.bmp");
    EXPECT_EQ(a["m_color"].number, 0xFFFF8000u);
    EXPECT_EQ(static_cast<float>(a["m_fScale"].number), 0.123456789f);  // round-trips
    EXPECT_EQ(a["m_fSpecularR"].number, 0.25);
    EXPECT_EQ(a["m_fEmissiveB"].number, 0.75);
    EXPECT_EQ(a["m_nMotion"].number, 4);
    EXPECT_TRUE(a.Has("m_fVelocity") && a["m_fVelocity"].IsNull());  // NaN
    const Json& b = objects.items[1];
    EXPECT_EQ(b["m_szTextureFile"].text, "");
    EXPECT_EQ(b["m_bShadow"].number, 0);
    EXPECT_TRUE(b["m_fWrapScaleV"].IsNull());  // infinity
    // For these keys only their presence is checked, not their values.
    for (const char* key : {"orientDir", "orientUp", "m_fPower", "m_fSpecularG", "m_fSpecularB",
                            "m_fEmissiveR", "m_fEmissiveG", "m_vWrapOrigin", "m_vWrapUp", "m_vWrapDir",
                            "m_fWrapOriginU", "m_fWrapOriginV", "m_fWrapScaleU", "m_bTransparent"})
        EXPECT_TRUE(b.Has(key)) << key;

    // The text form says the same in lines a person reads.
    const ToolRun text = Zvtool(dir, "info s.zvw");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("version 4"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("0xFF336699"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\"sphere.x\""), std::string::npos) << text.out;
}

// Items a form does not store are null, the rest are there.
TEST(ZvtoolInfo, OlderFormsGiveNullForWhatTheyLack) {
    // The keys in nullHeader are looked up in the top object, those in nullRecord in the single
    // object record.
    struct Case {
        const char* name;
        std::string bytes;
        std::int32_t version;
        std::vector<std::string> nullHeader, nullRecord;
    };
    // A version 2 file: header items 1 to 4, the image, the count, records
    // without motion and velocity.
    std::string v2;
    // Appends the value low byte first: 2 becomes 02 00 00 00.
    auto le32 = [](std::string& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
    };
    auto record = [&](std::string& b, int words) {
        for (int i = 0; i < 3; ++i) le32(b, 0);
        // The name follows its length byte. The literal is split because in "\x06cube.x" the c
        // would be read as a third hex digit. The zero byte after it is an empty texture name.
        b += std::string(
                 "\x06"
                 "cube.x") +
             '\0';
        for (int i = 0; i < words; ++i) le32(b, 0x3F800000u);
    };
    le32(v2, 2);
    le32(v2, 0xFFFFFFFF);
    // The shadow point and the shadow normal, three words each.
    for (int i = 0; i < 6; ++i) le32(v2, 0);
    v2 += '\0';
    le32(v2, 1);
    record(v2, 30);  // items 4 to 17
    std::string legacy;
    // No version word comes first here, and the tool is expected to report -1 for it.
    le32(legacy, 0xFF000000);  // opaque black: the legacy form
    legacy += '\0';
    le32(legacy, 1);
    record(legacy, 29);  // items 4 to 16
    const Case cases[] = {
        {"version 2",
         v2,
         2,
         {"m_bSceneRotation", "m_fRotationSpeed", "cameraDir", "cameraUp"},
         {"m_nMotion", "m_fVelocity"}},
        {"legacy",
         legacy,
         -1,
         {"m_vShadowPoint", "m_vShadowNormal", "m_bSceneRotation", "m_fRotationSpeed", "cameraDir",
          "cameraUp"},
         {"m_bShadow", "m_nMotion", "m_fVelocity"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Spill(dir.File("s.zvw"), c.bytes);
        const ToolRun run = Zvtool(dir, "info s.zvw --json");
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const Json j = ParseOrFail(run.out);
        EXPECT_EQ(j["m_nFileVersion"].number, c.version) << c.name;
        for (const auto& key : c.nullHeader)
            EXPECT_TRUE(j.Has(key) && j[key].IsNull()) << c.name << " " << key;
        ASSERT_EQ(j["objects"].items.size(), 1u) << c.name;
        const Json& o = j["objects"].items[0];
        EXPECT_EQ(o["m_szMeshFile"].text, "cube.x") << c.name;
        // Every word after the names holds the bits of 1.0f.
        EXPECT_EQ(o["m_fScale"].number, 1) << c.name;
        // The same word that reads as 1 in a float item is 1065353216 in an integer item, so this
        // shows that the item is read as an integer.
        EXPECT_EQ(o["m_bTransparent"].number, 0x3F800000) << c.name;
        for (const auto& key : c.nullRecord)
            EXPECT_TRUE(o.Has(key) && o[key].IsNull()) << c.name << " " << key;
    }
}

TEST(ZvtoolInfo, CutFilesPrintWhatWasReadAndWhereTheyEnded) {
    const std::string whole = HandmadeScene();
    // Holds no record, whatever its name: just a default header and the object count.
    const std::string oneRecord = SceneBytes(SceneHeader{}, {});
    struct Case {
        const char* name;
        std::size_t length;
        bool printsHeader;
        std::size_t objects;
    };
    // The bare header and count plus the 19 bytes of the background name in HandmadeScene. The sum
    // is right only while the default header has an empty image name and both names use a length
    // field of the same size.
    const std::size_t headerSize = oneRecord.size() + std::string("ciel \"bleu\"\t\xE9t\xE9.bmp").size();
    const Case cases[] = {
        {"empty", 0, false, 0},
        {"in the header", 30, false, 0},
        {"in the second record", whole.size() - 7, true, 1},
        {"before the first record", headerSize, true, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Spill(dir.File("s.zvw"), whole.substr(0, c.length));
        const ToolRun run = Zvtool(dir, "info s.zvw --json");
        EXPECT_EQ(run.status, 1) << c.name;
        // The position reported has to be the length of the cut file, which is where reading ran
        // out.
        EXPECT_NE(run.err.find("at byte " + std::to_string(c.length)), std::string::npos)
            << c.name << ": " << run.err;
        // The first line break is also the last byte, so the message is exactly one line. An empty
        // message would pass here but not the check above.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name << ": " << run.err;
        if (!c.printsHeader) {
            EXPECT_EQ(run.out, "") << c.name;
            continue;
        }
        const Json j = ParseOrFail(run.out);
        EXPECT_EQ(j["m_nObjectCount"].number, 2) << c.name;  // as the file announced it
        EXPECT_EQ(j["objects"].items.size(), c.objects) << c.name;
    }
    TempDir dir;
    const ToolRun run = Zvtool(dir, "info nothere.zvw --json");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("nothere.zvw"), std::string::npos) << run.err;
}

TEST(ZvtoolInfo, LoadDropsObjectsWhoseMeshDoesNotLoad) {
    TempDir dir;
    // The mesh lies beside the scene while the tool runs one folder higher, so the cube loads only
    // if names are resolved from the scene's folder.
    CopySamples(dir.File("scenes"), {"cube.x", "checker.bmp"});
    SceneHeader h;
    h.cameraDir = {0.6f, 0.0f, 0.8f};
    SceneRecord cube = Sample("cube.x", "checker.bmp", 2.5f, {4.0f, 5.0f, 6.0f});
    cube.motion = 2;
    Spill(dir.File("scenes/s.zvw"), SceneBytes(h, {Sample("gone.x", "", 1.0f), cube}, 3));
    const ToolRun run = Zvtool(dir, "info scenes/s.zvw --load --json");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Unable to Load Mesh"), std::string::npos) << run.err;
    const Json j = ParseOrFail(run.out);
    EXPECT_EQ(j["m_nFileVersion"].number, 3);
    // The file announces two objects, but with --load the count is of those that loaded, and the
    // cube, second in the file, comes first.
    EXPECT_EQ(j["m_nObjectCount"].number, 1);
    ExpectVector(j["cameraDir"], 0.6f, 0.0f, 0.8f);
    ASSERT_EQ(j["objects"].items.size(), 1u);
    const Json& o = j["objects"].items[0];
    EXPECT_EQ(o["m_szMeshFile"].text, "cube.x");
    ExpectVector(o["m_vPosition"], 4.0f, 5.0f, 6.0f);
    EXPECT_EQ(static_cast<float>(o["m_fScale"].number), 2.5f);
    EXPECT_EQ(o["m_nMotion"].number, 2);
}

}  // namespace
}  // namespace zv::cli_test
