// What the scene view needs of the main frame that holds it (the frame
// implements this): the status bar panes, the title, the layouts and a parent
// for dialogs and popups.
#pragma once

#include <string>

class QWidget;

namespace zv {

class ViewHost {
public:
    virtual ~ViewHost() = default;
    // Pane 0: prompts and messages; pane 1: object count or picked object;
    // pane 2: interaction mode.
    virtual void SetStatusText(int pane, const std::string& text) = 0;
    virtual std::string GetStatusText(int pane) const = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual bool IsFullScreen() const = 0;
    virtual bool IsGifLayout() const = 0;
    virtual void EnterFullScreen() = 0;
    // Leaves the full-screen or the GIF layout, whichever is on.
    virtual void LeaveSpecialLayout() = 0;
    // Adds a path to the recent-file list.
    virtual void AddToRecentFiles(const std::string& path) = 0;
    // Closes the main window (the frame asks the save question first).
    virtual void PostClose() = 0;
    virtual QWidget* MainWindow() = 0;
};

}  // namespace zv
