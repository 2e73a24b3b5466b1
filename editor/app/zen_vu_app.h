// CZenVuApp: the editor's application object, on top of the process's
// QApplication. InitInstance runs the start-up: the program title and the settings
// home ("NQD"/"ZenVu"), the recent-file list, the desktop registration, the program
// folder (made current), the main frame, the splash hook, showing the frame, and
// the scene or mesh named on the command line.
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
#include <QStringList>
#include <QTimer>

#include "editor/app/recent_file_list.h"
#include "editor/app/zen_vu_frm.h"
#include "editor/view/command_target.h"

namespace zv {

struct AppOptions {
    bool registerShell = true;  // write the desktop files at start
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
    void OnAppAbout();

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
    bool m_bInputSeen = false;
    bool m_bPassQueued = false;
    QTimer m_animationTimer;
};

}  // namespace zv
