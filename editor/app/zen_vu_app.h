// CZenVuApp: the editor's application object, on top of the process's
// QApplication. InitInstance runs the start-up: the program title and the settings
// home ("NQD"/"ZenVu"), the recent-file list, the desktop registration, the program
// folder (made current), the main frame, the splash screen (only without a file
// argument, shown before the frame and left to close by itself), showing the
// frame, and the scene or mesh named on the command line. About shows the
// editor's About box.
//
// Rendering runs on the Qt event loop: after each burst of input (mouse, keys,
// shortcuts, a window shown or resized) two passes run when the loop is about to
// wait, as the framework's idle time did; while the view animates, one engine step
// runs per displayed frame, paced to the screen's refresh, until it stops animating
// or a pass fails (the next input starts it again).
#pragma once

#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "editor/app/recent_file_list.h"
#include "editor/app/zen_vu_frm.h"
#include "editor/view/command_target.h"
#include "ui/about_dlg.h"
#include "ui/splash.h"

namespace zv {

struct AppOptions {
    bool registerShell = true;  // write the desktop files at start
    bool showSplash = true;     // the splash screen of a start without a file
};

class CZenVuApp : public QObject, public CommandTarget {
    Q_OBJECT
  public:
    explicit CZenVuApp(ViewFactory viewFactory, AppOptions options = {});
    ~CZenVuApp() override;

    // The process's application object (null before construction and after destruction).
    static CZenVuApp* Instance();

    // args: the command line, the program first. Returns true.
    bool InitInstance(const QStringList& args);
    CZenVuFrm* MainFrame() const { return m_frame.get(); }

    // One rendering pass of the idle loop; the result asks for another pass at once.
    bool OnIdle(int count);
    // Opens a recent-file entry through the view; a failed open keeps the entry.
    void OpenDocumentFile(const std::string& path);
    // The About box's texts: "ZenVu 3.0", the note, the program icon.
    static AboutBoxInfo AboutInfo();
    void OnAppAbout();
    // The splash screen while it shows; null before, after and without one.
    CSplashWnd* Splash() const { return m_splash.data(); }

    // The program folder, ending with "/".
    std::string m_strProgramDir;

    // CommandTarget
    bool HasCommand(int id) const override;
    bool OnCommand(int id) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void RegisterShellAndProgramDir(const QString& exePath);
    void StartSplash();
    void PaintViewNow();
    void OpenArgument(const QString& argument, const QString& launchDir);
    void OnAboutToBlock();
    void RunIdlePasses();
    void AnimationStep();
    int RefreshIntervalMs() const;

    ViewFactory m_viewFactory;
    AppOptions m_options;
    RecentFileList m_recentFiles;
    std::unique_ptr<CZenVuFrm> m_frame;
    QPointer<CSplashWnd> m_splash;
    bool m_bInputSeen = false;
    bool m_bPassQueued = false;
    QTimer m_animationTimer;
};

}  // namespace zv
