/*
 * Locates the data and cache folders and manages the folder a run unpacks into.
 * PrivateTempDir::Create drops the folder it held, sweeps stale ones from the same parent and only
 * then makes a new one, so what killed runs left behind goes in time. A folder that cannot be had
 * is reported as an empty string or false.
 */
#include "saver/saver_folders.h"

#include "common/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace zv {

namespace fs = std::filesystem;

std::string SaverDataDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir)) return {};
    return dir.toStdString();
}

std::string SaverCacheDir() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString();
}

namespace {

constexpr const char* kUnpackPrefix = "temp-";

bool IsUnpackFolderName(const std::string& name) {
    // The five characters of the prefix and the six that mkdtemp fills in make 11.
    return name.size() == 11 && name.rfind(kUnpackPrefix, 0) == 0;
}

}  // namespace

int RemoveStaleUnpackFolders(const std::string& parent, long maxAgeSeconds) {
    int removed = 0;
    std::error_code error;
    const std::time_t now = std::time(nullptr);
    for (const auto& entry : fs::directory_iterator(parent, error)) {
        struct stat info = {};
        const std::string path = entry.path().string();
        if (!IsUnpackFolderName(entry.path().filename().string())) continue;
        // lstat does not follow a symbolic link, so a link with a fitting name fails the directory
        // test and is left alone, as are folders of other users.
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) continue;
        // With the default of 86400 seconds, a folder changed exactly a day ago is still kept.
        if (now - info.st_mtime <= maxAgeSeconds) continue;
        std::error_code e;
        if (fs::remove_all(path, e) > 0 && !e) ++removed;
    }
    return removed;
}

bool PrivateTempDir::Create(const std::string& parent) {
    Remove();
    if (parent.empty()) return false;
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return false;
    RemoveStaleUnpackFolders(parent);
    // mkdtemp makes the folder with mode 0700 under a name nobody can guess.
    std::string pattern = (fs::path(parent) / (std::string(kUnpackPrefix) + "XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) return false;
    m_strPath = pattern;
    return true;
}

void PrivateTempDir::Remove() {
    if (m_strPath.empty()) return;
    std::error_code error;
    // Symbolic links inside are removed, never followed.
    fs::remove_all(m_strPath, error);
    m_strPath.clear();
}

bool InstallDefaultPackage(const std::string& dataDir, const std::string& bundled) {
    if (dataDir.empty() || bundled.empty()) return false;
    const QDir dir(QString::fromStdString(dataDir));
    // One package of whatever name is enough to leave the folder as it is.
    if (!dir.entryList({QStringLiteral("*.zvp")}, QDir::Files).isEmpty()) return false;
    std::error_code error;
    if (!fs::is_regular_file(bundled, error)) return false;
    // With skip_existing a default.zvp that has appeared since the check is neither overwritten
    // nor counted as copied.
    return fs::copy_file(bundled, fs::path(dataDir) / "default.zvp", fs::copy_options::skip_existing,
                         error) &&
           !error;
}

}  // namespace zv
