// CRenderWnd: the widget the engine draws into, base of the editor's scene view
// and of the screensaver's windows.
//
// The window owns its RenderContext (a SceneContext: engine, scene frame,
// camera pivot, camera, device, viewport, lights); nothing of it is global, so
// one process may hold several windows, each with its own engine. The engine is
// made on construction; device, scene frame and pivot on the first paint, which
// then asks the subclass to build the scene (CreateScene: lights, camera,
// viewport). The device renders into its own framebuffer and its Update hands
// the frame to this window, which paints it; until a frame has been presented
// the window shows the scene's background colour (black before the scene frame
// exists). A real size change remakes device and viewport, keeping the device's
// quality, dither and shades. Destruction releases the engine objects.
//
// Failures while making the device or the scene show a message box and end
// the event loop (OnCreateFailed).
#pragma once

#include <string>

#include <QColor>
#include <QWidget>

#include "scene/scene_context.h"

namespace zv {

// The engine objects every part of a program drives.
using RenderContext = SceneContext;

class CRenderWnd : public QWidget {
  public:
    explicit CRenderWnd(QWidget* parent = nullptr);
    ~CRenderWnd() override;
    CRenderWnd(const CRenderWnd&) = delete;
    CRenderWnd& operator=(const CRenderWnd&) = delete;

    // Makes the engine unless it exists; false after "Direct3DRMCreate() failed".
    bool EnsureEngine();
    // Device (with quality and the display's depth rule), scene frame and pivot,
    // then CreateScene. False on any failure, after its message.
    bool CreateDevice();
    // The subclass's scene set-up: lights, camera, viewport, contents.
    virtual bool CreateScene() = 0;

    RenderContext& Context() { return m_context; }
    const RenderContext& Context() const { return m_context; }

    // Black before the scene frame exists, then the scene background with each
    // channel times 255, cut toward zero.
    QColor BackgroundColor() const;
    // The device has presented a frame since it was (re)made.
    bool HasPresentedFrame() const { return m_bPresented; }
    // The first paint has made the device (successfully or not).
    bool IsFirstPaintDone() const { return !m_bFirstPaint; }

    // A message box with an OK button, captioned with the program title.
    static void ShowMessage(const std::string& text);

    // Shown when CreateScene fails; a subclass may put its own text here.
    std::string m_strError = "Error";

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Bits per pixel of the display the window is on.
    virtual int DisplayDepth() const;
    // The device or the scene could not be made: the program ends once its event
    // loop runs (at once when it is running).
    virtual void OnCreateFailed();

  private:
    void AttachPresentHook();

    RenderContext m_context;
    bool m_bFirstPaint = true;
    bool m_bPresented = false;
};

}  // namespace zv
