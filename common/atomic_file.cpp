/*
 * Writes a file so that its name shows either the old contents or the complete new ones: the data
 * goes into a hidden temporary in the target's folder, which is renamed over the target at the
 * end. An AtomicFile goes through Open, Write, Finish and Publish in that order. Fail keeps the
 * first reason and discards the temporary. A device or pipe is written directly, without a
 * temporary. ScratchFile uses the same kind of temporary for a file that Remove deletes again.
 * Both clear old leftovers from the folder before making their own.
 */
#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>

namespace zv {

namespace {

constexpr std::size_t kStreamBuffer = std::size_t{1} << 16;
// Making a name and recognising one both rely on this length. After a change, leftovers with the
// old length are no longer recognised and stay on disk.
constexpr std::size_t kSuffixLength = 6;
constexpr std::size_t kMaxName = NAME_MAX;
constexpr int kMaxLinks = 40;  // as the kernel's own limit on a chain of links
// Lets the header's constant be passed straight to the *at calls as the folder descriptor.
static_assert(kCurrentFolder == AT_FDCWD);

bool IsSuffixChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The process id and the time are mixed into the seed besides random_device, so that processes are
// unlikely to share a sequence. A clash does no harm, as CreateTemporary tries again.
std::string RandomSuffix() {
    static thread_local std::mt19937_64 rng(std::random_device{}() ^
                                            static_cast<std::uint64_t>(::getpid()) << 32 ^
                                            static_cast<std::uint64_t>(std::time(nullptr)));
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    // The terminating zero of kChars is left out, so the index runs from 0 to 61.
    for (std::size_t i = 0; i < kSuffixLength; ++i) s += kChars[rng() % (sizeof kChars - 1)];
    return s;
}

// Folder part and last component of a path; the folder is "" for a bare name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {"", path};
    // The folder keeps its slash, so folder + name is a path again: "a/b.gif" splits into "a/" and
    // "b.gif", "/b.gif" into "/" and "b.gif".
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The end of the chain of symbolic links starting at path, relative to dirFd.
// A link pointing at nothing gives where the file would be made.
std::string FollowLinks(int dirFd, std::string path) {
    // The limit stops a loop of links, in which case the path reached so far is returned.
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (::fstatat(dirFd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char buf[PATH_MAX];
        const ssize_t n = ::readlinkat(dirFd, path.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return path;
        std::string link(buf, static_cast<std::size_t>(n));
        // A relative link counts from the folder that holds it: "out/a.gif" pointing to "b/c.gif"
        // becomes "out/b/c.gif".
        path = link.front() == '/' ? link : SplitPath(path).first + link;
    }
    return path;
}

int OpenFolder(int dirFd, const std::string& folder) {
    return ::openat(dirFd, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Opens a stream with a large buffer over fd; closes fd when that fails.
std::FILE* OpenStream(int fd, const char* mode, char*& buffer) {
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) {
        // close may overwrite errno, and the callers report the reason from fdopen.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    // The caller owns the buffer and may free it only after fclose, because the stream uses it
    // until then. If malloc fails, the stream works with its default buffer.
    buffer = static_cast<char*>(std::malloc(kStreamBuffer));
    if (buffer) std::setvbuf(f, buffer, _IOFBF, kStreamBuffer);
    return f;
}

// Creates a new temporary for base in folder (relative to dirFd) and returns
// its descriptor, its path in name. -1 with errno on failure.
int CreateTemporary(int dirFd, const std::string& folder, const std::string& base, mode_t mode,
                    const std::function<bool(const std::string&)>& avoid, std::string& name) {
    // O_EXCL makes the check and the creation one step, so an existing file or link is never
    // opened. Only a name already taken, or one that avoid refuses, leads to another try. Any
    // other error would come back each time and ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = TemporaryNameFor(base);
        if (avoid && avoid(candidate)) continue;
        name = folder + candidate;
        const int fd =
            ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

void RemoveStaleIn(int dirFd, const std::string& folder) {
    const int fd = OpenFolder(dirFd, folder);
    if (fd < 0) return;
    RemoveStaleTemporaries(fd);
    ::close(fd);
}

}  // namespace

// Matches what TemporaryNameFor builds: a dot, the base, the mark and the random characters.
// RemoveStaleTemporaries deletes files on the strength of this test, so the two must change
// together.
bool IsOurTemporaryName(std::string_view name) {
    const std::size_t tail = kTemporaryMark.size() + kSuffixLength;
    if (name.size() < 1 + tail || name.front() != '.') return false;
    const std::string_view end = name.substr(name.size() - tail);
    if (end.substr(0, kTemporaryMark.size()) != kTemporaryMark) return false;
    for (char c : end.substr(kTemporaryMark.size()))
        if (!IsSuffixChar(c)) return false;
    return true;
}

std::string TemporaryNameFor(std::string_view base) {
    // A long base is cut so that the whole name stays within NAME_MAX. The mark and suffix are
    // kept whole, since the name is recognised by them.
    const std::size_t room = kMaxName - 1 - kTemporaryMark.size() - kSuffixLength;
    std::string name = ".";
    name += base.substr(0, room);
    name += kTemporaryMark;
    name += RandomSuffix();
    return name;
}

int RemoveStaleTemporaries(int dirFd, std::chrono::seconds maxAge) {
    // closedir closes the descriptor given to fdopendir, so the folder is opened a second time and
    // the caller's dirFd stays usable.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    // With a maxAge of 3600 at time 10000 the cutoff is 6400: a file changed at 6400 is kept, one
    // from 6399 is removed. The age spares temporaries that another process is still writing.
    const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(maxAge.count());
    const uid_t self = ::geteuid();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsOurTemporaryName(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Only regular files of the effective user are removed. Links are examined themselves, not
        // what they point to.
        if (!S_ISREG(st.st_mode) || st.st_uid != self || st.st_mtime >= cutoff) continue;
        if (::unlinkat(fd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

// ---- AtomicFile ----

AtomicFile::AtomicFile(AtomicFile&& other) noexcept {
    *this = std::move(other);
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this == &other) return *this;
    // Whatever this object had open is closed and its temporary deleted before its members are
    // overwritten.
    Discard();
    m_stream = std::exchange(other.m_stream, nullptr);
    m_nDirFd = other.m_nDirFd;
    m_path = std::move(other.m_path);
    m_target = std::move(other.m_target);
    // The other object must forget the stream, temporary and buffer, or its Discard would close
    // and delete what now belongs here.
    m_temporary = std::exchange(other.m_temporary, {});
    m_bInPlace = other.m_bInPlace;
    m_bFinished = other.m_bFinished;
    m_bFailed = other.m_bFailed;
    m_error = std::move(other.m_error);
    m_buffer = std::exchange(other.m_buffer, nullptr);
    return *this;
}

bool AtomicFile::Open(const std::string& path) {
    return Open(path, Options{});
}

bool AtomicFile::Open(const std::string& path, const Options& options) {
    Discard();
    // The descriptor is stored, not duplicated. It must stay open until Publish or Discard, which
    // rename and delete relative to it.
    m_nDirFd = options.m_nDirFd;
    m_path = path;
    m_target = path;
    m_error.clear();
    m_bFailed = false;
    m_bFinished = false;
    m_bInPlace = false;
    if (path.empty() || path.back() == '/') return Fail(EISDIR);

    struct stat st {};
    const bool follow = options.m_links == Links::Follow;
    // Without Follow a link is examined itself. It is then no regular file, so it gets a new
    // file's mode, and the rename replaces the link, not its target.
    const int statFlags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    const bool exists = ::fstatat(m_nDirFd, path.c_str(), &st, statFlags) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR);
    if (exists && follow && !S_ISREG(st.st_mode)) {
        // A device or a pipe cannot be replaced; it is what the user asked to write to.
        const int fd = ::openat(m_nDirFd, path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return Fail(errno);
        m_stream = OpenStream(fd, "wb", m_buffer);
        if (!m_stream) return Fail(errno);
        m_bInPlace = true;
        return true;
    }
    // The temporary has to lie in the folder of the final target: rename does not work across file
    // systems, and renaming onto the link would replace the link.
    if (follow) m_target = FollowLinks(m_nDirFd, path);
    const auto [folder, base] = SplitPath(m_target);
    if (base.empty() || base == "." || base == "..") return Fail(EISDIR);

    RemoveStaleIn(m_nDirFd, folder);
    const bool replacing = exists && S_ISREG(st.st_mode);
    // A replacement starts as 0600, so that nobody else can open it before it has the old file's
    // owner and permissions. The mode of a new file is still subject to the umask.
    const int fd = CreateTemporary(m_nDirFd, folder, base, replacing ? 0600 : options.m_nNewMode,
                                   options.m_avoid, m_temporary);
    if (fd < 0) {
        m_temporary.clear();
        return Fail(errno);
    }
    // The mode is set after the owner because a change of owner can clear the set-id bits.
    if (replacing) {
        // Keep the old file's owner where we may, and its permission bits.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not ours to give away: the new file stays ours.
        }
        ::fchmod(fd, st.st_mode & 07777);
    }
    m_stream = OpenStream(fd, "wb", m_buffer);
    if (!m_stream) return Fail(errno);
    return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    // A failure sticks: later writes are refused, and Finish fails even if the caller ignored the
    // result here.
    if (!m_stream || m_bFailed) return false;
    if (size != 0 && std::fwrite(data, 1, size, m_stream) != size) {
        m_bFailed = true;
        m_error = m_path + ": " + std::strerror(errno);
    }
    return !m_bFailed;
}

bool AtomicFile::Finish() {
    if (m_bFinished) return true;
    if (!m_stream) return Fail(m_error.empty() ? std::string("the file is not open") : std::string());
    // Flush, sync and close each can reveal a lost write, and the first error is kept. The flush
    // must come before fsync, which knows nothing of data still in the stream's buffer.
    int error = 0;
    if (std::fflush(m_stream) != 0 || std::ferror(m_stream)) error = errno ? errno : EIO;
    // A device or pipe cannot be synced (EINVAL, EROFS): only real files are.
    if (!error && ::fsync(::fileno(m_stream)) != 0 && errno != EINVAL && errno != EROFS) error = errno;
    if (std::fclose(m_stream) != 0 && !error) error = errno;
    m_stream = nullptr;
    std::free(m_buffer);
    m_buffer = nullptr;
    // Write has already recorded the reason, so the empty text leaves it in place.
    if (m_bFailed) return Fail(std::string());
    if (error) return Fail(error);
    m_bFinished = true;
    return true;
}

bool AtomicFile::Publish() {
    // Discard clears m_bFinished, so a file that failed earlier ends here too and keeps its first
    // reason.
    if (!m_bFinished) return Fail(m_error.empty() ? std::string("the file is not complete") : std::string());
    if (m_bInPlace) return true;
    if (m_temporary.empty()) return true;  // published already
    if (::renameat(m_nDirFd, m_temporary.c_str(), m_nDirFd, m_target.c_str()) != 0) return Fail(errno);
    // From here on Discard has nothing to delete, and a second Publish returns true.
    m_temporary.clear();
    // The rename itself must reach the disk for the new file to outlive a crash.
    const int dir = OpenFolder(m_nDirFd, SplitPath(m_target).first);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void AtomicFile::Discard() {
    if (m_stream) std::fclose(m_stream);
    m_stream = nullptr;
    std::free(m_buffer);
    m_buffer = nullptr;
    // Removes the temporary only. The target keeps its old contents, but what was written in place
    // to a device stays written.
    if (!m_temporary.empty()) ::unlinkat(m_nDirFd, m_temporary.c_str(), 0);
    m_temporary.clear();
    m_bFinished = false;
}

bool AtomicFile::Fail(int error) {
    return Fail(std::string(std::strerror(error)));
}

bool AtomicFile::Fail(const std::string& reason) {
    // The first reason wins, as later ones tend to be its consequences. The text is built before
    // Discard, whose calls may change errno.
    if (m_error.empty() && !reason.empty()) m_error = m_path + ": " + reason;
    m_bFailed = true;
    Discard();
    return false;
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(AtomicFile& file)>& write,
                         std::string* error) {
    if (error) error->clear();
    AtomicFile file;
    std::string reason;
    bool ok = file.Open(path);
    // The callback may put its own reason into *error. It is saved and preferred to the file's
    // error, which may be empty when the callback stopped for a reason of its own.
    if (ok && !write(file)) {
        ok = false;
        if (error && !error->empty()) reason = *error;
    }
    ok = ok && file.Commit();
    if (!ok) {
        file.Discard();
        if (error)
            *error = !reason.empty() ? reason : !file.Error().empty() ? file.Error() : path + ": not written";
    }
    return ok;
}

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string* error) {
    // The lambda copies only the view, so the bytes must stay valid until the call returns.
    return WriteFileAtomically(
        path, [bytes](AtomicFile& file) { return file.Write(bytes); }, error);
}

// ---- ScratchFile ----

bool ScratchFile::Create(int dirFd, std::string_view base) {
    // Runs before m_nDirFd changes, because the previous file has to be deleted relative to its
    // own folder.
    Remove();
    RemoveStaleTemporaries(dirFd);
    const int fd = CreateTemporary(dirFd, "", std::string(base), 0600, {}, m_name);
    if (fd < 0) {
        m_name.clear();
        return false;
    }
    m_nDirFd = dirFd;
    // Opened for reading as well as writing, so the contents can be read back through the same
    // stream.
    m_stream = OpenStream(fd, "w+b", m_buffer);
    if (!m_stream) {
        ::unlinkat(dirFd, m_name.c_str(), 0);
        m_name.clear();
        return false;
    }
    return true;
}

// Can be called repeatedly: the cleared members make a second call do nothing.
void ScratchFile::Remove() {
    if (m_stream) std::fclose(m_stream);
    m_stream = nullptr;
    std::free(m_buffer);
    m_buffer = nullptr;
    if (!m_name.empty()) ::unlinkat(m_nDirFd, m_name.c_str(), 0);
    m_name.clear();
}

}  // namespace zv
