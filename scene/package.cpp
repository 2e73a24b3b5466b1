#include "scene/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <unordered_set>
#include <utility>

#include "scene/compress_stream.h"

namespace zv {

namespace {

constexpr std::size_t kCopyBlock = 1 << 16;
constexpr int kPayloadTrailerSize = 8;
constexpr const char* kPayloadPrefix = "tmp.zlb.";
constexpr const char* kMsgUnableToRead = "Unable to read file";
constexpr const char* kMsgUnableToWrite = "Unable to write file";

void Say(const PackageOptions& options, const std::string& text) {
    if (options.m_message) options.m_message(text);
}

// Names in messages: bytes outside printable ASCII shown as \xNN so a hostile
// name cannot garble a terminal.
std::string Printable(const std::string& name) {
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

void PutLe32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t GetLe32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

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
        fd.Release();
        m_buffer.resize(kCopyBlock);
        std::setvbuf(m_f, m_buffer.data(), _IOFBF, m_buffer.size());
        return true;
    }
    std::FILE* Get() const { return m_f; }
    bool Close() {
        const bool ok = m_f == nullptr || std::fclose(m_f) == 0;
        m_f = nullptr;
        return ok;
    }

  private:
    std::FILE* m_f = nullptr;
    std::vector<char> m_buffer;
};

// A file created in a folder under a fresh name, removed again unless kept.
// O_EXCL|O_NOFOLLOW: never opens something that already stands there, a
// symbolic link least of all.
class TempFile {
  public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&& o) noexcept
        : m_dirFd(o.m_dirFd), m_name(std::move(o.m_name)), m_live(std::exchange(o.m_live, false)) {}
    ~TempFile() { Remove(); }

    // avoid: names the new file must not take (entries about to be written).
    bool Create(int dirFd, const std::string& prefix, mode_t mode, Fd& fd,
                const std::unordered_set<std::string>* avoid = nullptr) {
        static thread_local std::mt19937_64 rng(
            std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()) ^
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = prefix;
            for (int i = 0; i < 6; ++i) name += kChars[rng() % (sizeof kChars - 1)];
            if (avoid && avoid->count(name)) continue;
            const int f =
                ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (f >= 0) {
                m_dirFd = dirFd;
                m_name = std::move(name);
                m_live = true;
                fd.Reset(f);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }
    const std::string& Name() const { return m_name; }
    bool RenameTo(const std::string& name) {
        if (::renameat(m_dirFd, m_name.c_str(), m_dirFd, name.c_str()) != 0) return false;
        m_live = false;
        return true;
    }
    void Remove() {
        if (m_live) ::unlinkat(m_dirFd, m_name.c_str(), 0);
        m_live = false;
    }

  private:
    int m_dirFd = -1;
    std::string m_name;
    bool m_live = false;
};

Fd OpenDir(const std::string& dir) {
    return Fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Stops the inflation once the payload grows past the limit.
class LimitedInflate : public CCompressStream {
  public:
    explicit LimitedInflate(std::uint64_t limit) : m_limit(limit) {}
    void OnProgress(int) override {
        if (static_cast<std::uint64_t>(BytesOut()) > m_limit) {
            m_bTooLarge = true;
            m_bAbort = 1;
        }
    }
    std::uint64_t m_limit;
    bool m_bTooLarge = false;
};

// The payload of a package inflated into a temporary and checked.
struct Payload {
    TempFile m_file;
    Stdio m_stdio;
    std::vector<PackEntry> m_entries;
};

void SayDamaged(const PackageOptions& options, const std::string& why) {
    Say(options, "Damaged package: " + why);
}

bool InflatePayload(const std::string& packagePath, int dirFd, const PackageOptions& options,
                    Payload& payload) {
    Fd pkgFd(::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC));
    Stdio pkg;
    if (pkgFd.Get() < 0 || !pkg.Open(pkgFd, "rb")) {
        Say(options, kMsgUnableToOpen);
        return false;
    }
    Fd tmpFd;
    if (!payload.m_file.Create(dirFd, kPayloadPrefix, 0600, tmpFd) || !payload.m_stdio.Open(tmpFd, "w+b")) {
        Say(options, kMsgUnableToCreate);
        return false;
    }
    std::FILE* f = payload.m_stdio.Get();
    LimitedInflate stream(options.m_nMaxPayload);
    const int result = stream.DecompressFile(pkg.Get(), f);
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
    const std::int32_t count = static_cast<std::int32_t>(GetLe32(trailer + 4));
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
    if (sum != total) {
        SayDamaged(options, "the file sizes do not add up to the data");
        return false;
    }
    return true;
}

}  // namespace

std::string PackEntry::Name() const {
    return std::string(m_szName, ::strnlen(m_szName, kPackageNameSize));
}

bool PackEntry::SetName(const std::string& name) {
    if (name.size() >= kPackageNameSize || name.find('\0') != std::string::npos) return false;
    std::memset(m_szName, 0, sizeof m_szName);
    std::memcpy(m_szName, name.data(), name.size());
    return true;
}

PackageOptions PackageOptionsFor(MessageSink& sink) {
    PackageOptions options;
    options.m_message = [&sink](const std::string& text) { sink.ShowMessage(text); };
    return options;
}

bool IsPlainPackageName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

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
    TempFile payloadFile;
    Fd payloadFd;
    Stdio payload;
    if (!payloadFile.Create(dirFd.Get(), kPayloadPrefix, 0600, payloadFd) ||
        !payload.Open(payloadFd, "w+b")) {
        Say(options, kMsgUnableToCreate);
        return 0;
    }

    // A package named like one of its own files (a scene saved as "x.zvp")
    // would take that file's place once written: refuse it.
    struct stat pkgSt {};
    const bool pkgExists = ::stat(packagePath.c_str(), &pkgSt) == 0;

    std::vector<char> block(kCopyBlock);
    std::uint64_t total = 0;
    for (auto& entry : files) {
        const std::string name = entry.Name();
        const std::string source = options.m_locate ? options.m_locate(name) : name;
        // O_NONBLOCK: opening a named pipe would otherwise wait for a writer
        // before the check below could refuse it; a regular file ignores it.
        Fd inFd(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (inFd.Get() < 0 || ::fstat(inFd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            Say(options, kMsgUnableToOpen);
            return 0;
        }
        if (pkgExists && st.st_dev == pkgSt.st_dev && st.st_ino == pkgSt.st_ino) {
            Say(options, "The package would replace a file it packs: " + Printable(name));
            return 0;
        }
        std::uint64_t size = 0;
        for (;;) {
            const ssize_t n = ::read(inFd.Get(), block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                Say(options, kMsgUnableToRead);
                return 0;
            }
            if (n == 0) break;
            if (std::fwrite(block.data(), 1, static_cast<std::size_t>(n), payload.Get()) !=
                static_cast<std::size_t>(n)) {
                Say(options, kMsgUnableToWrite);
                return 0;
            }
            size += static_cast<std::uint64_t>(n);
        }
        total += size;
        if (size > UINT32_MAX || total > UINT32_MAX) {
            Say(options, "File too large for a package: " + Printable(name));
            return 0;
        }
        entry.m_nSize = static_cast<std::uint32_t>(size);
    }
    for (const auto& entry : files) {
        unsigned char raw[kPackageEntrySize] = {};
        std::memcpy(raw, entry.m_szName, ::strnlen(entry.m_szName, kPackageNameSize));
        PutLe32(raw + kPackageNameSize, entry.m_nSize);
        std::fwrite(raw, 1, sizeof raw, payload.Get());
    }
    unsigned char trailer[kPayloadTrailerSize];
    PutLe32(trailer, static_cast<std::uint32_t>(total));
    PutLe32(trailer + 4, static_cast<std::uint32_t>(files.size()));
    std::fwrite(trailer, 1, sizeof trailer, payload.Get());
    if (std::fflush(payload.Get()) != 0 || std::ferror(payload.Get()) ||
        ::fseeko(payload.Get(), 0, SEEK_SET) != 0) {
        Say(options, kMsgUnableToWrite);
        return 0;
    }

    TempFile pkgFile;
    Fd pkgFd;
    Stdio pkg;
    if (!pkgFile.Create(dirFd.Get(), pkgName + ".", 0666, pkgFd) || !pkg.Open(pkgFd, "wb")) {
        Say(options, kMsgUnableToCreate);
        return 0;
    }
    CCompressStream stream;
    const int result = stream.CompressFile(payload.Get(), pkg.Get(), CCompressStream::kDefaultLevel);
    if (result != 0 || !pkg.Close()) {
        Say(options,
            result == CCompressStream::kResultIoError || result == 0 ? kMsgUnableToWrite : "Zlib Error");
        return 0;
    }
    if (!pkgFile.RenameTo(pkgName)) {
        Say(options, kMsgUnableToCreate);
        return 0;
    }
    return 1;
}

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
    if (names.size() != payload.m_entries.size() + 1) {
        Say(options, kMsgUnableToCreate);
        return 0;
    }
    // A folder standing under an entry's name cannot be replaced: fail before writing.
    for (const auto& entry : payload.m_entries) {
        struct stat st {};
        if (::fstatat(dirFd.Get(), entry.m_szName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            Say(options, kMsgUnableToCreate);
            return 0;
        }
    }

    std::FILE* f = payload.m_stdio.Get();
    if (::fseeko(f, 0, SEEK_SET) != 0) {
        Say(options, kMsgUnableToRead);
        return 0;
    }
    std::vector<TempFile> outputs;
    outputs.reserve(payload.m_entries.size());
    std::vector<char> block(kCopyBlock);
    for (const auto& entry : payload.m_entries) {
        TempFile out;
        Fd outFd;
        if (!out.Create(dirFd.Get(), kPayloadPrefix, 0666, outFd, &names)) {
            Say(options, kMsgUnableToCreate);
            return 0;
        }
        outputs.push_back(std::move(out));
        std::uint64_t left = entry.m_nSize;
        while (left > 0) {
            const std::size_t want = left < block.size() ? static_cast<std::size_t>(left) : block.size();
            if (std::fread(block.data(), 1, want, f) != want) {
                Say(options, kMsgUnableToRead);
                return 0;
            }
            if (!WriteAll(outFd.Get(), block.data(), want)) {
                Say(options, kMsgUnableToWrite);
                return 0;
            }
            left -= want;
        }
        if (::close(outFd.Release()) != 0) {
            Say(options, kMsgUnableToWrite);
            return 0;
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!outputs[i].RenameTo(payload.m_entries[i].Name())) {
            Say(options, kMsgUnableToCreate);
            return 0;
        }
    }
    return 1;
}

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

std::optional<std::uint64_t> MaxPayloadFromEnvironment(std::string* error) {
    const char* value = std::getenv(kMaxPayloadEnv);
    if (!value || !*value) return std::nullopt;
    char* end = nullptr;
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
        if (scale && end[1] != '\0') scale = 0;
    }
    // strtoull also takes leading blanks and a sign, wrapping " -1" round to
    // the largest count: only digits may start the value.
    const bool digitFirst = *value >= '0' && *value <= '9';
    if (!digitFirst || end == value || errno != 0 || scale == 0 || n > UINT64_MAX / scale) {
        if (error) *error = std::string(kMaxPayloadEnv) + " is not a byte count: " + value;
        return std::nullopt;
    }
    return n * scale;
}

}  // namespace zv
