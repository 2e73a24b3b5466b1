// The screensaver's folders.
//
// The data folder (~/.local/share/NQD/ZVSaver, QStandardPaths::AppDataLocation)
// holds the packages, "*.zvp". A package is unpacked into a folder of its own
// under the cache folder (~/.cache/NQD/ZVSaver): "temp-XXXXXX", made afresh for
// each run with mode 0700 so that no other user can plant or read files in it,
// used by that run alone, and removed again when the run ends. Nothing of an
// earlier run or of another package can be found there.
#pragma once

#include <string>

namespace zv {

// The data folder, made when missing; empty when it cannot be had.
std::string SaverDataDir();
// The cache folder the unpack folders go in (not made here).
std::string SaverCacheDir();

// A fresh private folder, removed with everything in it when the object goes
// (or on Remove).
class PrivateTempDir {
  public:
    PrivateTempDir() = default;
    ~PrivateTempDir() { Remove(); }
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    // Makes parent (with its parents) and in it "temp-XXXXXX" with mode 0700.
    // Removes the folder this object held before, and the folders of runs that
    // were killed before they could remove their own (ours, untouched for a
    // day: a run reads its folder only while its objects come in). False when
    // it cannot be made.
    bool Create(const std::string& parent);
    void Remove();
    // The folder's path without a trailing "/"; empty when there is none.
    const std::string& Path() const { return m_strPath; }

  private:
    std::string m_strPath;
};

// Removes the unpack folders in parent that are ours and unchanged for longer
// than maxAgeSeconds. Returns how many were removed.
int RemoveStaleUnpackFolders(const std::string& parent, long maxAgeSeconds = 24 * 60 * 60);

// Copies the package at bundled into dataDir as "default.zvp" when dataDir holds
// no package at all, so that a new user's first run shows a scene. True when it
// was copied.
bool InstallDefaultPackage(const std::string& dataDir, const std::string& bundled);

}  // namespace zv
