#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace zv {

namespace {

class DesktopUrlOpener : public UrlOpener {
  public:
    bool Open(const QUrl& url) override {
        // On X11 Qt hands the target to xdg-open and reports only that it
        // started it, so a desktop with no program for it (no browser for a
        // page) would fail on standard error alone. Where xdg-open is, its own
        // answer counts.
        const std::string target =
            (url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)).toStdString();
        if (const std::optional<int> code = OpenWithGenericOpener(target)) return *code > 32;
        return QDesktopServices::openUrl(url);
    }
};

UrlOpener*& CurrentOpener() {
    static UrlOpener* opener = nullptr;
    return opener;
}

UrlOpener& Opener() {
    static DesktopUrlOpener desktop;
    UrlOpener* opener = CurrentOpener();
    return opener ? *opener : desktop;
}

bool OpenUrl(const QUrl& url) {
    return Opener().Open(url);
}

// Two letters or more before the colon, so "C:\x" stays a path.
bool HasScheme(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text).hasMatch();
}

// xdg-open's exit codes: 0 done, 1 bad command line, 2 no such file, 3 a tool it
// needs is missing, 4 the action failed.
int GenericOpenerCode(QProcess::ExitStatus status, int exitCode) {
    if (status != QProcess::NormalExit) return kShellNoAssociation;
    if (exitCode == 0) return kShellOpened;
    if (exitCode == 2) return kShellFileNotFound;
    return kShellNoAssociation;
}

}  // namespace

std::optional<int> UrlOpener::OpenWithGenericOpener(const std::string& target) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) return std::nullopt;
    // An address goes as it is; a path is made absolute, so it can never be taken
    // for one of the opener's options.
    const QString text = QString::fromStdString(target).trimmed();
    const QString argument = HasScheme(text) ? text : QFileInfo(text).absoluteFilePath();
    auto* process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, {argument});
    if (!process->waitForStarted(3000)) {
        delete process;
        return kShellNoAssociation;
    }
    // Some desktops' openers wait for the program they start: one that has not
    // answered within a moment has found a program and is left to run.
    if (!process->waitForFinished(2000)) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return kShellOpened;
    }
    const int code = GenericOpenerCode(process->exitStatus(), process->exitCode());
    delete process;
    return code;
}

UrlOpener* SetUrlOpener(UrlOpener* opener) {
    UrlOpener* previous = CurrentOpener();
    CurrentOpener() = opener;
    return previous;
}

int ShellOpen(const std::string& target) {
    const QString text = QString::fromStdString(target).trimmed();
    if (text.isEmpty()) return kShellFileNotFound;
    if (HasScheme(text)) {
        const QUrl url(text);
        if (!url.isValid()) return kShellFileNotFound;
        if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return kShellFileNotFound;
        return OpenUrl(url) ? kShellOpened : kShellNoAssociation;
    }
    const QFileInfo file(text);
    if (!file.exists()) return kShellFileNotFound;
    return OpenUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? kShellOpened : kShellNoAssociation;
}

std::optional<int> StartGenericOpener(const std::string& target) {
    if (QString::fromStdString(target).trimmed().isEmpty()) return std::nullopt;
    return Opener().OpenWithGenericOpener(target);
}

RecordingUrlOpener::RecordingUrlOpener() : m_previous(SetUrlOpener(this)) {}

RecordingUrlOpener::~RecordingUrlOpener() {
    SetUrlOpener(m_previous);
}

bool RecordingUrlOpener::Open(const QUrl& url) {
    m_opened.push_back(url.toString().toStdString());
    return m_result;
}

std::optional<int> RecordingUrlOpener::OpenWithGenericOpener(const std::string& target) {
    if (m_genericResult) m_genericOpened.push_back(target);
    return m_genericResult;
}

}  // namespace zv
