// What the end-to-end tests need to drive the real programs on an X server: a
// private Xvfb (so that the keys and clicks of one test reach no other test's
// windows), the environment of a program run there with its HOME and XDG
// folders in a folder of the test's own, screenshots through ImageMagick's
// import, and tool runs (xdotool) on that display. Header-only; Qt Core and Gui.
#pragma once

#include <filesystem>

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace zv::test {

// An X server of the test's own, stopped when it goes. Name() is empty when it
// did not come up.
class PrivateDisplay {
  public:
    // extra: more of the server's arguments ("-extension", "MIT-SHM": without shared memory).
    explicit PrivateDisplay(const QString& xvfb, const QString& screen = QStringLiteral("800x600x24"),
                            const QStringList& extra = {}) {
        // The server writes the number of the display it found free.
        m_server.start(xvfb,
                       QStringList{"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"} + extra);
        if (!m_server.waitForStarted(10000)) return;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10000))
            number += m_server.readAllStandardOutput();
        if (!number.trimmed().isEmpty()) m_name = ":" + QString::fromLatin1(number.trimmed());
    }
    ~PrivateDisplay() {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) m_server.kill();
        m_server.waitForFinished(5000);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const QString& Name() const { return m_name; }

  private:
    QProcess m_server;
    QString m_name;
};

// This process's environment for a program on display (left as it is when
// empty), on its own platform plugin rather than the tests' offscreen one,
// with HOME and the XDG configuration and data folders under home (made here).
inline QProcessEnvironment ProgramEnvironment(const QString& display, const std::filesystem::path& home) {
    std::filesystem::create_directories(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    if (!display.isEmpty()) env.insert("DISPLAY", display);
    env.insert("HOME", QString::fromStdString(home.string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local" / "share").string()));
    return env;
}

// The whole screen of env's display; a null image when import failed.
inline QImage Screenshot(const QString& importTool, const QProcessEnvironment& env) {
    QProcess import;
    import.setProcessEnvironment(env);
    import.start(importTool, {"-window", "root", "png:-"});
    if (!import.waitForFinished(20000)) return {};
    return QImage::fromData(import.readAllStandardOutput(), "PNG");
}

// Runs program with arguments in env: true when it ended with status 0 within
// ten seconds; its standard output in *output when given.
inline bool RunTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                    QString* output = nullptr) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(10000) && process.exitCode() == 0;
    if (output) *output = QString::fromLatin1(process.readAllStandardOutput()).trimmed();
    return ok;
}

}  // namespace zv::test
