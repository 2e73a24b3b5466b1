// Animate, Stop Animating and Scene Rotation. Animation is the Animate mode:
// the tick then runs the motion step instead of applying mouse movement. Stop
// returns every object and the camera pivot to the snapshot Animate took.
// Putting the snapshot back is no change of the scene: the modified flag ends
// as the user's own changes left it, before or during the animation, so an
// unsaved edit still asks to be saved (see RestoreAllOrientations).
#include "editor/commands/command_ids.h"
#include "editor/view/scene_rotation_dialog.h"
#include "editor/view/scene_view.h"
#include "platform/message_box.h"
#include "scene/motion.h"

namespace zv {

void CZenVuWnd::RegisterAnimationCommands() {
    RegisterCommand(cmd::kAnimate, [this] { OnAnimate(); });
    RegisterCommand(cmd::kStopAnimating, [this] { OnStopAnimating(); });
    RegisterCommand(cmd::kSceneRotation, [this] { OnSceneRotation(); });
}

void CZenVuWnd::OnAnimate() {
    // A second Animate keeps the first snapshot.
    if (m_state.m_nMode == kModeAnimate) return;
    SaveAllOrientations();
    SavePivotOrientation();
    m_state.m_nMode = kModeAnimate;
}

void CZenVuWnd::OnStopAnimating() {
    // Turnings set by the motion step go on at every engine step until stopped,
    // whatever the mode is now.
    for (const auto& object : m_document.m_objects) {
        object->SetRotation(0.0f, 0.0f, 0.0f, 0.0f);
        if (object->m_fDriftU != 0.5f || object->m_fDriftV != 0.5f) {
            object->m_fDriftU = object->m_fDriftV = 0.5f;
            ApplyDriftWrap(*object);
        }
    }
    if (m_state.m_nMode != kModeAnimate) return;
    m_state.m_nMode = kModeMove;
    // Animate and the motion step leave the flag alone, so it holds what it
    // held before Animate plus any change made while animating.
    RestoreAllOrientations();
    RestorePivotOrientation();
}

void CZenVuWnd::WithSnapshotOrientations(const std::function<void()>& write) {
    if (m_state.m_nMode != kModeAnimate && !m_state.m_bGifMode) {
        write();
        return;
    }
    const RenderContext& c = Context();
    std::vector<std::pair<std::shared_ptr<rm::Frame>, rm::Matrix4>> turned;
    for (const auto& object : m_document.m_objects)
        if (object->m_pFrame) turned.emplace_back(object->m_pFrame, object->m_pFrame->GetTransform());
    if (c.m_pPivot) turned.emplace_back(c.m_pPivot, c.m_pPivot->GetTransform());
    for (const auto& object : m_document.m_objects) object->RestoreOrientation();
    RestorePivotOrientation();
    write();
    for (const auto& [frame, transform] : turned) frame->AddTransform(rm::CombineType::Replace, transform);
}

void CZenVuWnd::OnSceneRotation() {
    CSceneRotationDlg dialog(this);
    dialog.m_bSceneRotation = m_document.m_bSceneRotation;
    dialog.m_fRotationSpeed = m_document.m_fRotationSpeed;
    if (dialog.DoModal() == IDOK) {
        m_document.m_bSceneRotation = dialog.m_bSceneRotation;
        m_document.m_fRotationSpeed = dialog.m_fRotationSpeed;
    }
    m_state.m_bModified = 1;
}

}  // namespace zv
