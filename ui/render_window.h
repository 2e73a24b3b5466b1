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
// On X the window presents directly (SetDirectPresent): it is a native window
// that Qt does not paint through its backing store, the device draws into
// memory shared with the X server, and a frame is shown by one request for
// the server to copy it (XFramePresenter). Elsewhere, or when turned off, the
// frame is painted through Qt. Inside another window its X window lets the
// pointer through to the top-level one, which hands the events on as to any
// other widget (a window manager's move, started from the view, needs the
// pointer's place in the top-level window); its cursor is the top-level's
// while the pointer is over it. A subclass draws its marks over the frame in
// PaintOverlay, never with a painter of its own on the window: a frame with
// marks is put together in a second buffer, so that the device's frame (what
// captures read) never holds them.
//
// Failures while making the device or the scene show a message box and end
// the event loop (OnCreateFailed).
#pragma once

#include <memory>
#include <string>

#include <QColor>
#include <QWidget>

#include "scene/scene_context.h"

class QPainter;
class QRegion;

namespace zv {

class XFramePresenter;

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

    // Presenting straight through the X server; on by default where the
    // application runs on X and the screen's pixels are laid out as the
    // frame's. Set it before the window is shown; a device made before keeps
    // its memory (it is then sent over the connection).
    void SetDirectPresent(bool on);
    bool IsDirectPresent() const { return m_bDirect; }

    // Shown when CreateScene fails; a subclass may put its own text here.
    std::string m_strError = "Error";

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Marks drawn over the frame, in window coordinates; HasOverlay says
    // whether there may be any this time (a frame with marks costs a copy).
    virtual bool HasOverlay() const { return false; }
    virtual void PaintOverlay(QPainter& painter);
    // Directly presented, nothing is painted through a paint engine of the
    // window's own: a painter on it is one Qt redirects (QWidget::grab).
    QPaintEngine* paintEngine() const override { return nullptr; }

    // Bits per pixel of the display the window is on.
    virtual int DisplayDepth() const;
    // The device or the scene could not be made: the program ends once its event
    // loop runs (at once when it is running).
    virtual void OnCreateFailed();

  private:
    void AttachPresentHook();
    // A device of that size; its frame in shared memory when presenting directly.
    std::shared_ptr<rm::Device> MakeDevice(int width, int height);
    // The part dirty of the window, shown through the X server; false when the
    // window cannot be served so (it then goes through Qt from now on).
    bool PresentDirect(const QRegion& dirty);

    RenderContext m_context;
    bool m_bFirstPaint = true;
    bool m_bPresented = false;
    bool m_bDirect = false;
    bool m_bOverlayShown = false;  // at the last paint on screen
    std::unique_ptr<XFramePresenter> m_presenter;
    // Frame and marks put together, the window's size.
    rm::ColorMemory m_compose;
    int m_composeWidth = 0, m_composeHeight = 0;
};

}  // namespace zv
