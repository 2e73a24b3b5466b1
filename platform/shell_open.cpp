#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace zv {

namespace {

class DesktopUrlOpener : public UrlOpener {
  public:
    bool Open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

UrlOpener*& CurrentOpener() {
    static UrlOpener* opener = nullptr;
    return opener;
}

bool OpenUrl(const QUrl& url) {
    static DesktopUrlOpener desktop;
    UrlOpener* opener = CurrentOpener();
    return opener ? opener->Open(url) : desktop.Open(url);
}

}  // namespace

UrlOpener* SetUrlOpener(UrlOpener* opener) {
    UrlOpener* previous = CurrentOpener();
    CurrentOpener() = opener;
    return previous;
}

int ShellOpen(const std::string& target) {
    const QString text = QString::fromStdString(target).trimmed();
    if (text.isEmpty()) return kShellFileNotFound;
    // Two letters or more before the colon, so "C:\x" stays a path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(text).hasMatch()) {
        const QUrl url(text);
        if (!url.isValid()) return kShellFileNotFound;
        if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return kShellFileNotFound;
        return OpenUrl(url) ? kShellOpened : kShellNoAssociation;
    }
    const QFileInfo file(text);
    if (!file.exists()) return kShellFileNotFound;
    return OpenUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? kShellOpened : kShellNoAssociation;
}

RecordingUrlOpener::RecordingUrlOpener() : m_previous(SetUrlOpener(this)) {}

RecordingUrlOpener::~RecordingUrlOpener() {
    SetUrlOpener(m_previous);
}

bool RecordingUrlOpener::Open(const QUrl& url) {
    m_opened.push_back(url.toString().toStdString());
    return m_result;
}

}  // namespace zv
