// CSaverApp: the screensaver's application object on top of the process's
// QApplication. InitInstance runs the start-up: the program title and the
// settings home ("NQD"/"ZVSaver"), the package file type for the desktop, the
// package a new user gets, then the mode of the command line (see
// saver_command_line.h):
//   saver: a package is chosen and unpacked (SelectPackage), and its scene
//     played full screen until input ends it;
//   preview: the preview picture inside the given window, until that window
//     goes;
//   settings: the settings dialog, then the process ends;
//   XScreenSaver's root and window-id: the scene inside that window until the
//     daemon ends the process (SIGTERM) or the window goes; messages go to
//     standard error there, since no dialog could be answered under the
//     daemon's grab;
//   window: the scene in an ordinary window of its own.
//
// While a scene plays, the engine is ticked once per displayed frame (paced to
// the screen's refresh; every speed of a scene is per tick). The package is
// unpacked into a private folder of this run that is removed at exit, also
// when a termination signal ends the process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "saver/saver_command_line.h"
#include "saver/saver_folders.h"
#include "scene/package.h"

namespace zv {

class CSaverSceneWnd;
class MessageBoxService;

struct SaverAppOptions {
    bool registerShell = true;   // write the package file type at start
    std::string windowsDir;      // the packages' folder; empty: SaverDataDir()
    std::string cacheDir;        // where unpack folders go; empty: SaverCacheDir()
    std::string bundledPackage;  // given to a new user; empty: found beside the program
};

class CSaverApp : public QObject {
  public:
    explicit CSaverApp(SaverAppOptions options = {});
    ~CSaverApp() override;

    // args: the command line, the program first. True: run the event loop;
    // false: the process ends (after its messages).
    bool InitInstance(const QStringList& args);
    // One engine tick while the saver runs; true asks for the next one.
    bool OnIdle(int count);
    void RegisterPackageType();
    // Chooses the package (the stored or given one, or one at random), unpacks it
    // into this run's private folder and sets m_strSceneFile. False after its
    // message.
    bool SelectPackage();

    // 1 while a scene plays; 0 for the preview.
    int m_bSaverRunning = 1;
    // Full path of the unpacked scene file.
    std::string m_strSceneFile;
    SaverCommandLine m_commandLine;

    QWidget* MainWindow() const { return m_pMainWnd; }
    // The process's exit status when InitInstance returned false: 0 after the
    // settings dialog, 1 when the start-up failed.
    int ExitCode() const { return m_nExitCode; }
    const std::string& WindowsDir() const { return m_strWindowsDir; }
    // This run's unpack folder; empty before SelectPackage made it.
    const std::string& TempDir() const { return m_temp.Path(); }
    // Removes the unpack folder (at exit and on a termination signal).
    void CleanUp();

  private:
    bool RunPreview();
    bool RunScene();
    bool CreateSceneWindow(CSaverSceneWnd& window);
    void ShowWindowNow(QWidget& window);
    void WatchForeignWindow(std::uint32_t windowId, QWidget* child);
    void StartTicking();
    std::string BundledPackage() const;
    PackageOptions UnpackOptions() const;

    SaverAppOptions m_options;
    int m_nExitCode = 1;
    std::string m_strWindowsDir;
    PrivateTempDir m_temp;
    QPointer<QWidget> m_pMainWnd;
    QPointer<CSaverSceneWnd> m_pSceneWnd;
    QTimer m_tickTimer;
    QTimer m_watchTimer;
    std::unique_ptr<MessageBoxService> m_stderrBoxes;
};

}  // namespace zv
