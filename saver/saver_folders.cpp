#include "saver/saver_folders.h"

#include "common/atomic_file.h"

#include <cstdint>
#include <cstdlib>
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

bool PrivateTempDir::Create(const std::string& parent) {
    Remove();
    if (parent.empty()) return false;
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return false;
    // mkdtemp makes the folder with mode 0700 under a name nobody can guess.
    std::string pattern = (fs::path(parent) / "temp-XXXXXX").string();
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
    if (!dir.entryList({QStringLiteral("*.zvp")}, QDir::Files).isEmpty()) return false;
    std::error_code error;
    if (!fs::is_regular_file(bundled, error)) return false;
    return fs::copy_file(bundled, fs::path(dataDir) / "default.zvp", fs::copy_options::skip_existing,
                         error) &&
           !error;
}

}  // namespace zv
