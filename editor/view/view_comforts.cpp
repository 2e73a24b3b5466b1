// What a desktop 3D editor is expected to have besides its own commands:
// Edit > Undo and Redo, the mouse wheel zooming the camera, View > Fit All,
// files dropped on the window, and a mark on the selected object.
//
// The wheel moves the camera along its line of sight, 2.4 scene units a notch
// (120 eighths of a degree; the step of a 240-pixel Zoom drag), so the picture
// grows or shrinks about the view's centre and never jumps, however the pivot
// is turned. The zoom read-out shows the camera's z as after a drag. Zooming
// moves the camera only, so unlike the drag it does not mark the scene
// modified. The Zoom drag itself keeps its way: it puts the camera back on the
// scene's z axis.
//
// Fit All keeps the camera's turn and moves it to the nearest place from which
// every object's bounding box shows inside the viewport, centred in the view.
//
// The selection mark is the outline of the selected object's bounding box,
// painted over the picture on screen only: Save Bitmap, Copy Area and the GIF
// frames read the rendered frame itself and never see it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QWheelEvent>

#include "editor/commands/command_ids.h"
#include "editor/view/scene_view.h"
#include "platform/message_box.h"
#include "platform/wait_cursor.h"

namespace zv {

namespace {

// Pixels of Zoom drag per eighth of a degree of wheel turn.
constexpr int kWheelPixelsPerUnit = 2;
// The share of the view Fit All leaves the objects, and how far beyond the
// front plane the nearest corner stays.
constexpr float kFitMargin = 0.9f;
constexpr float kFitFrontMargin = 1.05f;
const QColor kSelectionColour(255, 140, 0);

constexpr const char* kMeshExtensions[] = {"x", "obj", "3ds", "ply", "stl", "gltf", "glb", "dae"};

std::array<rm::Vector3, 8> BoxCorners(const rm::Box& box) {
    std::array<rm::Vector3, 8> corners;
    for (int i = 0; i < 8; ++i)
        corners[static_cast<std::size_t>(i)] = {(i & 1) ? box.max.x : box.min.x,
                                                (i & 2) ? box.max.y : box.min.y,
                                                (i & 4) ? box.max.z : box.min.z};
    return corners;
}

// Where the camera, turned by axes right, up, dir, stands nearest the points
// while showing all of them, the picture centred on them: false for none.
//
// In the camera's axes a point p is inside the view from camera place c when
// |p.r - c.r| <= kx (p.d - c.d) and |p.u - c.u| <= ky (p.d - c.d). Across, the
// conditions reduce to c.r - kx c.d >= A and c.r + kx c.d <= B with A the
// largest p.r - kx p.d and B the smallest p.r + kx p.d: the nearest place is
// c.d = (B - A) / (2 kx), centred at c.r = (A + B) / 2; likewise up and down.
// The nearer of the two, and the front plane, decide the distance.
bool SolveFitPlace(const std::vector<rm::Vector3>& points, const rm::Vector3& right, const rm::Vector3& up,
                   const rm::Vector3& dir, float kx, float ky, float front, rm::Vector3& place) {
    if (points.empty() || kx <= 0.0f || ky <= 0.0f) return false;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double a = -kInf, b = kInf, cLow = -kInf, d = kInf, nearest = kInf;
    for (const rm::Vector3& p : points) {
        const double pr = rm::Dot(p, right), pu = rm::Dot(p, up), pd = rm::Dot(p, dir);
        a = std::max(a, pr - kx * pd);
        b = std::min(b, pr + kx * pd);
        cLow = std::max(cLow, pu - ky * pd);
        d = std::min(d, pu + ky * pd);
        nearest = std::min(nearest, pd);
    }
    const double along = std::min({(b - a) / (2.0 * kx), (d - cLow) / (2.0 * ky), nearest - front});
    const double across = (a + b) / 2.0, upward = (cLow + d) / 2.0;
    if (!std::isfinite(along) || !std::isfinite(across) || !std::isfinite(upward)) return false;
    const auto at = [&](float r, float u, float f) {
        return static_cast<float>(across * r + upward * u + along * f);
    };
    place = {at(right.x, up.x, dir.x), at(right.y, up.y, dir.y), at(right.z, up.z, dir.z)};
    return true;
}

std::string Lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

bool IsMeshFile(const QFileInfo& file) {
    const std::string suffix = Lower(file.suffix().toStdString());
    for (const char* extension : kMeshExtensions)
        if (suffix == extension) return true;
    // A DirectX file is one whatever its name.
    std::ifstream in(file.filePath().toStdString(), std::ios::binary);
    char magic[4] = {};
    return in.read(magic, 4) && std::string(magic, 4) == "xof ";
}

}  // namespace

void CZenVuWnd::RegisterComfortCommands() {
    auto usable = [this] { return m_state.m_nMode != kModeAnimate && !m_state.m_bGifMode && !m_bDragging; };
    RegisterCommand(
        cmd::kEditUndo,
        [this, usable] {
            if (usable()) m_history->Undo();
        },
        [this, usable](CommandState& state) {
            state.enabled = usable() && m_history->CanUndo();
            const std::string name = m_history->UndoName();
            state.text = name.empty() ? "&Undo" : "&Undo " + name;
        });
    RegisterCommand(
        cmd::kEditRedo,
        [this, usable] {
            if (usable()) m_history->Redo();
        },
        [this, usable](CommandState& state) {
            state.enabled = usable() && m_history->CanRedo();
            const std::string name = m_history->RedoName();
            state.text = name.empty() ? "&Redo" : "&Redo " + name;
        });
    // The GIF layout keeps its camera, as it does against the wheel.
    RegisterCommand(
        cmd::kFitAll,
        [this] {
            if (!m_state.m_bGifMode) OnFitAll();
        },
        [this](CommandState& state) { state.enabled = !m_state.m_bGifMode; });
}

// ---- zoom ----

void CZenVuWnd::ZoomBy(int dy) {
    RenderContext& c = Context();
    m_state.m_fZoom = static_cast<float>(m_state.m_fZoom + dy * 0.01);
    if (c.m_pCamera) c.m_pCamera->SetPosition(c.m_pScene.get(), 0.0f, 0.0f, m_state.m_fZoom);
    ShowZoom();
}

void CZenVuWnd::ShowZoom() {
    char text[64];
    std::snprintf(text, sizeof text, "Zoom = %2.0f\n", static_cast<double>(m_state.m_fZoom));
    SetStatus(0, text);
}

void CZenVuWnd::PlaceCamera(const rm::Vector3& place) {
    RenderContext& c = Context();
    if (!c.m_pCamera) return;
    c.m_pCamera->SetPosition(c.m_pScene.get(), place.x, place.y, place.z);
    // The zoom value stays the camera's z in the scene, as a zoom drag has it.
    m_state.m_fZoom = place.z;
    ShowZoom();
}

void CZenVuWnd::wheelEvent(QWheelEvent* event) {
    const int units = event->angleDelta().y();
    RenderContext& c = Context();
    if (m_state.m_bGifMode || units == 0 || !c.m_pCamera || !c.m_pScene) {
        event->ignore();
        return;
    }
    // The camera moves along its own line of sight, so the point at the
    // centre of the view stays there whatever the turn and place of the
    // camera; on the front view that is exactly the Zoom drag's step.
    // Worked out in double and rounded once, as the drag does.
    const double step = units * kWheelPixelsPerUnit * 0.01;
    const rm::Vector3 dir = rm::Normalize(c.m_pCamera->GetWorldTransform().Row(2));
    const rm::Vector3 at = c.m_pCamera->GetPosition(c.m_pScene.get());
    const auto move = [step](float from, float along) { return static_cast<float>(from + along * step); };
    PlaceCamera({move(at.x, dir.x), move(at.y, dir.y), move(at.z, dir.z)});
    update();
    event->accept();
}

void CZenVuWnd::OnFitAll() {
    RenderContext& c = Context();
    if (!c.m_pScene || !c.m_pCamera || !c.m_pViewport) return;
    std::vector<rm::Vector3> points;
    for (const auto& object : m_document.m_objects) {
        if (!object->m_pMeshBuilder || !object->m_pFrame) continue;
        const rm::Matrix4 world = object->m_pFrame->GetWorldTransform();
        for (const rm::Vector3& corner : BoxCorners(object->m_pMeshBuilder->GetBox()))
            points.push_back(rm::TransformPoint(corner, world));
    }
    if (points.empty()) {
        OnResetZoom();
        return;
    }
    const rm::Viewport& viewport = *c.m_pViewport;
    const float larger = static_cast<float>(std::max(viewport.GetWidth(), viewport.GetHeight()));
    if (larger <= 0.0f) return;
    // |c.x| <= c.z field / front (width / larger side) keeps a point inside the viewport.
    const float field = viewport.GetField() / viewport.GetFront() * kFitMargin;
    const float kx = field * static_cast<float>(viewport.GetWidth()) / larger;
    const float ky = field * static_cast<float>(viewport.GetHeight()) / larger;
    const float front = viewport.GetFront() * kFitFrontMargin;

    // The camera keeps its turn and looks at the objects from where they all
    // show, centred.
    const rm::Matrix4 camera = c.m_pCamera->GetWorldTransform();
    rm::Vector3 place;
    if (!SolveFitPlace(points, rm::Normalize(camera.Row(0)), rm::Normalize(camera.Row(1)),
                       rm::Normalize(camera.Row(2)), kx, ky, front, place))
        return;
    PlaceCamera(place);
    update();
}

// ---- the selection mark ----

void CZenVuWnd::PaintSelectionMark(QPainter& painter) {
    const CVisualObject* selected = m_state.m_pSelected;
    const RenderContext& c = Context();
    if (!selected || m_state.m_bGifMode || !c.m_pViewport || !HasPresentedFrame()) return;
    const bool listed = std::any_of(m_document.m_objects.begin(), m_document.m_objects.end(),
                                    [selected](const auto& object) { return object.get() == selected; });
    if (!listed || !selected->m_pMeshBuilder || !selected->m_pFrame) return;

    const rm::Viewport& viewport = *c.m_pViewport;
    const rm::Matrix4 toCamera = selected->m_pFrame->GetWorldTransform() * viewport.ViewMatrix();
    std::array<rm::Vector3, 8> corners = BoxCorners(selected->m_pMeshBuilder->GetBox());
    for (rm::Vector3& corner : corners) corner = rm::TransformPoint(corner, toCamera);

    painter.setPen(QPen(kSelectionColour, 1));
    const bool perspective = viewport.GetProjection() == rm::ProjectionType::Perspective;
    const float front = viewport.GetFront();
    for (int a = 0; a < 8; ++a) {
        for (int bit = 1; bit < 8; bit <<= 1) {
            const int b = a | bit;
            if (b == a) continue;
            rm::Vector3 p = corners[static_cast<std::size_t>(a)], q = corners[static_cast<std::size_t>(b)];
            if (perspective) {
                // The part of the edge in front of the front plane.
                if (p.z < front && q.z < front) continue;
                if (p.z < front || q.z < front) {
                    const float t = (front - p.z) / (q.z - p.z);
                    const rm::Vector3 cut{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, front};
                    (p.z < front ? p : q) = cut;
                }
            }
            const rm::Vector3 s = viewport.ProjectCameraPoint(p), e = viewport.ProjectCameraPoint(q);
            painter.drawLine(QPointF(s.x, s.y), QPointF(e.x, e.y));
        }
    }
}

// ---- dropped files ----

void CZenVuWnd::DropFiles(const std::vector<std::string>& paths) {
    std::vector<QFileInfo> scenes, meshes;
    std::string refused;
    for (const std::string& path : paths) {
        const QFileInfo file(QString::fromStdString(path));
        if (file.isFile() && Lower(file.suffix().toStdString()) == "zvw")
            scenes.push_back(file);
        else if (file.isFile() && IsMeshFile(file))
            meshes.push_back(file);
        else
            refused += "\n" + (file.fileName().isEmpty() ? path : file.fileName().toStdString());
    }
    if (scenes.size() > 1) {
        AfxMessageBox("Only one scene file can be opened at a time.", MB_OK);
        return;
    }
    // As after a file dialog: the file's folder becomes current and the file
    // goes by its bare name, so that a saved scene names it so too.
    if (!scenes.empty()) {
        QDir::setCurrent(scenes.front().absolutePath());
        OpenScene(scenes.front().fileName().toStdString());
    }
    if (!meshes.empty()) {
        std::string failed;
        m_history->Record(meshes.size() == 1 ? "Insert Object" : "Insert Objects", [&] {
            CWaitCursor wait;
            for (const QFileInfo& mesh : meshes) {
                QDir::setCurrent(mesh.absolutePath());
                auto object = std::make_unique<CVisualObject>(Context());
                if (!object->Load(mesh.fileName().toStdString(), "")) {
                    failed += "\n" + mesh.fileName().toStdString();
                    continue;
                }
                PlaceNewObject(std::move(object));
                m_state.m_bModified = 1;
            }
        });
        if (!failed.empty()) AfxMessageBox("Unable to load file\n" + failed, MB_OK);
    }
    if (!refused.empty()) {
        AfxMessageBox(
            "ZenVu opens scene files (.zvw) and inserts mesh files (.x, .obj, .3ds, .ply, .stl, .gltf, "
            ".glb, .dae). These files are neither:\n" +
                refused,
            MB_OK);
    }
    update();
}

}  // namespace zv
