/*
 * Packs files into one zlib-compressed package and unpacks them again. Uncompressed, the payload
 * is the files' bytes end to end, then one fixed-size entry (name and size) per file, then a
 * trailer with the data size and the entry count. Both directions go through a temporary payload
 * file: packing builds it and compresses it, while unpacking and listing share InflatePayload,
 * which checks the directory before anything is extracted. Outputs are written in full first and
 * take their final names at the end.
 */
#include "scene/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_set>
#include <utility>

#include "common/atomic_file.h"
#include "scene/compress_stream.h"

namespace zv {

namespace {

constexpr std::size_t kCopyBlock = 1 << 16;
// Two little-endian 32-bit numbers: the size of all file data, then the number of entries.
constexpr int kPayloadTrailerSize = 8;
// The payload's temporary is made from this name (common/atomic_file.h).
constexpr const char* kPayloadName = "tmp.zlb";
constexpr const char* kMsgUnableToRead = "Unable to read file";
constexpr const char* kMsgUnableToWrite = "Unable to write file";

// The callback is optional; without it a failure shows in the return value alone.
void Say(const PackageOptions& options, const std::string& text) {
    if (options.m_message) options.m_message(text);
}

}  // namespace

// Makes a name fit for a message: bytes outside 0x20..0x7E become escapes, so a line feed turns
// into \x0A. The loop variable is unsigned because a negative char would print as a long run of F
// digits and overrun the two-digit form.
std::string PrintableName(const std::string& name) {
    std::string out;
    for (unsigned char ch : name) {
        if (ch >= 0x20 && ch < 0x7F) {
            out += static_cast<char>(ch);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", ch);
            out += buf;
        }
    }
    return out;
}

namespace {

std::string Printable(const std::string& name) {
    return PrintableName(name);
}

// Writes byte by byte, so the format does not depend on the machine's byte order: 0x0102 is stored
// as 02 01 00 00.
void PutLe32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t GetLe32(const unsigned char* p) {
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Sole owner of a descriptor, closed on destruction; a negative value means there is none. Copying
// is disabled because two owners would close the same number twice.
class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }
    void Reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

  private:
    int m_fd;
};

// A FILE* over a descriptor, with a large buffer; closing reports lost writes.
class Stdio {
  public:
    Stdio() = default;
    Stdio(const Stdio&) = delete;
    Stdio& operator=(const Stdio&) = delete;
    ~Stdio() { Close(); }
    bool Open(Fd& fd, const char* mode) {
        m_f = ::fdopen(fd.Get(), mode);
        if (!m_f) return false;
        // The FILE now owns the descriptor and fclose will close it, so fd has to let go. If
        // fdopen fails, fd keeps it and closes it itself.
        fd.Release();
        m_buffer.resize(kCopyBlock);
        // setvbuf has to come before any other operation on the stream, and the buffer must live
        // until fclose; the destructor closes before m_buffer goes.
        std::setvbuf(m_f, m_buffer.data(), _IOFBF, m_buffer.size());
        return true;
    }
    std::FILE* Get() const { return m_f; }
    bool Close() {
        const bool ok = m_f == nullptr || std::fclose(m_f) == 0;
        // Cleared so that the destructor's call after an explicit Close does nothing.
        m_f = nullptr;
        return ok;
    }

  private:
    std::FILE* m_f = nullptr;
    std::vector<char> m_buffer;
};

Fd OpenDir(const std::string& dir) {
    // An empty string is what parent_path gives for a bare file name, and stands for the current
    // folder. On failure the Fd holds a negative number, which the callers test.
    return Fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Stops the inflation once the payload grows past the limit.
class LimitedInflate : public CCompressStream {
  public:
    explicit LimitedInflate(std::uint64_t limit) : m_limit(limit) {}
    void OnProgress(int) override {
        if (static_cast<std::uint64_t>(BytesOut()) > m_limit) {
            // Keeps the reason for the abort apart from other failures. InflatePayload also
            // compares the final size itself, for output that follows the last progress call.
            m_bTooLarge = true;
            m_bAbort = 1;
        }
    }
    std::uint64_t m_limit;
    bool m_bTooLarge = false;
};

// The payload of a package inflated into a temporary and checked.
struct Payload {
    ScratchFile m_file;
    std::vector<PackEntry> m_entries;
};

// Whether the file open as fd, opened as path, really lies in path's folder
// (or below it), wherever symbolic links on the way point.
bool InsideFolder(int fd, const std::string& path) {
    std::error_code ec;
    // Asks the kernel where the open descriptor really points, so the answer concerns the very
    // file that will be read, even if the path is changed meanwhile. This needs Linux's /proc;
    // without it the file is refused.
    const std::filesystem::path real =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec) return false;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::filesystem::path folder = std::filesystem::canonical(parent.empty() ? "." : parent, ec);
    if (ec) return false;
    // Compares whole path components, not characters: with folder /a/scene, the file /a/scene2/x
    // fails at the second component although the text matches that far.
    auto r = real.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++r)
        if (r == real.end() || *r != *f) return false;
    return r != real.end();
}

// Where unpacked files and packages are written: a symbolic link standing
// under the name is replaced, never written through.
AtomicFile::Options OutputOptions(int dirFd) {
    AtomicFile::Options options;
    options.m_links = AtomicFile::Links::Replace;
    options.m_nDirFd = dirFd;
    return options;
}

// The scene file of a package: its first entry (the pack writes the scene
// first) and any other ".zvw".
bool IsSceneEntry(const std::vector<PackEntry>& entries, std::size_t i) {
    if (i == 0) return true;
    const std::string name = entries[i].Name();
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    // Lower-cases ASCII letters by hand, so the result does not depend on the locale: "B.ZVW"
    // counts as a scene file.
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".zvw";
}

void SayDamaged(const PackageOptions& options, const std::string& why) {
    Say(options, "Damaged package: " + why);
}

// Reports the first problem found and returns false. On success the entries have plain, distinct
// names and sizes that add up to the data before the directory. The stream is left behind the
// directory, so a caller that wants the data must seek back to 0.
bool InflatePayload(const std::string& packagePath, int dirFd, const PackageOptions& options,
                    Payload& payload) {
    Fd pkgFd(::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC));
    Stdio pkg;
    if (pkgFd.Get() < 0 || !pkg.Open(pkgFd, "rb")) {
        Say(options, kMsgUnableToOpen);
        return false;
    }
    if (!payload.m_file.Create(dirFd, kPayloadName)) {
        Say(options, kMsgUnableToCreate);
        return false;
    }
    std::FILE* f = payload.m_file.Stream();
    LimitedInflate stream(options.m_nMaxPayload);
    const int result = stream.DecompressFile(pkg.Get(), f);
    // Tested before the result code, so that the limit is named as the cause whatever code the
    // stopped stream returned.
    if (stream.m_bTooLarge || static_cast<std::uint64_t>(stream.BytesOut()) > options.m_nMaxPayload) {
        Say(options,
            "Package payload exceeds the limit of " + std::to_string(options.m_nMaxPayload) + " bytes");
        return false;
    }
    if (result == CCompressStream::kResultIoError) {
        Say(options, std::ferror(pkg.Get()) ? kMsgUnableToRead : kMsgUnableToWrite);
        return false;
    }
    if (result != 0) {
        SayDamaged(options, "the stream does not decompress (zlib result " + std::to_string(result) + ")");
        return false;
    }

    const std::uint64_t length = static_cast<std::uint64_t>(stream.BytesOut());
    unsigned char trailer[kPayloadTrailerSize];
    // Must come before the seek below, whose unsigned subtraction would wrap round for a shorter
    // payload.
    if (length < kPayloadTrailerSize) {
        SayDamaged(options, "no directory");
        return false;
    }
    if (::fseeko(f, static_cast<off_t>(length - kPayloadTrailerSize), SEEK_SET) != 0 ||
        std::fread(trailer, 1, sizeof trailer, f) != sizeof trailer) {
        Say(options, kMsgUnableToRead);
        return false;
    }
    const std::uint64_t total = GetLe32(trailer);
    // Read as signed, so a count with the top bit set turns negative and is refused.
    const std::int32_t count = static_cast<std::int32_t>(GetLe32(trailer + 4));
    // The three parts must fill the payload exactly: files of 10 and 20 bytes need a length of 30
    // + 2 * kPackageEntrySize + 8. The sum is done in 64 bits and cannot wrap. It also bounds the
    // resize below by data that is really there.
    if (count < 0 || count > kMaxPackageEntries ||
        total + std::uint64_t(kPackageEntrySize) * std::uint64_t(count) + kPayloadTrailerSize != length) {
        SayDamaged(options, "the directory does not fit the payload");
        return false;
    }
    if (::fseeko(f, static_cast<off_t>(total), SEEK_SET) != 0) {
        Say(options, kMsgUnableToRead);
        return false;
    }
    payload.m_entries.resize(static_cast<std::size_t>(count));
    std::unordered_set<std::string> seen;
    std::uint64_t sum = 0;
    for (auto& entry : payload.m_entries) {
        unsigned char raw[kPackageEntrySize];
        if (std::fread(raw, 1, sizeof raw, f) != sizeof raw) {
            Say(options, kMsgUnableToRead);
            return false;
        }
        // The name is later passed to fstatat as a C string, so its terminator has to lie within
        // the field.
        if (!std::memchr(raw, 0, kPackageNameSize)) {
            SayDamaged(options, "a file name without its terminator");
            return false;
        }
        std::memcpy(entry.m_szName, raw, kPackageNameSize);
        entry.m_nSize = GetLe32(raw + kPackageNameSize);
        const std::string name = entry.Name();
        if (!IsPlainPackageName(name)) {
            Say(options, "Unsafe file name in package: \"" + Printable(name) + "\"");
            return false;
        }
        if (!seen.insert(name).second) {
            Say(options, "Repeated file name in package: " + Printable(name));
            return false;
        }
        sum += entry.m_nSize;
    }
    // UnpackFiles reads the files one after another with no offsets, so a wrong sum would let it
    // run into the directory or leave data over.
    if (sum != total) {
        SayDamaged(options, "the file sizes do not add up to the data");
        return false;
    }
    return true;
}

}  // namespace

std::string PackEntry::Name() const {
    // The bounded length keeps a field without a terminator from being read past its end; it then
    // yields all kPackageNameSize bytes.
    return std::string(m_szName, ::strnlen(m_szName, kPackageNameSize));
}

bool PackEntry::SetName(const std::string& name) {
    // The name must be shorter than the field to leave room for the terminator. A refused name
    // leaves the entry unchanged.
    if (name.size() >= kPackageNameSize || name.find('\0') != std::string::npos) return false;
    std::memset(m_szName, 0, sizeof m_szName);
    std::memcpy(m_szName, name.data(), name.size());
    return true;
}

PackageOptions PackageOptionsFor(MessageSink& sink) {
    PackageOptions options;
    // Holds the sink by reference, so the options and any copy of them must not outlive it.
    options.m_message = [&sink](const std::string& text) { sink.ShowMessage(text); };
    return options;
}

bool IsPlainPackageName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length of 4 brings the zero byte into the set; without it the string would end
    // before it. Names such as "..x" pass, since just the exact "." and ".." are refused.
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

// Returns 1 on success and 0 on failure, after a message. The names are all checked before any
// file is created. The sizes measured while copying are stored in files, so after a failure some
// entries may already be updated.
int PackFiles(const std::string& packagePath, std::vector<PackEntry>& files, const PackageOptions& options) {
    if (files.empty()) {
        Say(options, "No files to pack");
        return 0;
    }
    if (files.size() > static_cast<std::size_t>(kMaxPackageEntries)) {
        Say(options, "Too many files for a package");
        return 0;
    }
    std::unordered_set<std::string> seen;
    for (const auto& entry : files) {
        if (!std::memchr(entry.m_szName, 0, kPackageNameSize)) {
            Say(options, "File name too long for a package: " +
                             Printable(std::string(entry.m_szName, kPackageNameSize)));
            return 0;
        }
        const std::string name = entry.Name();
        if (!IsPlainPackageName(name)) {
            Say(options, "Not a plain file name: \"" + Printable(name) + "\"");
            return 0;
        }
        if (!seen.insert(name).second) {
            Say(options, "Repeated file name: " + Printable(name));
            return 0;
        }
    }

    const std::filesystem::path pkgPath(packagePath);
    const std::string pkgName = pkgPath.filename().string();
    Fd dirFd = OpenDir(pkgPath.parent_path().string());
    if (dirFd.Get() < 0 || pkgName.empty()) {
        Say(options, kMsgUnableToCreate);
        return 0;
    }
    ScratchFile payload;
    if (!payload.Create(dirFd.Get(), kPayloadName)) {
        Say(options, kMsgUnableToCreate);
        return 0;
    }

    // A package named like one of its own files (a scene saved as "x.zvp")
    // would take that file's place once written: refuse it.
    struct stat pkgSt {};
    // stat follows links, so this identifies the file the package name leads to. The comparison
    // below uses device and inode, which also match when the same file is reached by another name.
    const bool pkgExists = ::stat(packagePath.c_str(), &pkgSt) == 0;

    std::vector<char> block(kCopyBlock);
    std::uint64_t total = 0;
    for (auto& entry : files) {
        const std::string name = entry.Name();
        // m_locate turns the stored name into the path to read; without it the name is taken
        // relative to the current folder.
        const std::string source = options.m_locate ? options.m_locate(name) : name;
        // O_NONBLOCK: opening a named pipe would otherwise wait for a writer
        // before the check below could refuse it; a regular file ignores it.
        Fd inFd(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        // Examines the opened descriptor rather than the path, so the check and the reads below
        // concern the same file. Folders, pipes and devices are refused.
        if (inFd.Get() < 0 || ::fstat(inFd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            Say(options, kMsgUnableToOpen);
            return 0;
        }
        // A symbolic link in the scene's folder must not carry a file from
        // elsewhere (a key, another user's data) into a package meant to travel.
        if (!InsideFolder(inFd.Get(), source)) {
            Say(options, "File outside the scene's folder: " + Printable(name));
            return 0;
        }
        if (pkgExists && st.st_dev == pkgSt.st_dev && st.st_ino == pkgSt.st_ino) {
            Say(options, "The package would replace a file it packs: " + Printable(name));
            return 0;
        }
        std::uint64_t size = 0;
        for (;;) {
            const ssize_t n = ::read(inFd.Get(), block.data(), block.size());
            // A signal interrupted the read before any data came; this is no error, so try again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                Say(options, kMsgUnableToRead);
                return 0;
            }
            if (n == 0) break;
            if (std::fwrite(block.data(), 1, static_cast<std::size_t>(n), payload.Stream()) !=
                static_cast<std::size_t>(n)) {
                Say(options, kMsgUnableToWrite);
                return 0;
            }
            // The size comes from the bytes actually copied, not from fstat, so the entry matches
            // the payload even if the file grows or shrinks meanwhile.
            size += static_cast<std::uint64_t>(n);
        }
        total += size;
        // Sizes and total are stored in 32 bits, so the package holds at most 4294967295 bytes of
        // file data. Checking after each file keeps both casts exact.
        if (size > UINT32_MAX || total > UINT32_MAX) {
            Say(options, "File too large for a package: " + Printable(name));
            return 0;
        }
        entry.m_nSize = static_cast<std::uint32_t>(size);
    }
    for (const auto& entry : files) {
        // Starts zeroed and takes just the bytes before the terminator, so leftovers behind a name
        // in m_szName do not get into the package.
        unsigned char raw[kPackageEntrySize] = {};
        std::memcpy(raw, entry.m_szName, ::strnlen(entry.m_szName, kPackageNameSize));
        PutLe32(raw + kPackageNameSize, entry.m_nSize);
        std::fwrite(raw, 1, sizeof raw, payload.Stream());
    }
    unsigned char trailer[kPayloadTrailerSize];
    PutLe32(trailer, static_cast<std::uint32_t>(total));
    PutLe32(trailer + 4, static_cast<std::uint32_t>(files.size()));
    std::fwrite(trailer, 1, sizeof trailer, payload.Stream());
    // The entry and trailer writes above go unchecked because the stream's error flag stays set
    // until here. The rewind lets CompressFile read from the start, and C requires a flush or seek
    // between writing and reading one stream.
    if (std::fflush(payload.Stream()) != 0 || std::ferror(payload.Stream()) ||
        ::fseeko(payload.Stream(), 0, SEEK_SET) != 0) {
        Say(options, kMsgUnableToWrite);
        return 0;
    }

    AtomicFile pkg;
    if (!pkg.Open(pkgName, OutputOptions(dirFd.Get()))) {
        Say(options, kMsgUnableToCreate);
        return 0;
    }
    CCompressStream stream;
    const int result = stream.CompressFile(payload.Stream(), pkg.Stream(), CCompressStream::kDefaultLevel);
    // Finish runs only after a successful compression, so a result of 0 inside this branch means
    // that Finish failed, which counts as a write error.
    if (result != 0 || !pkg.Finish()) {
        Say(options,
            result == CCompressStream::kResultIoError || result == 0 ? kMsgUnableToWrite : "Zlib Error");
        return 0;
    }
    if (!pkg.Publish()) {
        Say(options, kMsgUnableToCreate);
        return 0;
    }
    return 1;
}

// Works in three stages: checks on the package and the target folder, then writing all the
// outputs, then giving them their names. A failure in the first two returns 0 before any output
// has taken its name.
int UnpackFiles(const std::string& packagePath, const std::string& targetDir, const PackageOptions& options) {
    Fd dirFd = OpenDir(targetDir);
    if (dirFd.Get() < 0) {
        Say(options, kMsgUnableToCreate);
        return 0;
    }
    Payload payload;
    if (!InflatePayload(packagePath, dirFd.Get(), options, payload)) return 0;

    std::unordered_set<std::string> names;
    for (const auto& entry : payload.m_entries) names.insert(entry.Name());
    names.insert(payload.m_file.Name());
    // Entry names are distinct already, so a missing element means that the payload's temporary
    // bears the name of an entry; publishing that entry would collide with it.
    if (names.size() != payload.m_entries.size() + 1) {
        Say(options, kMsgUnableToCreate);
        return 0;
    }
    // A folder standing under an entry's name cannot be replaced: fail before writing.
    for (const auto& entry : payload.m_entries) {
        struct stat st {};
        // Links are not followed: one that points to a folder passes, because the link itself gets
        // replaced.
        if (::fstatat(dirFd.Get(), entry.m_szName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            Say(options, kMsgUnableToCreate);
            return 0;
        }
    }

    std::FILE* f = payload.m_file.Stream();
    if (::fseeko(f, 0, SEEK_SET) != 0) {
        Say(options, kMsgUnableToRead);
        return 0;
    }
    AtomicFile::Options outOptions = OutputOptions(dirFd.Get());
    // Keeps each output's temporary off the names of all entries and of the payload, which another
    // output could otherwise collide with.
    outOptions.m_avoid = [&names](const std::string& name) { return names.count(name) != 0; };
    std::vector<AtomicFile> outputs(payload.m_entries.size());
    std::vector<char> block(kCopyBlock);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const PackEntry& entry = payload.m_entries[i];
        AtomicFile& out = outputs[i];
        if (!out.Open(entry.Name(), outOptions)) {
            Say(options, kMsgUnableToCreate);
            return 0;
        }
        std::uint64_t left = entry.m_nSize;
        while (left > 0) {
            // An entry of 150000 bytes is copied in blocks of 65536, 65536 and 18928. Stopping
            // exactly at its size leaves the stream at the next file's first byte.
            const std::size_t want = left < block.size() ? static_cast<std::size_t>(left) : block.size();
            if (std::fread(block.data(), 1, want, f) != want) {
                Say(options, kMsgUnableToRead);
                return 0;
            }
            if (!out.Write(block.data(), want)) {
                Say(options, kMsgUnableToWrite);
                return 0;
            }
            left -= want;
        }
        if (!out.Finish()) {
            Say(options, kMsgUnableToWrite);
            return 0;
        }
    }
    // Every file is complete on disk before any takes its name. The scene
    // files change last, so a crash among the renames leaves the old scene
    // (with some of its files already new) or the new scene with all of its.
    for (const bool sceneFiles : {false, true}) {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            // With entries a.zvw, b.x and c.zvw, the first pass publishes b.x and the second
            // a.zvw, then c.zvw.
            if (IsSceneEntry(payload.m_entries, i) != sceneFiles) continue;
            if (!outputs[i].Publish()) {
                Say(options, kMsgUnableToCreate);
                return 0;
            }
        }
    }
    return 1;
}

// The directory lies at the end of the compressed stream, so even a listing inflates the whole
// payload, within the same size limit. The temporary goes to the system's temporary folder because
// nothing is to be extracted.
std::optional<std::vector<PackEntry>> ReadPackageDirectory(const std::string& packagePath,
                                                           const PackageOptions& options) {
    std::error_code ec;
    const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    Fd dirFd = OpenDir(ec ? std::string("/tmp") : tmp.string());
    if (dirFd.Get() < 0) {
        Say(options, kMsgUnableToCreate);
        return std::nullopt;
    }
    Payload payload;
    if (!InflatePayload(packagePath, dirFd.Get(), options, payload)) return std::nullopt;
    return std::move(payload.m_entries);
}

// Unset or empty gives nullopt and leaves error untouched; a malformed value gives nullopt and
// fills error, if given. "512M" returns 536870912.
std::optional<std::uint64_t> MaxPayloadFromEnvironment(std::string* error) {
    const char* value = std::getenv(kMaxPayloadEnv);
    if (!value || !*value) return std::nullopt;
    char* end = nullptr;
    // strtoull returns the largest value on overflow and tells it apart through errno alone, so an
    // old error must be cleared first.
    errno = 0;
    const unsigned long long n = std::strtoull(value, &end, 10);
    std::uint64_t scale = 1;
    if (end && *end) {
        switch (*end) {
            case 'K':
            case 'k':
                scale = 1ull << 10;
                break;
            case 'M':
            case 'm':
                scale = 1ull << 20;
                break;
            case 'G':
            case 'g':
                scale = 1ull << 30;
                break;
            default:
                scale = 0;
        }
        // Nothing may follow the unit letter, so "10MB" is refused.
        if (scale && end[1] != '\0') scale = 0;
    }
    // strtoull also takes leading blanks and a sign, wrapping " -1" round to
    // the largest count: only digits may start the value.
    const bool digitFirst = *value >= '0' && *value <= '9';
    // Dividing the maximum avoids overflowing in the test itself: with G the largest count is
    // 17179869183. The test for scale 0 has to stand before that division.
    if (!digitFirst || end == value || errno != 0 || scale == 0 || n > UINT64_MAX / scale) {
        if (error) *error = std::string(kMaxPayloadEnv) + " is not a byte count: " + value;
        return std::nullopt;
    }
    return n * scale;
}

}  // namespace zv
