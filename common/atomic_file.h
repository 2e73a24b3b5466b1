// Writing files so that a reader, a crash or a full disk never sees half of
// one. Every file the programs write goes through AtomicFile:
//
//   1. Open creates a temporary beside the target, exclusively (O_EXCL, never
//      through a symbolic link) under a hidden name of our own pattern,
//      ".NAME.zvtmp-XXXXXX" (see IsOurTemporaryName);
//   2. Write (or the stdio Stream) fills it; a failed write is remembered;
//   3. Commit flushes it, fsyncs it, renames it over the target and syncs the
//      folder. Finish and Publish are the two halves, for callers that must
//      complete several files before any of them takes its name.
//
// Until Publish succeeds the target is untouched. Any failure, and dropping an
// AtomicFile that was not published, removes the temporary.
//
// The target's name: a symbolic link is followed by default (a save writes
// into the file the link points to; the link stays) or, with Links::Replace,
// replaced by the new file (files coming out of a package must never write
// through a link). A replaced regular file keeps its permission bits; a new
// one is made with Options::m_nNewMode less the umask. A target that exists and
// is neither a regular file nor a folder (a terminal, /dev/stdout, a pipe) is
// written in place, since such a thing cannot be replaced; a folder is refused.
//
// Temporaries of a killed run would stay for ever: opening a file in a folder
// also removes the stale temporaries of our pattern there (regular files of
// this user, unchanged for a day).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace zv {

// The mark every temporary of ours carries before its random suffix.
inline constexpr std::string_view kTemporaryMark = ".zvtmp-";
// The folder a relative path is taken from when no other is given (AT_FDCWD).
inline constexpr int kCurrentFolder = -100;
// How long a temporary of ours may stand before a later write removes it.
inline constexpr std::chrono::hours kStaleTemporaryAge{24};

// True for names of the pattern our temporaries take: a leading ".", then
// anything, then ".zvtmp-" and six letters or digits at the end.
bool IsOurTemporaryName(std::string_view name);

// A fresh temporary name for a file called base (its last path component):
// ".base.zvtmp-XXXXXX", base shortened so the whole fits a file name.
std::string TemporaryNameFor(std::string_view base);

// Removes the stale temporaries of our pattern in the folder dirFd (or
// AT_FDCWD): regular files owned by this user, last changed more than maxAge
// ago. Returns how many were removed.
int RemoveStaleTemporaries(int dirFd, std::chrono::seconds maxAge = kStaleTemporaryAge);

class AtomicFile {
  public:
    enum class Links { Follow, Replace };
    struct Options {
        Links m_links = Links::Follow;
        // The folder a relative path is taken from.
        int m_nDirFd = kCurrentFolder;
        mode_t m_nNewMode = 0666;
        // Names the temporary must not take (besides those that exist).
        std::function<bool(const std::string& name)> m_avoid;
    };

    AtomicFile() = default;
    ~AtomicFile() { Discard(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;

    // Creates the temporary for path. False, with Error() set, when it cannot.
    bool Open(const std::string& path);
    bool Open(const std::string& path, const Options& options);

    // Appends size bytes. False once any write has failed.
    bool Write(const void* data, std::size_t size);
    bool Write(std::span<const std::uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }
    // The buffered stream writing the temporary, for code that writes through
    // stdio; its errors count as failed writes. Null when not open.
    std::FILE* Stream() const { return m_stream; }

    // Flushes, fsyncs and closes the temporary: the content is complete on
    // disk under the temporary's name. On failure the temporary is removed.
    bool Finish();
    // Renames the finished temporary over the target and syncs the folder.
    bool Publish();
    bool Commit() { return Finish() && Publish(); }
    // Drops what was written and removes the temporary; the target stays.
    void Discard();

    bool IsOpen() const { return m_stream != nullptr; }
    // "PATH: reason" of the first failure.
    const std::string& Error() const { return m_error; }
    // The path given to Open, and the file that will be replaced (the end of
    // a chain of symbolic links, when they are followed).
    const std::string& Path() const { return m_path; }
    const std::string& Target() const { return m_target; }
    // The temporary's path, relative to the folder of Options::m_nDirFd.
    const std::string& TemporaryPath() const { return m_temporary; }

  private:
    bool Fail(int error);
    bool Fail(const std::string& reason);

    std::FILE* m_stream = nullptr;
    int m_nDirFd = kCurrentFolder;
    std::string m_path;
    std::string m_target;
    std::string m_temporary;  // empty when there is none (or it was renamed)
    bool m_bInPlace = false;  // writing straight into a device or pipe
    bool m_bFinished = false;
    bool m_bFailed = false;
    std::string m_error;
    char* m_buffer = nullptr;
};

// Writes the file at path with what write() puts into it, atomically. write
// returns false to give up (the old file stays). False with the reason in
// *error: "PATH: reason", or the text write() left in *error.
bool WriteFileAtomically(const std::string& path, const std::function<bool(AtomicFile& file)>& write,
                         std::string* error = nullptr);
bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* error = nullptr);

// A scratch file that is never meant to take a name (the package's payload):
// created exclusively with mode 0600 in a folder under a temporary name of
// our pattern, removed again when dropped.
class ScratchFile {
  public:
    ScratchFile() = default;
    ~ScratchFile() { Remove(); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // base is the name the temporary is made from ("tmp.zlb"). The stream is
    // opened for reading and writing ("w+b").
    bool Create(int dirFd, std::string_view base);
    std::FILE* Stream() const { return m_stream; }
    const std::string& Name() const { return m_name; }
    void Remove();

  private:
    std::FILE* m_stream = nullptr;
    int m_nDirFd = kCurrentFolder;
    std::string m_name;
    char* m_buffer = nullptr;
};

}  // namespace zv
