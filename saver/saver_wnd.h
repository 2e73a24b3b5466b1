// The screensaver's scene windows.
//
// CSaverWnd is a render window that ends the saver on input: the first mouse
// position it is told of is kept, and any later report elsewhere closes it (no
// threshold: one pixel is enough, a repeated report of the first place is
// not); so do a press of the left, middle or right button and any key that is
// not pressed with Alt. Alt+F4 and a close asked for by the window manager are
// ignored, so only input (or the program itself) ends the saver. The window
// deletes itself once closed.
//
// It is shown in one of three ways: full screen (on top of everything, no
// pointer, the keyboard and the pointer grabbed, every other screen covered by
// a black window, the X server's own blanking kept from starting over it), inside a window of another program
// (XScreenSaver's window or preview pane: there input does not end it, the daemon does), or as an ordinary
// window of its own, closed as any window is.
//
// CSaverSceneWnd builds the standard scene with the camera 50 units out, reads
// the scene file's header with the screensaver's reader (which hangs the motion
// step on the scene frame), and then adds one object record per tick of a
// 3000 ms timer; the tick after the last record stops the timer and closes the
// file. Its objects are deleted with the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QBasicTimer>
#include <QPoint>
#include <QTimer>

#include "scene/message_sink.h"
#include "scene/scene_document.h"
#include "scene/scene_file.h"
#include "ui/render_window.h"

namespace zv {

class CSaverWnd : public CRenderWnd {
  public:
    explicit CSaverWnd(QWidget* parent = nullptr);
    ~CSaverWnd() override;

    // Full screen on the primary screen, on top, without a pointer; other screens
    // blanked black. False when the engine is missing.
    bool CreateFullScreen();
    // Inside the foreign window windowId, filling it; input does not end the
    // saver. False when the engine is missing or there is no such window.
    bool CreateInWindow(std::uint32_t windowId);
    // An ordinary window of its own (width × height), closed as any window;
    // input does not end the saver. False when the engine is missing.
    bool CreateOwnWindow(int width, int height);

    // Lights, camera and viewport of the standard scene; an empty move callback.
    bool CreateScene() override;

    // Asks the window to close once the current event is handled, as a posted
    // WM_CLOSE does.
    void PostClose();

    // Full screen, the window holds the keyboard and the pointer from the moment
    // its scene exists. A message box can only be answered while it lets them go.
    void TakeInput();
    void ReleaseInput();

    // The first mouse position reported, (-1, -1) until then.
    QPoint m_ptFirstMouse{-1, -1};
    // Input ends the saver (full screen only).
    bool m_bEndOnInput = true;

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Lights, camera at (0, 0, -50) under the pivot and the viewport.
    bool SetUpLightsAndCamera();

  private:
    bool m_bClosing = false;
    bool m_bFullScreen = false;
    bool m_bIgnoreOutsideClose = false;
    std::vector<std::unique_ptr<QWidget>> m_blankers;
    QTimer m_keepAwake;
};

class CSaverSceneWnd : public CSaverWnd {
  public:
    explicit CSaverSceneWnd(QWidget* parent = nullptr);
    ~CSaverSceneWnd() override;

    bool CreateScene() override;

    SceneDocument& Document() { return m_document; }
    bool IsReading() const { return m_timer.isActive(); }
    // What the timer does on each tick: reads the next record, or once none is
    // left stops the timer and closes the file.
    void OnTimer();

    // Full path of the scene file to load, set before the window is created.
    std::string m_strScenePath;
    // The scene reader: the open file and archive, m_nRecords and m_nRecordsRead.
    SceneRecordStream m_stream;

    static constexpr int kRecordPeriodMs = 3000;

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    // The core's messages (a mesh that cannot be loaded) as message boxes,
    // with the keyboard and the pointer let go while the box waits.
    class BoxSink : public MessageSink {
      public:
        explicit BoxSink(CSaverWnd& window) : m_window(window) {}
        void ShowMessage(const std::string& text) override;

      private:
        CSaverWnd& m_window;
    };

    BoxSink m_sink;
    SceneDocument m_document;
    QBasicTimer m_timer;
};

}  // namespace zv
