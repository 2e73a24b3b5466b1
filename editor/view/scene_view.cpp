#include "editor/view/scene_view.h"

#include <cmath>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QStringList>

#include "editor/commands/command_ids.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/wait_cursor.h"
#include "scene/builtin_texture.h"
#include "scene/motion.h"
#include "scene/standard_scene.h"
#include "ui/hyperlink.h"

// The cursors live in the editor's resources, compiled into a static library:
// the linker keeps them only when asked.
static void InitEditorResources() {
    Q_INIT_RESOURCE(editor);
}

namespace zv {

namespace {

QCursor LoadCursor(const char* resource, Qt::CursorShape fallback) {
    const QPixmap image(QString::fromLatin1(resource));
    if (image.isNull()) return QCursor(fallback);
    return QCursor(image, 0, 0);
}

struct RenderModeCommand {
    int id;
    rm::RenderQuality quality;
};
constexpr RenderModeCommand kRenderModes[] = {
    {cmd::kRenderFlat, rm::kRenderFlat},
    {cmd::kRenderFlatUnlit, rm::kRenderUnlitFlat},
    {cmd::kRenderGouraud, rm::kRenderGouraud},
    {cmd::kRenderWireframe, rm::kRenderWireframe},
};

}  // namespace

CZenVuWnd::CZenVuWnd(ViewHost& host, QWidget* parent)
    : CRenderWnd(parent),
      m_host(&host),
      m_document(Context()),
      m_history(std::make_unique<SceneHistory>(*this)) {
    m_state.m_pStatusBar = &host;
    Context().m_pMessages = &m_sink;
    Context().m_builtinTexture = BuiltinTextureBmp();
    setFocusPolicy(Qt::StrongFocus);
    LoadCursors();
    RegisterOwnCommands();
    ResetInteraction();
}

CZenVuWnd::~CZenVuWnd() {
    if (Context().m_pScene && m_nTickCallbackId) Context().m_pScene->DeleteMoveCallback(m_nTickCallbackId);
    m_state.m_pSelected = nullptr;
    // The objects go without being unloaded: their engine objects leave with
    // the scene frame the render window releases.
    m_document.m_objects.clear();
    m_document.m_nObjectCount = 0;
    Context().m_pMessages = nullptr;
}

void CZenVuWnd::LoadCursors() {
    InitEditorResources();
    m_hCursorRotate = LoadCursor(":/editor/cursors/rotate.png", Qt::SizeAllCursor);
    m_hCursorScale = LoadCursor(":/editor/cursors/scale.png", Qt::SizeFDiagCursor);
    m_hCursorZPos = LoadCursor(":/editor/cursors/zpos.png", Qt::SizeVerCursor);
    m_hCursorArea = LoadCursor(":/editor/cursors/area.png", Qt::CrossCursor);
    m_hCursorPan = LoadCursor(":/editor/cursors/pan.png", Qt::SizeAllCursor);
    m_hCursorZoom = LoadCursor(":/editor/cursors/zoom.png", Qt::SizeVerCursor);
    m_hCursorMode = QCursor(Qt::ArrowCursor);
}

// ---- commands ----

void CZenVuWnd::RegisterCommand(int id, std::function<void()> handler,
                                std::function<void(CommandState&)> update) {
    m_commands[id] = Command{std::move(handler), std::move(update)};
}

void CZenVuWnd::RegisterOwnCommands() {
    for (const RenderModeCommand& mode : kRenderModes) {
        const rm::RenderQuality quality = mode.quality;
        RegisterCommand(
            mode.id, [this, quality] { OnRenderMode(quality); },
            [this, quality](CommandState& state) {
                state.checkable = true;
                state.checked = m_nQuality == quality;
            });
    }
    RegisterCommand(cmd::kResetZoom, [this] { OnResetZoom(); });
    RegisterCommand(cmd::kRestoreFrontView, [this] { OnRestoreFrontView(); });
    RegisterCommand(cmd::kToggleFullscreen, [this] { OnToggleFullscreen(); });
    RegisterCommand(cmd::kQuickHelp, [this] { OnQuickHelp(); });
    RegisterCommand(cmd::kFileNew, [this] { OnFileNew(); });
    RegisterCommand(cmd::kFileOpen, [this] { OnFileOpen(); });
    RegisterCommand(cmd::kFileSave, [this] { Save(); });
    RegisterCommand(cmd::kFileSaveAs, [this] { OnFileSaveAs(); });
    RegisterCommand(cmd::kAppExit, [this] { OnAppExit(); });
    RegisterCommand(cmd::kInsertObject, [this] { OnInsertObject(); });
    RegisterCommand(cmd::kDeleteObject, [this] { OnDeleteObject(); });
    RegisterCommand(cmd::kBackgroundColor, [this] { OnBackgroundColor(); });
    RegisterCommand(cmd::kBackgroundImage, [this] { OnBackgroundImage(); });
    RegisterCommand(cmd::kRemoveBackgroundImage, [this] { OnRemoveBackgroundImage(); });
    RegisterInteractionCommands();
    RegisterAnimationCommands();
    RegisterCaptureCommands();
    RegisterPackageCommands();
    RegisterGifCommands();
    RegisterObjectCommands();
    RegisterComfortCommands();
}

bool CZenVuWnd::HasCommand(int id) const {
    return m_commands.count(id) != 0;
}

bool CZenVuWnd::OnCommand(int id) {
    const auto it = m_commands.find(id);
    if (it == m_commands.end()) return false;
    // A copy: the handler may register commands of its own.
    const std::function<void()> run = it->second.run;
    // A command that changes the scene becomes one undo step.
    m_history->RunCommand(id, run);
    return true;
}

bool CZenVuWnd::OnUpdateCommand(int id, CommandState& state) {
    const auto it = m_commands.find(id);
    if (it == m_commands.end() || !it->second.update) return false;
    it->second.update(state);
    return true;
}

// ---- state, title and status ----

void CZenVuWnd::ResetInteraction() {
    m_bDragging = false;
    m_state.m_nDeltaX = m_state.m_nDeltaY = 0;
    m_state.m_pSelected = nullptr;
    m_state.m_nMode = kModeMove;
    m_bAreaSelecting = false;
    m_bAreaArmed = false;
    m_state.m_bModified = 0;
    m_strFileName.clear();
    m_strFileFolder.clear();
    m_state.m_fZoom = -50.0f;
}

void CZenVuWnd::SetStatus(int pane, const std::string& text) {
    m_host->SetStatusText(pane, text);
}

void CZenVuWnd::UpdateTitle() {
    m_host->SetTitle(m_strFileName.empty() ? "ZenVu" : "ZenVu - " + m_strFileName);
}

void CZenVuWnd::ShowObjectCount() {
    char text[48];
    std::snprintf(text, sizeof text, "%d Visual Objects", m_document.m_nObjectCount);
    SetStatus(1, text);
}

// ---- orientation snapshots ----

void CZenVuWnd::SaveAllOrientations() {
    for (const auto& object : m_document.m_objects) object->SaveOrientation();
}

void CZenVuWnd::RestoreAllOrientations() {
    for (const auto& object : m_document.m_objects) object->RestoreOrientation();
    // Going back to the snapshot is no change of its own: the flag stays as
    // the user's changes left it (Stop, Reset and leaving the GIF layout then
    // ask nothing on close for a scene that was saved). A file written while
    // the objects were turned holds the snapshot too (WithSnapshotOrientations).
}

void CZenVuWnd::SavePivotOrientation() {
    const RenderContext& c = Context();
    if (c.m_pPivot) c.m_pPivot->GetOrientation(c.m_pScene.get(), m_vPivotDir, m_vPivotUp);
}

void CZenVuWnd::RestorePivotOrientation() {
    const RenderContext& c = Context();
    if (c.m_pPivot) c.m_pPivot->SetOrientation(c.m_pScene.get(), m_vPivotDir, m_vPivotUp);
}

// ---- window ----

void CZenVuWnd::UpdateMoveScale(int divisor) {
    if (divisor != 0) m_state.m_fMoveScale = static_cast<float>(25.0 / divisor);
}

void CZenVuWnd::paintEvent(QPaintEvent* event) {
    if (!m_bViewPainted) {
        m_bViewPainted = true;
        // The client rectangle runs from 0 to width (right edge exclusive).
        const int left = 0, right = width();
        UpdateMoveScale(right - (left + right) / 2 - left);
        SetStatus(1, "0 Visual Objects");
        SetStatus(2, "Move");
    }
    CRenderWnd::paintEvent(event);
}

bool CZenVuWnd::HasOverlay() const {
    return (m_state.m_pSelected && !m_state.m_bGifMode) || m_bAreaSelecting;
}

void CZenVuWnd::PaintOverlay(QPainter& painter) {
    painter.save();
    PaintSelectionMark(painter);
    painter.restore();
    PaintAreaOverlay(painter);
}

void CZenVuWnd::resizeEvent(QResizeEvent* event) {
    CRenderWnd::resizeEvent(event);
    const int cx = event->size().width();
    const int left = 0, right = width();
    m_state.m_nDeltaX = m_state.m_nDeltaY = 0;
    UpdateMoveScale(cx - (left + right) / 2);
}

// ---- scene ----

bool CZenVuWnd::CreateScene() {
    CWaitCursor wait;
    RenderContext& c = Context();
    // The results are not examined: a missing part fails quietly later.
    SetUpStandardScene(c, c.m_pDevice, m_state.m_fZoom);
    if (c.m_pScene) {
        m_nTickCallbackId = c.m_pScene->AddMoveCallback([this](rm::Frame&, float) { TickCallback(); });
    }
    return true;
}

bool CZenVuWnd::RenderPass() {
    RenderContext& c = Context();
    if (!c.m_pScene || !c.m_pViewport || !c.m_pDevice || m_bGifRunning) return false;
    c.m_pScene->Move(1.0f);
    // The tick has applied a released drag's last movement.
    m_history->CommitPendingDrag();
    bool ok = c.m_pViewport->Clear();
    ok = c.m_pViewport->Render(*c.m_pScene) && ok;
    ok = c.m_pDevice->Update() && ok;
    return ok;
}

void CZenVuWnd::TickCallback() {
    EditorState& s = m_state;
    RenderContext& c = Context();
    if (s.m_bGifMode) return;
    if (s.m_nMode == kModeAnimate) {
        MotionStep(m_document);
        return;
    }
    if (s.m_nMode == kModePan) {
        if (c.m_pPivot) {
            // Angles worked out in double and rounded once, so 10 pixels
            // turn by exactly the float nearest 0.1.
            if (s.m_nDeltaX != 0)
                c.m_pPivot->AddRotation(rm::CombineType::After, 0.0f, 1.0f, 0.0f,
                                        static_cast<float>(s.m_nDeltaX * 0.01));
            if (s.m_nDeltaY != 0)
                c.m_pPivot->AddRotation(rm::CombineType::Before, 1.0f, 0.0f, 0.0f,
                                        static_cast<float>(-s.m_nDeltaY * 0.01));
        }
        s.m_nDeltaX = s.m_nDeltaY = 0;
        return;
    }
    if (s.m_nMode == kModeZoom) {
        // The camera's own drag: like Pan it needs no selection.
        if (s.m_nDeltaX == 0 && s.m_nDeltaY == 0) return;
        ZoomBy(s.m_nDeltaY);
        s.m_bModified = 1;
        s.m_nDeltaX = s.m_nDeltaY = 0;
        return;
    }
    CVisualObject* selected = s.m_pSelected;
    if (!selected || !selected->m_pFrame) return;
    const rm::Frame* scene = c.m_pScene.get();
    rm::Frame& frame = *selected->m_pFrame;
    // A turn set by the previous tick is applied once, then stopped here.
    if (s.m_nMode == kModeRotate) frame.SetRotation(scene, 0.0f, 0.0f, 0.0f, 0.0f);
    const int dx = s.m_nDeltaX, dy = s.m_nDeltaY;
    if (dx == 0 && dy == 0) return;
    const rm::Vector3 p = frame.GetPosition(scene);

    switch (s.m_nMode) {
        case kModeMove:
            selected->MoveBy(scene, static_cast<float>(dx) * s.m_fMoveScale,
                             static_cast<float>(dy) * s.m_fMoveScale, 0.0f);
            break;
        case kModeRotate: {
            // The drag length is a float; the rest is double, rounded once.
            const float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
            const double e = std::sqrt(static_cast<double>(d * d) + 2500.0);
            if (d != 0.0f && e != 0.0)
                frame.SetRotation(scene, static_cast<float>(dy) / d, static_cast<float>(-dx) / d, 0.0f,
                                  static_cast<float>(d / e));
            break;
        }
        case kModeScale:
            selected->ScaleBy(dy > 0 ? 1.1f : 0.9f);
            break;
        case kModeZPosition: {
            const int k = -((dx + dy) / 2);
            selected->SetPosition(scene, p.x, p.y, static_cast<float>(p.z + k * 0.05));
            break;
        }
        default:
            return;
    }
    s.m_bModified = 1;
    char text[64];
    std::snprintf(text, sizeof text, "Zoom = %2.0f\n", static_cast<double>(s.m_fZoom));
    SetStatus(0, text);
    s.m_nDeltaX = s.m_nDeltaY = 0;
}

// ---- render modes and views ----

void CZenVuWnd::OnRenderMode(rm::RenderQuality quality) {
    m_nQuality = quality;
    for (const auto& object : m_document.m_objects)
        if (object->m_pMeshBuilder) object->m_pMeshBuilder->SetQuality(quality);
}

void CZenVuWnd::OnResetZoom() {
    m_state.m_fZoom = -50.0f;
    const RenderContext& c = Context();
    if (c.m_pCamera) c.m_pCamera->SetPosition(c.m_pScene.get(), 0.0f, 0.0f, -50.0f);
}

void CZenVuWnd::OnRestoreFrontView() {
    m_state.m_nMode = kModeNone;
    const RenderContext& c = Context();
    if (c.m_pPivot) c.m_pPivot->SetOrientation(c.m_pScene.get(), {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f});
    m_state.m_nMode = kModeMove;
}

void CZenVuWnd::OnToggleFullscreen() {
    if (!m_host->IsFullScreen())
        m_host->EnterFullScreen();
    else
        m_host->LeaveSpecialLayout();
}

// The help page is looked for in the current directory first, then in the
// program folder (where the start-up copies it) and in the installation's data
// folder: a file named at start-up or a file dialog may have moved the current
// directory anywhere. Where none holds it, the bare
// name goes to the opener, which reports it as not found.
namespace {

std::string QuickHelpPage() {
    const QString name = QStringLiteral("zenvuhlp.html");
    if (QFileInfo(name).isFile()) return name.toStdString();
    QStringList folders{QString::fromStdString(ProgramDir())};
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        folders << exeDir + "/../share/zenvu/examples";
    }
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        const QFileInfo page(QDir(folder), name);
        if (page.isFile()) return QDir::cleanPath(page.absoluteFilePath()).toStdString();
    }
    return name.toStdString();
}

}  // namespace

void CZenVuWnd::OnQuickHelp() {
    OpenLinkWithReport(QuickHelpPage());
}

}  // namespace zv
