// Scene packages (".zvp"): one zlib stream whose content, the payload, is
//   the data of every file, one after the other (T bytes),
//   a directory of N 24-byte entries in the same order,
//   T as uint32 little-endian, N as int32 little-endian.
// An entry holds the file name, NUL-terminated inside 20 bytes (so 19
// characters at most, zero-filled after the NUL), then the size as uint32 LE.
//
// Packing and unpacking go through an uncompressed payload file created
// exclusively in the folder of the package (packing) or in the target folder
// (unpacking) as the hidden ".tmp.zlb.zvtmp-XXXXXX", and removed again
// whatever the outcome. Nothing is written under a final name until it is
// complete (common/atomic_file.h): the package is renamed into place, and an
// unpack writes and syncs every file under a temporary name first and renames
// them only once all were written, the scene file (the first entry, and any
// other ".zvw") last. A process killed during those renames leaves each name
// either old or new, and the scene file old unless every other file is new
// already: the folder holds the old scene (some of its meshes or textures
// possibly replaced by the package's files of the same names) or the whole new
// one, never a new scene missing a file. A killed run's temporaries are
// removed by a later write into the same folder once a day old. A package comes from outside, so
// the unpacker checks the whole directory (plain, distinct names; a trailer
// that fits the payload) before it writes anything, never follows a symbolic
// link standing under an entry's name, and refuses payloads above a limit.
//
// Results follow the system's convention: 1 on success, 0 on failure. Every
// failure first sends one message to the caller's sink.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scene/message_sink.h"

namespace zv {

// Receives each message meant for the user (a message box, stderr, a test's list).
using PackageMessageFn = std::function<void(const std::string& text)>;

inline constexpr int kPackageNameSize = 20;
inline constexpr int kPackageEntrySize = 24;
// More entries than this mark a damaged package (a scene names far fewer files).
inline constexpr std::int32_t kMaxPackageEntries = 65536;
inline constexpr std::uint64_t kDefaultMaxPayload = std::uint64_t{1} << 30;
// Environment variable zvtool reads for PackageOptions::m_nMaxPayload (bytes).
inline constexpr const char* kMaxPayloadEnv = "ZV_MAX_PAYLOAD";

// Message texts.
inline constexpr const char* kMsgUnableToOpen = "Unable to open file";
inline constexpr const char* kMsgUnableToCreate = "Unable to create file";

// One directory entry as it is stored.
struct PackEntry {
    char m_szName[kPackageNameSize] = {};
    std::uint32_t m_nSize = 0;

    std::string Name() const;  // up to the NUL
    // Sets the name, zero-filling the rest; false (entry unchanged) when it
    // does not fit with its NUL.
    bool SetName(const std::string& name);
};

struct PackageOptions {
    PackageMessageFn m_message;  // none: messages are dropped
    // Largest payload an unpack or list accepts, in bytes.
    std::uint64_t m_nMaxPayload = kDefaultMaxPayload;
    // Packing: the path to read for an entry's name. None: the name itself,
    // relative to the current directory.
    std::function<std::string(const std::string& name)> m_locate;
};

// Options whose messages go to sink, which must outlive them.
PackageOptions PackageOptionsFor(MessageSink& sink);

// A name as messages and listings show it: bytes outside printable ASCII as
// \xNN, so that a hostile name cannot write to a terminal.
std::string PrintableName(const std::string& name);

// A name the unpacker writes: not empty, not "." or "..", no "/", "\\" or ":".
bool IsPlainPackageName(const std::string& name);

// Writes the package at packagePath from the files of the list, in order, and
// stores each file's size in its entry. The list must be non-empty, its names
// plain and distinct.
int PackFiles(const std::string& packagePath, std::vector<PackEntry>& files,
              const PackageOptions& options = {});

// Writes every file of the package into targetDir, replacing files of the
// same names.
int UnpackFiles(const std::string& packagePath, const std::string& targetDir = ".",
                const PackageOptions& options = {});

// The checked directory of a package, in order; nothing on failure (after a
// message). The payload is inflated into the system's temporary folder.
std::optional<std::vector<PackEntry>> ReadPackageDirectory(const std::string& packagePath,
                                                           const PackageOptions& options = {});

// Reads ZV_MAX_PAYLOAD: a byte count, optionally with a K, M or G suffix
// (powers of 1024). Nothing when unset; an error text when malformed.
std::optional<std::uint64_t> MaxPayloadFromEnvironment(std::string* error = nullptr);

}  // namespace zv
