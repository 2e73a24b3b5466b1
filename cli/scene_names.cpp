/*
 * Walks through a scene file from front to back, keeping the names and skipping the rest. Reader
 * does the byte work and remembers the first failure, so ReadSceneNames can make several reads in
 * a row and check once after the header and once after each record. Nothing can be sought or read
 * out of order, so each skip must match the layout of the file's version exactly. FindNamedFile is
 * separate: it turns one of the names into a path on disk.
 */
#include "cli/scene_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace zv::cli {

namespace {

// Sequential little-endian reads; the first short read sets m_failed.
class Reader {
public:
    explicit Reader(std::FILE* f) : m_f(f) {}
    bool Failed() const { return m_failed; }
    // Built from single bytes, so the result does not depend on the machine's byte order. The
    // buffer starts as zeros.
    std::uint32_t U32() {
        unsigned char b[4] = {};
        Read(b, 4);
        return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
               std::uint32_t{b[3]} << 24;
    }
    std::uint16_t U16() {
        unsigned char b[2] = {};
        Read(b, 2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    // Read, not sought: a seek past the end would not notice a short file.
    void Skip(std::size_t n) {
        unsigned char buf[256];
        while (n > 0 && !m_failed) {
            const std::size_t step = std::min(n, sizeof buf);
            Read(buf, step);
            n -= step;
        }
    }
    // A length-prefixed string: one byte below 255, else 0xFF and a uint16,
    // else 0xFF, 0xFFFF and a uint32. Read in pieces so that a damaged length
    // cannot claim memory the file does not have.
    std::string String() {
        unsigned char n8 = 0;
        Read(&n8, 1);
        std::uint64_t n = n8;
        // The marker values are not lengths themselves. The bytes FF 2C 01 announce 0x012C, that
        // is 300 characters, while a single 05 announces five.
        if (n8 == 0xFF) {
            n = U16();
            if (n == 0xFFFF) n = U32();
        }
        std::string s;
        while (!m_failed && s.size() < n) {
            char buf[4096];
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, n - s.size()));
            Read(buf, want);
            s.append(buf, want);
        }
        return s;
    }

private:
    void Read(void* p, std::size_t n) {
        // Once failed, nothing more is read, so a later read cannot pick up bytes from the wrong
        // place and look valid.
        if (m_failed || std::fread(p, 1, n, m_f) != n) m_failed = true;
    }
    std::FILE* m_f;
    bool m_failed = false;
};

// Bytes of a record after its two file names: orientation, colour, scale,
// material and wrap values, the transparency flag.
constexpr std::size_t kRecordTail = 6 * 4 + 4 + 4 + 4 + 3 * 4 + 3 * 4 + 3 * 3 * 4 + 2 * 4 + 2 * 4 + 4;

}  // namespace

std::optional<SceneNames> ReadSceneNames(const std::string& path, std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    Reader in(f.get());
    const std::int32_t first = static_cast<std::int32_t>(in.U32());
    // Any other first value means the form without a version. Its four bytes are used up all the
    // same, and the background name follows directly.
    const int version = first == 2 || first == 3 || first == 4 ? first : -1;
    if (version != -1) in.Skip(4 + 6 * 4);         // background colour, shadow plane
    if (version >= 3) in.Skip(4 + 4 + 6 * 4);      // rotation flag and speed, camera orientation
    SceneNames names;
    names.m_strBackgroundImage = in.String();
    const std::int32_t count = static_cast<std::int32_t>(in.U32());
    if (in.Failed()) {
        error = path + ": not a scene file (the header ends early)";
        return std::nullopt;
    }
    // A count that is too large for the file ends at the first record that cannot be read whole.
    // Bytes after the last record are not looked at.
    for (std::int32_t i = 0; i < count; ++i) {
        in.Skip(3 * 4);  // position
        std::string mesh = in.String();
        std::string texture = in.String();
        // The tail is 116 bytes without a version, 120 in version 2, and 128 in versions 3 and 4.
        // A wrong size here would shift every later record.
        in.Skip(kRecordTail + (version != -1 ? 4 : 0) + (version >= 3 ? 8 : 0));
        if (in.Failed()) {
            error = path + ": the scene file ends in object record " + std::to_string(i + 1) + " of " +
                    std::to_string(count);
            return std::nullopt;
        }
        names.m_objects.emplace_back(std::move(mesh), std::move(texture));
    }
    // A negative count ran the loop zero times, so it arrives here with no objects. A count of
    // zero is a valid, empty scene.
    if (count < 0) {
        error = path + ": not a scene file (negative object count)";
        return std::nullopt;
    }
    return names;
}

std::optional<std::string> FindNamedFile(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    // Done before the path is taken apart, since a backslash is an ordinary character to a POSIX
    // path. It also makes a name with a leading backslash absolute.
    std::string normal = name;
    for (char& c : normal)
        if (c == '\\') c = '/';
    std::error_code ec;
    fs::path at = folder.empty() ? fs::path(".") : fs::path(folder);
    if (fs::path(normal).is_absolute()) at = "/";
    for (const auto& part : fs::path(normal).relative_path()) {
        if (part.empty()) continue;
        fs::path next = at / part;
        if (!fs::exists(next, ec)) {
            const std::string want = part.string();
            bool found = false;
            // With ec given, a folder that cannot be opened yields no entries instead of throwing,
            // and the name counts as not found.
            for (const auto& e : fs::directory_iterator(at, ec)) {
                const std::string have = e.path().filename().string();
                if (have.size() == want.size() &&
                    std::equal(have.begin(), have.end(), want.begin(), [](unsigned char a, unsigned char b) {
                        return std::tolower(a) == std::tolower(b);
                    })) {
                    next = e.path();
                    found = true;
                    break;
                }
            }
            if (!found) return std::nullopt;
        }
        at = next;
    }
    if (!fs::is_regular_file(at, ec)) return std::nullopt;
    return at.string();
}

}  // namespace zv::cli
