// CZenVuWnd: the editor's scene view. It is the render window the scene is
// drawn into and the command target the frame offers every command to first.
// It owns the scene document (objects, background image, rotation settings),
// the file name of the scene and the interaction state (EditorState), which the
// tick callback and every command handler reach through the view; nothing of
// it is global.
//
// The scene itself appears on the first paint (CreateScene: lights, camera at
// z = -50 under the pivot, viewport, white background, the tick on the scene
// frame). Rendering is driven from outside: the frame's render pump calls
// RenderPass, which advances the engine one step (running the tick) and draws.
// Status texts and the title go to the ViewHost, which must outlive the view;
// message boxes and dialogs are the platform's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include "editor/objects/object_command_host.h"
#include "editor/objects/object_commands.h"
#include "editor/view/scene_history.h"
#include "editor/view/scene_view_api.h"
#include "editor/view/view_host.h"
#include "scene/scene_document.h"
#include "scene/visual_object.h"
#include "ui/render_window.h"

class QAction;
class QMenu;
class QWheelEvent;

namespace zv {

// What a left-button drag does.
enum InteractionMode : std::int32_t {
    kModeNone = 0,  // only while Restore Front View runs
    kModeMove = 1,
    kModeRotate = 2,
    kModeScale = 4,
    kModeZPosition = 8,
    kModePan = 16,
    kModeAnimate = 32,
    kModeZoom = 64,
};

// The editor's interaction state.
struct EditorState {
    std::int32_t m_nMode = kModeMove;
    CVisualObject* m_pSelected = nullptr;  // one of the document's objects, or none
    // Pointer movement since the previous mouse move, pixels; x right, y up.
    std::int32_t m_nDeltaX = 0, m_nDeltaY = 0;
    float m_fZoom = -50.0f;  // the camera's z in scene units
    std::int32_t m_bModified = 0;
    std::int32_t m_bGifMode = 0;
    float m_fMoveScale = 0.0522f;      // scene units per pixel in Move mode
    ViewHost* m_pStatusBar = nullptr;  // status panes 0 to 2
};

class CZenVuWnd : public CRenderWnd, public SceneViewApi {
  public:
    explicit CZenVuWnd(ViewHost& host, QWidget* parent = nullptr);
    ~CZenVuWnd() override;

    // ---- SceneViewApi ----
    QWidget* Widget() override { return this; }
    bool RenderPass() override;
    bool IsAnimating() const override { return m_state.m_nMode == kModeAnimate; }
    bool SaveChangesPrompt() override;
    int OpenScene(const std::string& path) override;
    int LoadMesh(const std::string& path) override;
    std::string LastLoadError() const override { return m_strLoadError; }
    int ObjectCount() const override { return m_document.m_nObjectCount; }
    void SaveAllOrientations() override;
    void RestoreAllOrientations() override;
    void SavePivotOrientation() override;
    void RestorePivotOrientation() override;
    void SetGifMode(bool on) override { m_state.m_bGifMode = on ? 1 : 0; }
    int GifFrameCount() const override { return m_nGifFrames; }
    bool IsModified() const override { return m_state.m_bModified != 0; }
    void DropFiles(const std::vector<std::string>& paths) override;

    // ---- CommandTarget ----
    bool HasCommand(int id) const override;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, CommandState& state) override;

    // ---- the scene set-up and the tick ----
    bool CreateScene() override;
    void TickCallback();

    void ResetInteraction();
    void UpdateTitle();
    void ShowObjectCount();

    // ---- commands ----
    void OnRenderMode(rm::RenderQuality quality);
    void OnResetZoom();
    void OnRestoreFrontView();
    void OnToggleFullscreen();
    void OnQuickHelp();
    // Runs write with the objects and the pivot at their snapshot while
    // animating or in the GIF layout (the scene as Stop or leaving the layout
    // returns it to), then turns them back: a file written meanwhile holds the
    // scene, not a turn of the moment.
    void WithSnapshotOrientations(const std::function<void()>& write);
    void OnFileNew();
    // New after the save question; false when that stopped it.
    bool NewScene();
    void OnFileOpen();
    void Save();
    void OnFileSaveAs();
    void OnAppExit();
    void OnInsertObject();
    void OnDeleteObject();
    void OnBackgroundColor();
    void OnBackgroundImage();
    void OnRemoveBackgroundImage();
    // Interaction modes, picking and Copy Area (mouse_interaction.cpp).
    void OnModeCommand(InteractionMode mode);
    void OnPan();
    void OnCopyArea();
    // Selects the object whose frame carries the nearest visual under (x, y).
    bool PickAt(int x, int y);
    // Animation and scene rotation (animation.cpp).
    void OnAnimate();
    void OnStopAnimating();
    void OnSceneRotation();
    // The view's pixels (view_capture.cpp): its own last rendered frame.
    void OnSaveBitmap();
    bool SaveViewBitmap(const std::string& fileName);
    bool CopyAreaToClipboard(const QRect& area);
    // What the view shows: its last rendered frame at the client size.
    QImage ClientImage() const;
    // The Create-GIF workflow (gif_commands.cpp): the Gif Settings bar's
    // buttons and Ctrl+Alt+G.
    void OnGifSetSize();
    bool CheckGifFrameCount();
    void OnGifPreview();
    void OnGifCreate();
    void CreateGif();
    // Scene packages (package_commands.cpp).
    void OnPack();
    void OnUnpack();
    // The object commands (editor/objects), routed in object_commands_view.cpp.
    CObjectCommands& ObjectCommands() { return *m_objectCommands; }
    // Undo and redo, wheel zoom, Fit All, dropped files and the selection mark
    // (view_comforts.cpp).
    void OnFitAll();
    // The camera zoom of a Zoom drag of dy pixels upward.
    void ZoomBy(int dy);
    // "Zoom = %2.0f" with the zoom value in pane 0.
    void ShowZoom();
    // The camera at place in the scene (its turn kept); the zoom value follows its z.
    void PlaceCamera(const rm::Vector3& place);
    SceneHistory& History() { return *m_history; }

    EditorState& State() { return m_state; }
    const EditorState& State() const { return m_state; }
    SceneDocument& Document() { return m_document; }
    const SceneDocument& Document() const { return m_document; }
    ViewHost& Host() const { return *m_host; }
    // Adds or replaces the handler of a command; the features built on the
    // view (mouse modes, object commands, export) register theirs here.
    void RegisterCommand(int id, std::function<void()> handler,
                         std::function<void(CommandState&)> update = {});

    // ---- fields ----
    rm::RenderQuality m_nQuality = rm::kRenderGouraud;
    rm::Vector3 m_vPivotDir{0.0f, 0.0f, 1.0f}, m_vPivotUp{0.0f, 1.0f, 0.0f};
    // The scene file opened or last saved: its bare name (empty for an
    // untitled scene), which the title shows, and its folder, absolute, where
    // Save and Pack write whatever folder the dialogs have made current since.
    std::string m_strFileName;
    std::string m_strFileFolder;
    // The folder and name together; empty for an untitled scene.
    std::string ScenePath() const;
    bool m_bDragging = false;
    bool m_bAreaSelecting = false;
    bool m_bAreaArmed = false;
    // A left press in the GIF layout grabs the window; a drag moves it (the
    // view moves it itself where no window manager does).
    bool m_bWindowGrabbed = false;
    bool m_bMovingWindow = false;
    QPoint m_ptMoveGrab, m_ptMoveWindow;
    QPoint m_ptLast, m_ptAnchor;
    std::int32_t m_nGifFrames = 40;
    // The shortest time one preview step stays on the screen.
    int m_nPreviewStepMs = 16;
    // A preview or a capture holds the scene: render passes from outside wait.
    bool m_bGifRunning = false;
    // The bitmap file Save Bitmap writes when its timer fires.
    std::string m_strPendingBitmap;
    // How long Copy Area lets the window repaint before it reads the pixels.
    int m_nCopyAreaDelayMs = 1000;
    // Shows a context popup at a screen point and answers the chosen action
    // (null when none); the default runs the menu modally.
    std::function<QAction*(QMenu& menu, const QPoint& screenPos)> m_trackPopup;
    QCursor m_hCursorRotate, m_hCursorScale, m_hCursorZPos, m_hCursorMode, m_hCursorArea, m_hCursorPan,
        m_hCursorZoom;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // The selection mark and the Copy Area rectangle.
    bool HasOverlay() const override;
    void PaintOverlay(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    struct Command {
        std::function<void()> run;
        std::function<void(CommandState&)> update;
    };
    void RegisterOwnCommands();
    void RegisterInteractionCommands();
    void RegisterAnimationCommands();
    void RegisterCaptureCommands();
    void RegisterPackageCommands();
    void RegisterGifCommands();
    void RegisterObjectCommands();
    void RegisterComfortCommands();
    void OnRightButtonDown(const QPoint& point);
    // The cursor for the mode and the Copy Area state.
    void ApplyCursor();
    // The Copy Area rectangle over the frame while it is dragged.
    void PaintAreaOverlay(QPainter& painter);
    // The outline of the selected object's box, on screen only.
    void PaintSelectionMark(QPainter& painter);
    void LoadCursors();
    // 25 scene units over half the client width; kept as it was for a width
    // that leaves nothing to divide by.
    void UpdateMoveScale(int divisor);
    // Names the scene file: m_strFileName and m_strFileFolder from a path
    // (relative ones from the current directory).
    void SetSceneFile(const std::string& path);
    // Writes the scene to ScenePath() (steps after the file name is known),
    // offering to copy the files it names that its folder lacks.
    void WriteScene();
    // Appends a loaded object at the origin, selected; a mesh without textures
    // of its own gets the built-in one.
    void PlaceNewObject(std::unique_ptr<CVisualObject> object);
    void SetStatus(int pane, const std::string& text);

    ViewHost* m_host;
    EditorState m_state;
    SceneDocument m_document;
    std::unique_ptr<SceneHistory> m_history;
    std::map<int, Command> m_commands;
    bool m_bViewPainted = false;
    int m_nTickCallbackId = 0;
    int m_nBitmapTimer = 0;      // the Save Bitmap timer while it runs
    std::string m_strLoadError;  // why the last LoadMesh failed
    std::unique_ptr<ObjectCommandHost> m_objectHost;
    std::unique_ptr<CObjectCommands> m_objectCommands;

    // The scene core's messages become message boxes.
    class MessageBoxSink : public MessageSink {
      public:
        void ShowMessage(const std::string& text) override { CRenderWnd::ShowMessage(text); }
    } m_sink;
};

}  // namespace zv
