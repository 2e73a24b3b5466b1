// What the main frame and the application need of the scene view. The real
// view (CZenVuWnd) implements it; frame tests use a stand-in.
#pragma once

#include <string>
#include <vector>

#include "editor/view/command_target.h"

class QWidget;

namespace zv {

class SceneViewApi : public CommandTarget {
  public:
    // The view's widget, laid over the frame's whole client area.
    virtual QWidget* Widget() = 0;

    // One rendering pass of the idle loop: an engine step (Frame::Move(1.0) on
    // the scene frame, which runs the tick), then clear, render and present.
    // False when the scene does not exist yet or an engine call failed.
    virtual bool RenderPass() = 0;
    // The interaction mode is Animate: the pump renders without pause.
    virtual bool IsAnimating() const = 0;

    // Document operations the frame and the application call.
    // Asks "Save changes?" when the scene is modified; false when the user
    // chose to save and the scene was not saved (the dialog was cancelled or
    // the write failed): whatever was to replace or close the scene stops.
    virtual bool SaveChangesPrompt() = 0;
    virtual int OpenScene(const std::string& path) = 0;
    virtual int LoadMesh(const std::string& path) = 0;
    // After a LoadMesh that failed: the mesh's name and the loader's reason
    // ("cube.x: file not found"), or empty.
    virtual std::string LastLoadError() const { return {}; }
    virtual int ObjectCount() const = 0;

    // Orientation snapshots (used when the frame leaves the GIF layout).
    virtual void SaveAllOrientations() = 0;
    virtual void RestoreAllOrientations() = 0;
    virtual void SavePivotOrientation() = 0;
    virtual void RestorePivotOrientation() = 0;

    // The GIF layout flag of the editor state.
    virtual void SetGifMode(bool on) = 0;
    // The frame count of the animated GIF, shown when the GIF layout starts.
    virtual int GifFrameCount() const { return 40; }
    // The scene has changes not saved (the title marks them).
    virtual bool IsModified() const { return false; }
    // Files dropped on the window, in order: a scene opens, meshes are inserted.
    virtual void DropFiles(const std::vector<std::string>& paths) { (void)paths; }
};

}  // namespace zv
