/*
 * Builds the text of a shared MIME package and of a desktop entry, and installs files under a data
 * folder. The two builders only return strings, which can be passed on as ShellFile content.
 * RegisterShellFiles writes the files that differ, one by one, and calls the updater at most once,
 * after the last. A failed write is treated like an unchanged file: it is skipped, not counted,
 * and does not stop the rest.
 */
#include "platform/shell_registration.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdint>
#include <span>

#include "common/atomic_file.h"

namespace zv {

namespace {

// Works in one pass, so the ampersand of an inserted entity is not escaped again. Apostrophes stay
// as they are, which suits the double-quoted attributes built below.
std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

// Quoting of an Exec argument per the desktop entry rules.
std::string ExecArgument(const std::string& arg) {
    // A plain path goes out untouched; one reserved character, such as the space in /opt/my app,
    // puts the whole argument in quotes.
    if (arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos) return arg;
    std::string out = "\"";
    // The value's own escapes apply before the quoting: a backslash takes four.
    for (char c : arg) {
        if (c == '\\') {
            out += "\\\\\\\\";
        } else {
            // Two backslashes are written; reading the value turns them into one, which then
            // escapes the character inside the quotes. So a$b is stored as "a\\$b".
            if (c == '"' || c == '`' || c == '$') out += "\\\\";
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string UserDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

std::string MimePackageXml(const std::vector<MimeTypeInfo>& types) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const MimeTypeInfo& type : types) {
        xml += "  <mime-type type=\"" + XmlEscape(type.type) + "\">\n";
        xml += "    <comment>" + XmlEscape(type.comment) + "</comment>\n";
        if (!type.icon.empty()) xml += "    <icon name=\"" + XmlEscape(type.icon) + "\"/>\n";
        for (const std::string& glob : type.globs) xml += "    <glob pattern=\"" + XmlEscape(glob) + "\"/>\n";
        if (!type.magic.empty()) {
            // The matches are siblings, so any one signature at the start of a file is enough.
            xml += "    <magic priority=\"60\">\n";
            for (const std::string& value : type.magic)
                xml += "      <match type=\"string\" offset=\"0\" value=\"" + XmlEscape(value) + "\"/>\n";
            xml += "    </magic>\n";
        }
        xml += "  </mime-type>\n";
    }
    return xml + "</mime-info>\n";
}

// Apart from the executable, values go in exactly as given, so each must be a single line.
// Optional keys are left out when empty rather than written blank.
std::string DesktopEntryText(const DesktopEntryInfo& info) {
    std::string text = "[Desktop Entry]\nVersion=1.4\nType=Application\n";
    text += "Name=" + info.name + "\n";
    if (!info.comment.empty()) text += "Comment=" + info.comment + "\n";
    // The field code stays outside the quoting, since it may not be used inside a quoted argument.
    text += "Exec=" + ExecArgument(info.executable) + " %f\n";
    if (!info.icon.empty()) text += "Icon=" + info.icon + "\n";
    if (!info.mimeTypes.empty()) {
        text += "MimeType=";
        // Each type brings its own semicolon, the last included: a/b and c/d give "a/b;c/d;".
        // Categories must already contain theirs.
        for (const std::string& type : info.mimeTypes) text += type + ";";
        text += "\n";
    }
    if (!info.categories.empty()) text += "Categories=" + info.categories + "\n";
    text += "Terminal=false\n";
    return text;
}

bool WriteFileIfDifferent(const std::string& path, const std::string& content) {
    const QString name = QString::fromStdString(path);
    // The explicit length keeps zero bytes, which binary icons may hold.
    const QByteArray bytes(content.data(), static_cast<qsizetype>(content.size()));
    {
        // The inner scope closes this handle before the file is replaced. Comparing sizes first
        // spares reading a file that cannot match.
        QFile existing(name);
        if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() &&
            existing.readAll() == bytes) {
            return false;
        }
    }
    // False here means failure, while above it means nothing to do; callers cannot tell the two
    // apart.
    if (!QDir().mkpath(QFileInfo(name).absolutePath())) return false;
    return WriteFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

// Blocks the caller for up to 5 seconds to start and 30 to finish. A process still running then is
// killed as the QProcess is destroyed. The exit code is not looked at.
void RunUpdateMimeDatabase(const std::string& mimeDir) {
    QProcess process;
    process.start(QStringLiteral("update-mime-database"), {QString::fromStdString(mimeDir)});
    if (!process.waitForStarted(5000)) return;
    process.waitForFinished(30000);
}

int RegisterShellFiles(const std::vector<ShellFile>& files, const std::string& dataDir,
                       const std::function<void(const std::string&)>& updateMime) {
    // With an empty folder the joined paths would begin at the file system root.
    if (dataDir.empty()) return 0;
    int written = 0;
    bool mimeChanged = false;
    for (const ShellFile& file : files) {
        if (!WriteFileIfDifferent(dataDir + "/" + file.relativePath, file.content)) continue;
        ++written;
        // Searching backwards from position 0 tests for a prefix only: "mime/packages/a.xml"
        // matches, "icons/mime/packages/a.xml" does not.
        if (file.relativePath.rfind("mime/packages/", 0) == 0) mimeChanged = true;
    }
    // Runs after the loop, so the updater sees all the new packages in one go. An empty function
    // skips the refresh.
    if (mimeChanged && updateMime) updateMime(dataDir + "/mime");
    return written;
}

}  // namespace zv
