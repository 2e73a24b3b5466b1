/*
 * Checks what the Animate, Stop Animating and Scene Rotation commands do to a real view holding
 * one spinning cube. Each test sends commands through OnCommand, steps the engine by calling
 * RenderPass, and reads back the directions of the cube and of the pivot that turns the whole
 * scene. Scene Rotation opens a modal dialog, so its script is queued before the command is sent.
 * The mode, the modified flag and the document carry over from one command to the next within a
 * test, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include "editor/commands/command_ids.h"
#include "editor/view/scene_rotation_dialog.h"
#include "editor/view/scene_view.h"
#include "scene/motion.h"
#include "view_fixture.h"

namespace zv {
namespace {

using testing_support::ViewTest;

class AnimationTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        m_cube = InsertCube();
        ASSERT_NE(m_cube, nullptr);
        m_cube->m_nMotion = kMotionSpinY;
        m_cube->m_fVelocity = 0.1f;
        // Set to 1 so that a later check of 1 shows that Stop does not clear the flag.
        m_view->State().m_bModified = 1;
    }
    // Takes the forward direction relative to the scene root and drops the up vector, so a roll
    // about that direction would go unnoticed.
    rm::Vector3 Dir(const rm::Frame& frame) const {
        rm::Vector3 dir, up;
        frame.GetOrientation(m_view->Context().m_pScene.get(), dir, up);
        return dir;
    }
    rm::Vector3 CubeDir() const { return Dir(*m_cube->m_pFrame); }
    rm::Vector3 PivotDir() const { return Dir(*m_view->Context().m_pPivot); }
    void Steps(int n) {
        // A failed ASSERT leaves only Steps, not the test that called it.
        for (int i = 0; i < n; ++i) ASSERT_TRUE(m_view->RenderPass());
    }
    // Runs the Scene Rotation dialog, driving it with act once it shows.
    void RunSceneRotation(std::function<void(CSceneRotationDlg&)> act) {
        bool acted = false;
        // Must be queued before OnCommand: the modal dialog runs its own event loop inside that
        // call, and the callback fires there.
        QTimer::singleShot(0, m_view.get(), [&] {
            auto* dialog = dynamic_cast<CSceneRotationDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            acted = true;
            act(*dialog);
            // A refused entry leaves the dialog open; rejecting it ends the modal loop so that
            // OnCommand can return.
            if (dialog->isVisible()) dialog->reject();
        });
        m_view->OnCommand(cmd::kSceneRotation);
        EXPECT_TRUE(acted);
    }

    CVisualObject* m_cube = nullptr;
};

void ExpectNear(const rm::Vector3& v, const rm::Vector3& w) {
    EXPECT_NEAR(v.x, w.x, 1e-4f);
    EXPECT_NEAR(v.y, w.y, 1e-4f);
    EXPECT_NEAR(v.z, w.z, 1e-4f);
}

TEST_F(AnimationTest, StopPutsEverythingBackWhereAnimateFoundIt) {
    // Starting in Rotate makes both results visible: the pane keeps its text, while Stop ends in
    // Move rather than in the earlier mode.
    m_view->OnCommand(cmd::kModeRotate);
    const rm::Vector3 cubeBefore = CubeDir(), pivotBefore = PivotDir();
    ASSERT_TRUE(m_view->OnCommand(cmd::kAnimate));
    EXPECT_TRUE(m_view->IsAnimating());
    EXPECT_EQ(m_host.m_panes[2], "Rotate");  // the pane stays
    Steps(5);
    const rm::Vector3 cubeTurned = CubeDir();
    EXPECT_GT(std::abs(cubeTurned.x - cubeBefore.x), 0.1f);
    // At 0.02 radians a step, five steps turn the pivot 0.1 radians, and sin 0.1 is about 0.0998,
    // above the 0.05 limit.
    EXPECT_GT(std::abs(PivotDir().x - pivotBefore.x), 0.05f);  // scene rotation is on by default

    // A second Animate keeps the first snapshot.
    m_view->OnCommand(cmd::kAnimate);
    // Had the second Animate taken a new snapshot, Stop would return to the pose after the first
    // five steps and miss cubeBefore.
    Steps(3);
    ASSERT_TRUE(m_view->OnCommand(cmd::kStopAnimating));
    EXPECT_EQ(m_view->State().m_nMode, kModeMove);
    EXPECT_EQ(m_view->State().m_bModified, 1);  // as before Animate: the restore is no change
    ExpectNear(CubeDir(), cubeBefore);
    ExpectNear(PivotDir(), pivotBefore);
    Steps(2);  // the spin is stopped
    ExpectNear(CubeDir(), cubeBefore);
}

TEST_F(AnimationTest, StopOutsideAnimationHaltsMotionsOnly) {
    // A crazy spin sets a turning at its eleventh visit, which the engine keeps.
    m_cube->m_nMotion = kMotionCrazySpin;
    m_view->OnCommand(cmd::kAnimate);
    Steps(12);
    // Leaving Animate by a mode command skips the restore; the turning goes on.
    m_view->OnCommand(cmd::kModeMove);
    rm::Vector3 axis;
    float angle = 0.0f;
    m_cube->m_pFrame->GetRotation(axis, angle);
    EXPECT_GT(angle, 0.0f);
    Steps(2);
    const rm::Vector3 spun = CubeDir();
    // Any value other than 0.5 will do; it shows that Stop resets the drift.
    m_cube->m_fDriftU = 0.7f;
    m_view->State().m_bModified = 1;

    m_view->OnCommand(cmd::kStopAnimating);
    EXPECT_EQ(m_cube->m_fDriftU, 0.5f);
    EXPECT_EQ(m_cube->m_fDriftV, 0.5f);
    EXPECT_EQ(m_view->State().m_bModified, 1);
    m_cube->m_pFrame->GetRotation(axis, angle);
    EXPECT_EQ(angle, 0.0f);
    Steps(2);
    ExpectNear(CubeDir(), spun);  // halted where it was, not restored
}

TEST_F(AnimationTest, SceneRotationRefusesBadSpeedsAndAlwaysMarksTheScene) {
    SceneDocument& doc = m_view->Document();
    for (const char* bad : {"7", "-6.3", "abc", ""}) {
        SCOPED_TRACE(bad);
        // Scripted ahead, because accept opens the message box in the middle of its own call.
        m_boxes.Answer(IDOK);
        RunSceneRotation([&](CSceneRotationDlg& dialog) {
            // Each pass opens a new dialog, so 0.02 here also shows that the entry refused in the
            // pass before was not kept.
            EXPECT_EQ(dialog.SpeedEdit()->text(), "0.02");
            EXPECT_TRUE(dialog.EnableBox()->isChecked());
            dialog.SpeedEdit()->setText(QString::fromLatin1(bad));
            dialog.accept();
            EXPECT_TRUE(dialog.isVisible());
        });
        ASSERT_FALSE(m_boxes.Shown().empty());
        EXPECT_EQ(m_boxes.Shown().back().text, "Please enter a number between -6.28 and 6.28.");
        EXPECT_EQ(doc.m_fRotationSpeed, 0.02f);
    }

    m_view->State().m_bModified = 0;
    RunSceneRotation([](CSceneRotationDlg& dialog) {
        // Both entries are acceptable, so only the Cancel can explain the unchanged document.
        dialog.SpeedEdit()->setText("-0.05");
        dialog.EnableBox()->setChecked(false);
        dialog.reject();
    });
    EXPECT_EQ(doc.m_fRotationSpeed, 0.02f);
    EXPECT_EQ(doc.m_bSceneRotation, 1);
    EXPECT_EQ(m_view->State().m_bModified, 1);  // even after Cancel

    m_view->State().m_bModified = 0;
    RunSceneRotation([](CSceneRotationDlg& dialog) {
        // The blanks around the number are accepted.
        dialog.SpeedEdit()->setText(" -0.05 ");
        dialog.accept();
    });
    EXPECT_EQ(doc.m_fRotationSpeed, -0.05f);
    EXPECT_EQ(doc.m_bSceneRotation, 1);
    EXPECT_EQ(m_view->State().m_bModified, 1);

    // The pivot turns by the new speed per step, clockwise for a negative one.
    m_cube->m_nMotion = kMotionNone;
    m_view->OnCommand(cmd::kAnimate);
    Steps(1);
    const rm::Vector3 dir = PivotDir();
    // The angle about y measured from +z: after one step x is sin(-0.05), about -0.04998, and
    // atan2 gives back -0.05.
    EXPECT_NEAR(std::atan2(dir.x, dir.z), -0.05f, 1e-4f);
}

}  // namespace
}  // namespace zv
