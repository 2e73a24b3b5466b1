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

    // The Gif Settings bar and the GIF size of the GIF layout. The defaults serve
    // stand-in hosts.
    // Text of the bar's edit 1036, 1041 or 1042.
    virtual std::string GetGifBarText(int id) const {
        (void)id;
        return {};
    }
    virtual void SetGifBarText(int id, const std::string& text) {
        (void)id;
        (void)text;
    }
    virtual int GifWidth() const { return 128; }
    virtual int GifHeight() const { return 128; }
    // Stores the size only.
    virtual void SetGifSize(int width, int height) {
        (void)width;
        (void)height;
    }
    // Sizes the main window so that its client area is GifWidth() x GifHeight(),
    // keeping its position, and shows it.
    virtual void ResizeToGifSize() {}
    // Keeps the main window above all others (while the GIF frames are captured).
    virtual void SetTopMost(bool on) { (void)on; }
    // Lets the window manager move the caption-less main window with the
    // pressed mouse button; false where none can (the view then moves it).
    virtual bool StartWindowDrag() { return false; }
};

}  // namespace zv
