/*
 * Locates the program folder, fills it with samples and remembers its path for the process.
 * PrepareProgramDir creates the folder before copying, because the copy does nothing when its
 * target is missing. Setting the remembered path is a separate step that neither creates nor
 * checks the folder.
 */
#include "platform/program_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace zv {

namespace {

// Only the part after the last dot counts, in either case: "a.b.PNG" passes as png.
bool IsSampleFile(const QFileInfo& info) {
    static const QSet<QString> suffixes = {
        QStringLiteral("x"),    QStringLiteral("bmp"), QStringLiteral("zvw"), QStringLiteral("zvp"),
        QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("gif"), QStringLiteral("png"),
        QStringLiteral("jpg"),  QStringLiteral("ppm"), QStringLiteral("tga")};
    return suffixes.contains(info.suffix().toLower());
}

std::string& ProgramDirStorage() {
    static std::string dir;
    return dir;
}

}  // namespace

std::string DocumentsProgramDir(const std::string& name) {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    // The slash is added here, so name should come without one: "Zen" under /home/u/Documents
    // gives /home/u/Documents/Zen/.
    return QDir(documents).filePath(QString::fromStdString(name)).toStdString() + "/";
}

std::string FindDataDir(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        const QFileInfo info(QString::fromStdString(candidate));
        // Order is priority. The result has links and ".." resolved and, unlike the program
        // folder, no closing slash.
        if (info.isDir()) return info.canonicalFilePath().toStdString();
    }
    return {};
}

int CopySampleFiles(const std::string& from, const std::string& to) {
    // QDir takes an empty path as the current directory, so without this test samples would be
    // gathered from wherever the program was started.
    if (from.empty()) return 0;
    const QDir source(QString::fromStdString(from));
    const QDir target(QString::fromStdString(to));
    if (!source.exists() || !target.exists()) return 0;
    int copied = 0;
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = source.relativeFilePath(info.filePath());
        // Only a tools folder directly under the source is skipped: "tools/a.png" is left out,
        // "extra/tools/a.png" is copied.
        if (relative.startsWith(QStringLiteral("tools/")) || !IsSampleFile(info)) continue;
        const QString destination = target.filePath(info.fileName());
        // Flattening can map two sources to one name; the first one the iterator meets wins, and
        // the later one is not counted.
        if (QFileInfo::exists(destination)) continue;
        if (QFile::copy(info.filePath(), destination)) {
            // Sample files may come read-only from an installation; the user's copies are theirs.
            QFile::setPermissions(destination, QFile::permissions(destination) | QFileDevice::WriteOwner);
            ++copied;
        }
    }
    return copied;
}

bool PrepareProgramDir(const std::string& dir, const std::string& dataDir) {
    if (!QDir().mkpath(QString::fromStdString(dir))) return false;
    // The count is ignored: a folder without samples, for want of a data folder or after failed
    // copies, still counts as prepared.
    CopySampleFiles(dataDir, dir);
    return true;
}

void SetProgramDir(const std::string& dir) {
    ProgramDirStorage() = dir;
}

const std::string& ProgramDir() {
    return ProgramDirStorage();
}

}  // namespace zv
