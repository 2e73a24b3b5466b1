// Helpers shared by the package and compressed-stream tests: a temporary
// folder, whole-file reads and writes, and zlib done directly.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace zv::test {

namespace fs = std::filesystem;
using Bytes = std::string;

// Owns a new folder under the system's temporary path and deletes it with its contents at the end
// of its scope. It must not be copied, as both copies would delete the same folder.
class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("zv_pkg_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~TempDir() {
        // The form with an error code does not throw for a failed removal, which matters inside a
        // destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

  private:
    fs::path m_path;
};

// The length is passed explicitly, so NUL bytes are written too. The stream is a temporary, so the
// file is closed before the function returns.
inline void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened reads as empty, so use Listing to tell a missing file from an empty
// one.
inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sorted names in a folder (symbolic links included, not followed).
inline std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to be comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// The same seed gives the same bytes in each run, since the standard fixes the output of mt19937.
inline Bytes RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n, '\0');
    for (auto& c : b) c = static_cast<char>(rng());
    return b;
}

inline Bytes ZlibCompress(const Bytes& data, int level = 6) {
    // size starts as the worst case for the buffer; compress2 then sets it to the length really
    // written, and the result is cut to that.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

// Inflates a whole zlib stream; false when it is not one.
inline bool ZlibDecompress(const Bytes& data, Bytes& out) {
    z_stream s{};
    if (inflateInit(&s) != Z_OK) return false;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    out.clear();
    int r = Z_OK;
    char buf[16384];
    // The loop ends at the end of the stream, on bad data, or when the input runs out. In the last
    // two cases the result is false and out keeps what was inflated so far.
    while (r == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof buf;
        r = inflate(&s, Z_NO_FLUSH);
        out.append(buf, sizeof buf - s.avail_out);
        if (r == Z_BUF_ERROR && s.avail_in == 0) break;
    }
    inflateEnd(&s);
    return r == Z_STREAM_END;
}

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
inline void AppendLe32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
}

// A 24-byte directory entry: the raw 20 name bytes are given as they are.
inline Bytes RawEntry(const Bytes& name20, std::uint32_t size) {
    Bytes e = name20;
    // Pads a short name with NULs and cuts a long one. A name of exactly 20 bytes keeps no NUL,
    // which the tests use to build a bad entry.
    e.resize(20, '\0');
    AppendLe32(e, size);
    return e;
}

struct FileSpec {
    std::string name;
    Bytes data;
};

// The payload of a package holding files, in order.
inline Bytes MakePayload(const std::vector<FileSpec>& files) {
    Bytes data, dir;
    for (const auto& f : files) {
        data += f.data;
        dir += RawEntry(f.name, static_cast<std::uint32_t>(f.data.size()));
    }
    Bytes payload = data + dir;
    // The total counts file data only, not the directory or the trailer. One file of 9 bytes gives
    // 9 + 24 + 8 = 41 bytes of payload with a total of 9 and a count of 1.
    AppendLe32(payload, static_cast<std::uint32_t>(data.size()));
    AppendLe32(payload, static_cast<std::uint32_t>(files.size()));
    return payload;
}

}  // namespace zv::test
