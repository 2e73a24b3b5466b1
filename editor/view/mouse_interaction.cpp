// The scene view's mouse: the interaction mode commands, picking, the left
// drag, Copy Area, the right-button context popups and the cursor. The handlers
// only record pointer movement; the tick applies it.
#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "editor/commands/command_ids.h"
#include "editor/commands/string_table.h"
#include "editor/view/context_menu.h"
#include "editor/view/scene_view.h"
#include "platform/message_box.h"

namespace zv {

namespace {

using Kind = MenuItem::Kind;

MenuItem Item(const char* text, int id) {
    return MenuItem{Kind::Command, text, id, {}};
}
MenuItem Separator() {
    return MenuItem{Kind::Separator, nullptr, 0, {}};
}
MenuItem Popup(const char* text, std::vector<MenuItem> items) {
    return MenuItem{Kind::Popup, text, 0, std::move(items)};
}

// The colour of the Copy Area rectangle.
const QColor kAreaColour(0, 128, 0);

struct ModeCommand {
    int id;
    InteractionMode mode;
    const char* name;  // status pane 2
};
constexpr ModeCommand kModeCommands[] = {
    {cmd::kModeMove, kModeMove, "Move"},    {cmd::kModeRotate, kModeRotate, "Rotate"},
    {cmd::kModeScale, kModeScale, "Scale"}, {cmd::kModeZPosition, kModeZPosition, "Z Position"},
    {cmd::kModeZoom, kModeZoom, "Zoom"},
};

// The rectangle between two corners, left <= right and top <= bottom, as wide
// as right - left (the far corners are outside, as with Windows rectangles).
QRect AreaBetween(const QPoint& a, const QPoint& b) {
    const int left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    const int top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
    return QRect(left, top, right - left, bottom - top);
}

const char* ModeName(InteractionMode mode) {
    for (const ModeCommand& command : kModeCommands)
        if (command.mode == mode) return command.name;
    return "Pan";
}

void BuildPopup(QMenu& menu, const std::vector<MenuItem>& items, const CZenVuWnd& view) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case Kind::Separator:
                menu.addSeparator();
                break;
            case Kind::Popup:
                BuildPopup(*menu.addMenu(QString::fromLatin1(item.text)), item.items, view);
                break;
            case Kind::Command: {
                QAction* action = menu.addAction(QString::fromLatin1(item.text));
                action->setData(item.id);
                // Commands of features not built yet have no handler here.
                action->setEnabled(view.HasCommand(item.id));
                break;
            }
        }
    }
}

}  // namespace

const std::vector<MenuItem>& ContextMenu() {
    static const std::vector<MenuItem> menu = {
        Popup(
            "Visual",
            {
                Popup("Position", {Item("Move", cmd::kModeMove), Item("Z Position", cmd::kModeZPosition),
                                   Item("Manual Pos...", cmd::kManualPosition)}),
                Popup("Rotation",
                      {Item("Rotate", cmd::kModeRotate), Item("Restore", cmd::kRestoreOrientation),
                       Item("Manual Rot...", cmd::kManualRotation), Item("Restore All", cmd::kRestoreAll)}),
                Popup("Scale", {Item("Scale", cmd::kModeScale), Item("Manual Scale...", cmd::kManualScale)}),
                Separator(),
                Item("Color...", cmd::kObjectColor),
                Popup("Texture", {Item("Select...", cmd::kTextureSelect), Item("Remove", cmd::kTextureRemove),
                                  Item("Transparent", cmd::kTextureTransparent),
                                  Item("Wrap Settings...", cmd::kWrapSettings)}),
                Item("Material...", cmd::kMaterial),
                Item("Motion...", cmd::kMotion),
                Separator(),
                Item("Toggle Shadow", cmd::kToggleShadow),
                Separator(),
                Item("Delete", cmd::kDeleteObject),
                Separator(),
                Item("Properties...", cmd::kProperties),
            }),
        Popup("BK",
              {
                  Item("Insert Object...", cmd::kInsertObject),
                  Separator(),
                  Popup("Background",
                        {Item("Color...", cmd::kBackgroundColor), Item("Image...", cmd::kBackgroundImage),
                         Item("Remove Image", cmd::kRemoveBackgroundImage)}),
                  Item("Pan", cmd::kModePan),
                  Item("Restore Front View", cmd::kRestoreFrontView),
                  Item("Shadow Plane...", cmd::kShadowPlane),
                  Separator(),
                  Item("Animate", cmd::kAnimate),
                  Item("Stop Animating", cmd::kStopAnimating),
                  Separator(),
                  Item("Save Bitmap...", cmd::kSaveBitmap),
                  Separator(),
                  Item("Toggle Fullscreen", cmd::kToggleFullscreen),
              }),
    };
    return menu;
}

// ---- mode commands ----

void CZenVuWnd::RegisterInteractionCommands() {
    for (const ModeCommand& command : kModeCommands) {
        const InteractionMode mode = command.mode;
        if (mode == kModeZoom) {
            // Zoom is never shown pressed.
            RegisterCommand(command.id, [this, mode] { OnModeCommand(mode); });
            continue;
        }
        RegisterCommand(
            command.id, [this, mode] { OnModeCommand(mode); },
            [this, mode](CommandState& state) {
                state.checkable = true;
                state.checked = m_state.m_nMode == mode;
            });
    }
    RegisterCommand(
        cmd::kModePan, [this] { OnPan(); },
        [this](CommandState& state) {
            state.checkable = true;
            state.checked = m_state.m_nMode == kModePan;
        });
    RegisterCommand(cmd::kCopyArea, [this] { OnCopyArea(); });

    setMouseTracking(true);
    // The right press shows the popups itself.
    setContextMenuPolicy(Qt::PreventContextMenu);
    m_trackPopup = [](QMenu& menu, const QPoint& screenPos) { return menu.exec(screenPos); };
}

void CZenVuWnd::OnModeCommand(InteractionMode mode) {
    m_state.m_nMode = mode;
    switch (mode) {
        case kModeRotate:
            m_hCursorMode = m_hCursorRotate;
            break;
        case kModeScale:
            m_hCursorMode = m_hCursorScale;
            break;
        case kModeZPosition:
            m_hCursorMode = m_hCursorZPos;
            break;
        case kModeZoom:
            m_hCursorMode = m_hCursorZoom;
            break;
        default:
            break;  // Move shows the arrow and keeps the mode cursor
    }
    SetStatus(2, ModeName(mode));
    ApplyCursor();
}

void CZenVuWnd::OnPan() {
    if (m_state.m_nMode == kModePan) {
        OnModeCommand(kModeMove);
        return;
    }
    m_state.m_nMode = kModePan;
    m_hCursorMode = m_hCursorPan;
    SetStatus(2, "Pan");
    ApplyCursor();
}

void CZenVuWnd::OnCopyArea() {
    m_bAreaArmed = true;
}

void CZenVuWnd::ApplyCursor() {
    if (m_bAreaSelecting)
        setCursor(m_hCursorArea);
    else if (m_state.m_nMode & kModeMove)
        unsetCursor();  // the arrow
    else
        setCursor(m_hCursorMode);
}

// ---- picking ----

bool CZenVuWnd::PickAt(int x, int y) {
    auto& objects = m_document.m_objects;
    if (objects.empty()) {
        m_state.m_pSelected = nullptr;
        SetStatus(1, "");
        return false;
    }
    const RenderContext& c = Context();
    if (c.m_pViewport) {
        const std::vector<rm::PickResult> hits = c.m_pViewport->Pick(x, y);
        if (!hits.empty()) {
            // The nearest hit; the object is the one whose own frame carries the
            // visual, the innermost frame of the path that belongs to an object.
            const auto& frames = hits.front().frames;
            for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
                if (!*frame) continue;
                for (const auto& object : objects) {
                    if (object->m_pFrame != *frame) continue;
                    m_state.m_pSelected = object.get();
                    SetStatus(1, object->m_szMeshFile);
                    return true;
                }
            }
        }
    }
    // Nothing of an object under the pointer: the selection stays as it was.
    SetStatus(1, "");
    return false;
}

// ---- mouse messages ----

void CZenVuWnd::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        OnRightButtonDown(point);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        CRenderWnd::mousePressEvent(event);
        return;
    }
    if (m_state.m_bGifMode) {
        // The caption-less GIF layout is moved by dragging its client area,
        // once the pointer has moved a little: a plain click moves nothing.
        if (QWidget* window = m_host->MainWindow()) {
            m_bWindowGrabbed = true;
            m_ptMoveGrab = event->globalPosition().toPoint();
            m_ptMoveWindow = window->pos();
        }
        event->accept();
        return;
    }
    m_ptLast = point;
    if (m_bAreaArmed) {
        m_bAreaSelecting = true;
        m_ptAnchor = point;
        m_bDragging = true;
        ApplyCursor();
        update();
    } else if (PickAt(point.x(), point.y()) || m_state.m_nMode == kModePan || m_state.m_nMode == kModeZoom) {
        // The press grabs the mouse until the release. Pan and Zoom move the
        // camera and start anywhere; a drag of an object is one undo step.
        m_bDragging = true;
        const int mode = m_state.m_nMode;
        if (mode == kModeMove || mode == kModeRotate || mode == kModeScale || mode == kModeZPosition)
            m_history->BeginDrag(ModeName(static_cast<InteractionMode>(mode)));
    }
    event->accept();
}

void CZenVuWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (m_bWindowGrabbed) {
        const QPoint global = event->globalPosition().toPoint();
        QWidget* window = m_host->MainWindow();
        if (!m_bMovingWindow && window &&
            (global - m_ptMoveGrab).manhattanLength() >= QApplication::startDragDistance()) {
            // The window manager moves it where there is one (from here on,
            // so it trails the pointer by the few pixels moved so far); else
            // the view moves it.
            if (m_host->StartWindowDrag())
                m_bWindowGrabbed = false;
            else
                m_bMovingWindow = true;
        }
        if (m_bMovingWindow && window) window->move(m_ptMoveWindow + global - m_ptMoveGrab);
        event->accept();
        return;
    }
    if (m_bAreaSelecting) {
        m_ptLast = point;
        char text[48];
        std::snprintf(text, sizeof text, "%d, %d", m_ptAnchor.x() - point.x(), m_ptAnchor.y() - point.y());
        SetStatus(0, text);
        update();
    } else if (m_bDragging && point != m_ptLast) {
        m_state.m_nDeltaX = point.x() - m_ptLast.x();
        m_state.m_nDeltaY = m_ptLast.y() - point.y();
        m_ptLast = point;
    }
    ApplyCursor();
    event->accept();
}

void CZenVuWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CRenderWnd::mouseReleaseEvent(event);
        return;
    }
    if (m_bWindowGrabbed) {
        m_bWindowGrabbed = m_bMovingWindow = false;
        event->accept();
        return;
    }
    if (m_bDragging) {
        m_bDragging = false;
        m_history->EndDrag();
        if (m_bAreaSelecting) {
            // The last position moved to, not the release point.
            const QRect area = AreaBetween(m_ptAnchor, m_ptLast);
            m_bAreaSelecting = false;
            m_bAreaArmed = false;
            ApplyCursor();
            update();  // takes the rectangle off before the pixels are read
            CopyAreaToClipboard(area);
            AfxMessageBox("Area copied to clipboard", MB_ICONINFORMATION);
        }
    }
    SetStatus(0, LoadStringResource(kIdsIdleMessage));
    event->accept();
}

void CZenVuWnd::OnRightButtonDown(const QPoint& point) {
    if (m_state.m_bGifMode) return;
    OnModeCommand(kModeMove);
    const bool hit = PickAt(point.x(), point.y());
    const MenuItem& popup = ContextMenu()[hit ? kContextVisualPopup : kContextBackgroundPopup];
    QMenu menu(this);
    menu.setTitle(QString::fromLatin1(popup.text));
    BuildPopup(menu, popup.items, *this);
    QAction* chosen = m_trackPopup ? m_trackPopup(menu, mapToGlobal(point)) : nullptr;
    if (!chosen) return;
    bool ok = false;
    const int id = chosen->data().toInt(&ok);
    if (ok && id != 0) OnCommand(id);
}

void CZenVuWnd::PaintAreaOverlay(QPainter& painter) {
    if (!m_bAreaSelecting) return;
    painter.setPen(kAreaColour);
    painter.setBrush(Qt::NoBrush);
    // The outline runs through both corners; a press alone shows one pixel.
    if (m_ptAnchor == m_ptLast)
        painter.drawPoint(m_ptAnchor);
    else
        painter.drawRect(QRect(m_ptAnchor, m_ptLast).normalized().adjusted(0, 0, -1, -1));
}

}  // namespace zv
