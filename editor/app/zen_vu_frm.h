// CZenVuFrm: the editor's main window. It holds the scene view (made through the
// factory given to it, so tests can use a stand-in), the menu bar, the toolbar, the
// three status panes and the floating "Gif Settings" bar, and switches between the
// normal, the full-screen and the caption-less GIF layout.
//
// Commands: one QAction per command id. A triggered command goes to the view first,
// then to the frame's own handlers, then to the application target; before a menu
// shows and on a timer for the toolbar and the bar's buttons, the update handlers
// (same order) set enabled and checked, and a command nobody handles is disabled.
// The accelerator table binds its keys to separate window-wide actions, and so
// do the shortcut labels of the menu items (the desktop's standard keys for New,
// Open, Save, Save As, Undo and Redo, whose labels follow them); Escape leaves
// the full-screen layout. A file dropped on the window goes to the view. The
// title marks unsaved changes ("ZenVu - scene.zvw*").
//
// Placement: the profile section "Postiton\" holds "Left", "Top" (the window's
// position on the screen) and "Width", "Height" (the size of the window without
// the window manager's decorations, which are not the program's to size). The
// toolbar state is kept in "Postiton\Toolbar".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QTimer>

#include "editor/app/recent_file_list.h"
#include "editor/view/command_target.h"
#include "editor/view/scene_view_api.h"
#include "editor/view/view_host.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QToolBar;

namespace zv {

class CGifBar;
struct MenuItem;

// The desktop's standard keys of a command (New, Open, Save, Save As, Undo,
// Redo), the one its menu label shows first; empty for the others.
QList<QKeySequence> StandardKeysOf(int id);

using ViewFactory = std::function<std::unique_ptr<SceneViewApi>(ViewHost& host, QWidget* parent)>;

class CZenVuFrm : public QMainWindow, public ViewHost, public CommandTarget {
    Q_OBJECT
  public:
    // recentFiles may be null: the frame then keeps a list of its own.
    explicit CZenVuFrm(const ViewFactory& viewFactory, RecentFileList* recentFiles = nullptr,
                       QWidget* parent = nullptr);
    ~CZenVuFrm() override;

    SceneViewApi* View() const { return m_view.get(); }
    CGifBar* GifBar() const { return m_pGifBar; }
    QToolBar* ToolBar() const { return m_wndToolBar; }
    QLabel* StatusPane(int pane) const;
    RecentFileList& RecentFiles() { return *m_recentFiles; }

    // Routing. The application's handlers come last.
    void SetAppCommandTarget(CommandTarget* target) { m_appTarget = target; }
    // What opens a recent-file entry; by default OpenDocument.
    void SetOpenDocumentHandler(std::function<void(const std::string&)> handler);
    // Offers id to the view, the frame, the application in turn; false when nobody has it.
    bool DispatchCommand(int id);
    CommandState QueryCommandState(int id) const;
    // The action of a command id (menu item or toolbar button; for 57616 the first
    // recent-file entry, or the greyed "Recent File" item while the list is empty).
    QAction* Action(int id) const;
    // Runs the update handlers of the toolbar buttons and the bar's buttons now.
    void UpdateToolbarState();
    void UpdateMenuState(QMenu* menu);

    // Makes the folder of path current and hands path to the view's open-scene
    // operation.
    void OpenDocument(const std::string& path);
    // Command 32831: the GIF layout.
    void EnterGifLayout();

    // Placement in the profile.
    QRect ReadPlacement(const QRect& defaults) const;
    void WritePlacement() const;
    static QRect CreationDefaults();
    static QRect LeavingDefaults();

    // ViewHost
    void SetStatusText(int pane, const std::string& text) override;
    std::string GetStatusText(int pane) const override;
    void SetTitle(const std::string& title) override;
    bool IsFullScreen() const override { return m_bFullScreen; }
    bool IsGifLayout() const override { return m_bGifLayout; }
    void EnterFullScreen() override;
    void LeaveSpecialLayout() override;
    void AddToRecentFiles(const std::string& path) override;
    void PostClose() override;
    QWidget* MainWindow() override { return this; }
    std::string GetGifBarText(int id) const override;
    void SetGifBarText(int id, const std::string& text) override;
    int GifWidth() const override { return m_nGifWidth; }
    int GifHeight() const override { return m_nGifHeight; }
    void SetGifSize(int width, int height) override;
    void ResizeToGifSize() override;
    void SetTopMost(bool on) override;
    bool StartWindowDrag() override;

    // CommandTarget: the frame's own handlers.
    bool HasCommand(int id) const override;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, CommandState& state) override;

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void ClearStalePrompt();
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    QAction* MakeAction(int id, const char* menuText);
    void BuildMenu(QMenu* menu, const std::vector<MenuItem>& items);
    void BuildToolBar();
    void BuildStatusBar();
    void BuildGifBar();
    void BuildAccelerators();
    // The keys of the menus' shortcut labels, Escape out of full screen, drops
    // and the title's unsaved-changes mark (frame_comforts.cpp).
    void BuildMenuKeys();
    void SyncWindowModified();
    void RefreshRecentFileItems();
    void ApplyState(QAction* action, int id);
    void SetFrameless(bool on);
    void SetWindowFlagInPlace(Qt::WindowType flag, bool on);
    // Takes the window manager's decoration margins of the decorated window.
    void MeasureDecoration();
    void ShowPlacement(const QRect& placement);
    void WriteGifSizeBoxes();
    int RecentIndex(int id) const;

    bool m_bFullScreen = false;
    bool m_bGifLayout = false;
    enum class CloseState { Open, Asking, Closed };
    CloseState m_nCloseState = CloseState::Open;
    bool m_bPromptShown = false;  // pane 0 holds an item's prompt
    QToolBar* m_wndToolBar = nullptr;
    CGifBar* m_pGifBar = nullptr;
    int m_nGifWidth = 128;
    int m_nGifHeight = 128;
    QMargins m_decoration;
    std::unique_ptr<SceneViewApi> m_view;

    std::unique_ptr<RecentFileList> m_ownRecentFiles;
    RecentFileList* m_recentFiles = nullptr;
    CommandTarget* m_appTarget = nullptr;
    std::function<void(const std::string&)> m_openDocument;

    std::map<int, QAction*> m_actions;
    std::vector<QAction*> m_accelerators;
    std::vector<QAction*> m_menuKeys;  // the keys the menus' labels name
    QAction* m_leaveFullScreen = nullptr;
    QAction* m_recentPlaceholder = nullptr;
    std::vector<QAction*> m_recentActions;
    QMenu* m_fileMenu = nullptr;
    QLabel* m_panes[3] = {nullptr, nullptr, nullptr};
    // The texts as the view gave them; the panes show them on one line.
    std::string m_paneTexts[3];
    QTimer m_updateTimer;
};

}  // namespace zv
