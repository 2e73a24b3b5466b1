/*
 * Drives one editor view through its commands and render ticks and checks the scene, the state and
 * the texts that result. A drag is imitated by writing a mode and pixel deltas straight into the
 * view's EditorState; RenderPass then turns them into a change of the object, camera or pivot and
 * clears the deltas it used. Menu actions go through OnCommand, and their effects are read from
 * the render context, the document or the fixture's recorders for the host, message boxes and
 * opener. State persists between steps within a test, so the order of ticks, resets and checks
 * matters.
 */
#include "editor/view/scene_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <QApplication>
#include <QDir>
#include <QResizeEvent>
#include <QTemporaryDir>

#include "editor/commands/command_ids.h"
#include "view_fixture.h"

namespace zv {
namespace {

using testing_support::ViewTest;

// Compares a vector component by component with an absolute tolerance of 1e-4, wide enough for
// float rounding at the distances used here, up to 50 units. A failure is reported at these lines,
// not at the caller's.
void ExpectNear(const rm::Vector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

// Pins the starting values the other tests build on: camera 50 units in front of the origin,
// looking along +z with y up, Move mode and nothing selected. The camera's parent is the pivot, so
// turning the pivot swings the camera around the scene.
TEST_F(ViewTest, FreshViewShowsAWhiteSceneFromTheFront) {
    const RenderContext& c = m_view->Context();
    ASSERT_TRUE(c.m_pScene && c.m_pPivot && c.m_pCamera && c.m_pViewport && c.m_pLightDirectional);
    EXPECT_EQ(c.m_pScene->GetSceneBackground(), 0xFFFFFFFFu);
    EXPECT_EQ(m_view->BackgroundColor(), QColor(255, 255, 255));
    ExpectNear(CameraPosition(), 0.0f, 0.0f, -50.0f);
    rm::Vector3 dir, up;
    c.m_pCamera->GetOrientation(c.m_pScene.get(), dir, up);
    ExpectNear(dir, 0.0f, 0.0f, 1.0f);
    ExpectNear(up, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(c.m_pCamera->GetParent(), c.m_pPivot.get());

    EXPECT_EQ(m_host.m_panes[1], "0 Visual Objects");
    EXPECT_EQ(m_host.m_panes[2], "Move");
    const EditorState& s = m_view->State();
    EXPECT_EQ(s.m_nMode, kModeMove);
    EXPECT_EQ(s.m_pSelected, nullptr);
    EXPECT_EQ(s.m_fZoom, -50.0f);
    EXPECT_EQ(s.m_bModified, 0);
    EXPECT_EQ(s.m_pStatusBar, &m_host);
    EXPECT_EQ(m_view->m_nQuality, 137u);
    EXPECT_FALSE(m_view->IsAnimating());
    EXPECT_TRUE(m_view->RenderPass());
    EXPECT_TRUE(m_log.empty());

    // Commands of features built elsewhere are left to them (shown disabled).
    EXPECT_FALSE(m_view->HasCommand(cmd::kNextPane));
    for (int id :
         {cmd::kFileNew, cmd::kFileSave, cmd::kRenderWireframe, cmd::kQuickHelp, cmd::kDeleteObject,
          cmd::kModeRotate, cmd::kAnimate, cmd::kSaveBitmap, cmd::kPack, cmd::kMaterial, cmd::kProperties})
        EXPECT_TRUE(m_view->HasCommand(id)) << id;
    EXPECT_FALSE(m_view->OnCommand(cmd::kNextPane));
}

// The hot spot has to be given when the cursor is built: QCursor's default for a pixmap is its
// centre, which would make the pointer act away from its top left corner.
TEST_F(ViewTest, ModeCursorsComeFromTheResourcesWithTheirHotSpotTopLeft) {
    for (const QCursor* cursor : {&m_view->m_hCursorRotate, &m_view->m_hCursorScale, &m_view->m_hCursorZPos,
                                  &m_view->m_hCursorArea, &m_view->m_hCursorPan, &m_view->m_hCursorZoom}) {
        EXPECT_EQ(cursor->shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor->hotSpot(), QPoint(0, 0));
        EXPECT_FALSE(cursor->pixmap().isNull());
    }
    // Comparing two of the pictures catches a loader that gives the same image to every mode.
    EXPECT_NE(m_view->m_hCursorRotate.pixmap().toImage(), m_view->m_hCursorZoom.pixmap().toImage());
}

// Constructing the window does not build the scene, so RenderPass must return false instead of
// drawing. The move scale holds its initial 0.0522 until a width is known.
TEST_F(ViewTest, NoRenderingBeforeTheSceneExists) {
    CZenVuWnd unpainted(m_host);
    EXPECT_FALSE(unpainted.RenderPass());
    EXPECT_EQ(unpainted.State().m_fMoveScale, 0.0522f);
}

// The scale converts mouse pixels to scene units and depends on the width alone. Width 400 gives
// 25 / 200 = 0.125, width 50 gives 25 / 25 = 1, and the odd width 401 has its half rounded up,
// giving 25 / 201.
TEST_F(ViewTest, MoveScaleIsTwentyFiveUnitsOverHalfTheWidth) {
    struct Case {
        int width;
        float scale;
    };
    for (const Case& c : {Case{400, 0.125f}, Case{401, static_cast<float>(25.0 / 201)}}) {
        SCOPED_TRACE(c.width);
        // First paint.
        std::unique_ptr<CZenVuWnd> view = MakeView(c.width, 100);
        EXPECT_FLOAT_EQ(view->State().m_fMoveScale, c.scale);
        // A later size change.
        view->resize(50, 100);
        // Qt puts off the resize event of a widget that is not visible, so it is sent by hand.
        // sendEvent runs the handler before it returns and does not take ownership, which is why
        // the event can live on the stack.
        QResizeEvent smaller(QSize(50, 100), QSize(c.width, 100));
        QApplication::sendEvent(view.get(), &smaller);
        EXPECT_FLOAT_EQ(view->State().m_fMoveScale, 1.0f);
        // Movement still pending when the size changes must be dropped, since it was measured
        // under the old scale.
        view->State().m_nDeltaX = 3;
        view->resize(c.width, 100);
        QResizeEvent back(QSize(c.width, 100), QSize(50, 100));
        QApplication::sendEvent(view.get(), &back);
        EXPECT_FLOAT_EQ(view->State().m_fMoveScale, c.scale);
        EXPECT_EQ(view->State().m_nDeltaX, 0);
        EXPECT_EQ(view->Context().m_pViewport->GetWidth(), c.width);
    }
}

// A render mode command changes the objects present at that moment. It alters neither the device's
// quality, which stays 0x89 (137, the view's starting m_nQuality), nor the default that later
// objects begin with.
TEST_F(ViewTest, RenderModeSetsEveryObjectAndLaterObjectsKeepTheDefault) {
    for (int i = 0; i < 3; ++i) ASSERT_NE(InsertCube(), nullptr);
    const rm::RenderQuality defaultQuality = m_view->State().m_pSelected->m_pMeshBuilder->GetQuality();
    // Inserting objects can set the flag, so it is cleared here to let the later check show that
    // the render mode alone does not count as a change to the scene.
    m_view->State().m_bModified = 0;

    ASSERT_TRUE(m_view->OnCommand(cmd::kRenderWireframe));
    for (const auto& object : m_view->Document().m_objects)
        EXPECT_EQ(object->m_pMeshBuilder->GetQuality(), 64u);
    EXPECT_EQ(m_view->State().m_bModified, 0);
    EXPECT_EQ(m_view->Context().m_pDevice->GetQuality(), 0x89u);

    CVisualObject* fourth = InsertCube();
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->m_pMeshBuilder->GetQuality(), defaultQuality);

    struct Check {
        int id;
        bool checked;
    };
    // The check mark follows the mode last chosen, not the objects: Wireframe stays checked
    // although the fourth cube has the default quality.
    for (const Check& c : {Check{cmd::kRenderWireframe, true}, Check{cmd::kRenderFlat, false},
                           Check{cmd::kRenderFlatUnlit, false}, Check{cmd::kRenderGouraud, false}}) {
        CommandState state;
        ASSERT_TRUE(m_view->OnUpdateCommand(c.id, state));
        EXPECT_TRUE(state.checkable);
        EXPECT_EQ(state.checked, c.checked) << c.id;
    }
    ASSERT_TRUE(m_view->OnCommand(cmd::kRenderFlatUnlit));
    EXPECT_EQ(fourth->m_pMeshBuilder->GetQuality(), 128u);
    EXPECT_EQ(m_view->m_nQuality, 128u);
}

// Runs the modes in turn on one cube, so each step starts from the position and state the last one
// left. A tick must use a delta once and then zero it, or the object would go on moving after the
// mouse stopped.
TEST_F(ViewTest, TickAppliesTheLastMovementOnce) {
    CVisualObject* cube = InsertCube();
    ASSERT_NE(cube, nullptr);
    EditorState& s = m_view->State();
    const rm::Frame* scene = m_view->Context().m_pScene.get();

    s.m_nMode = kModeMove;
    s.m_nDeltaX = 8;
    s.m_nDeltaY = 4;
    s.m_bModified = 0;
    ASSERT_TRUE(m_view->RenderPass());
    // With a move scale of 0.125, the deltas 8 and 4 become 8 * 0.125 = 1.0 and 4 * 0.125 = 0.5
    // units.
    ExpectNear(cube->m_pFrame->GetPosition(scene), 1.0f, 0.5f, 0.0f);
    EXPECT_EQ(s.m_nDeltaX, 0);
    EXPECT_EQ(s.m_bModified, 1);
    // The zoom pane is filled in Move mode too. Its text ends in a newline, which the exact
    // comparison includes.
    EXPECT_EQ(m_host.m_panes[0], "Zoom = -50\n");
    ASSERT_TRUE(m_view->RenderPass());  // the movement is spent
    ExpectNear(cube->m_pFrame->GetPosition(scene), 1.0f, 0.5f, 0.0f);

    s.m_nMode = kModeZPosition;
    s.m_nDeltaX = 3;
    s.m_nDeltaY = 1;
    ASSERT_TRUE(m_view->RenderPass());
    // Only z may change in this mode; x and y must keep the values from the move above.
    ExpectNear(cube->m_pFrame->GetPosition(scene), 1.0f, 0.5f, -0.1f);

    // Rotate: (3, 4) turns once by 5 / sqrt(25 + 2500) about (0.8, -0.6, 0);
    // the next tick stops the turn.
    s.m_nMode = kModeRotate;
    // The axis lies at right angles to the drag: (4, -3) divided by its length 5 is (0.8, -0.6).
    s.m_nDeltaX = 3;
    s.m_nDeltaY = 4;
    ASSERT_TRUE(m_view->RenderPass());
    rm::Vector3 axis;
    float theta = 0.0f;
    cube->m_pFrame->GetRotation(axis, theta);
    ExpectNear(axis, 0.8f, -0.6f, 0.0f);
    EXPECT_NEAR(theta, 5.0f / std::sqrt(2525.0f), 1e-5f);
    ASSERT_TRUE(m_view->RenderPass());
    cube->m_pFrame->GetRotation(axis, theta);
    EXPECT_EQ(theta, 0.0f);

    s.m_nMode = kModeScale;
    const float scale = cube->m_fScale;
    s.m_nDeltaX = 5;
    s.m_nDeltaY = 0;
    ASSERT_TRUE(m_view->RenderPass());
    EXPECT_FLOAT_EQ(cube->m_fScale, scale * 0.9f);

    // In the GIF layout the tick does nothing.
    s.m_bGifMode = 1;
    s.m_nMode = kModeMove;
    s.m_nDeltaX = 8;
    ASSERT_TRUE(m_view->RenderPass());
    // The delta is still 8 because the tick leaves it unread, unlike the ticks above that reset it
    // to 0.
    EXPECT_EQ(s.m_nDeltaX, 8);
}

// Zoom moves 0.01 units per pixel, so a delta of 100 takes -50 to -49. The reset must restore
// m_fZoom as well as the camera: if the stored value stayed at -49, the second drag would end at
// -48.
TEST_F(ViewTest, ResetZoomReturnsTheCameraAndTheNextZoomStartsThere) {
    EditorState& s = m_view->State();
    // Zoom moves the camera: like Pan, it needs no selected object.
    s.m_nMode = kModeZoom;
    s.m_nDeltaY = 100;
    ASSERT_TRUE(m_view->RenderPass());
    EXPECT_FLOAT_EQ(s.m_fZoom, -49.0f);
    ASSERT_TRUE(m_view->OnCommand(cmd::kResetZoom));
    ASSERT_NE(InsertCube(), nullptr);
    s.m_nMode = kModeZoom;
    s.m_nDeltaY = 100;
    ASSERT_TRUE(m_view->RenderPass());
    EXPECT_FLOAT_EQ(s.m_fZoom, -49.0f);
    ExpectNear(CameraPosition(), 0.0f, 0.0f, -49.0f);
    EXPECT_EQ(m_host.m_panes[0], "Zoom = -49\n");

    ASSERT_TRUE(m_view->OnCommand(cmd::kResetZoom));
    EXPECT_EQ(s.m_fZoom, -50.0f);
    ExpectNear(CameraPosition(), 0.0f, 0.0f, -50.0f);
    // The mode is not set again here, so this also shows that Reset Zoom leaves Zoom mode on: 50
    // pixels give -50 + 0.5 = -49.5.
    s.m_nDeltaY = 50;
    ASSERT_TRUE(m_view->RenderPass());
    EXPECT_FLOAT_EQ(s.m_fZoom, -49.5f);
}

TEST_F(ViewTest, RestoreFrontViewUndoesPanAndLeavesThePaneAlone) {
    EditorState& s = m_view->State();
    const RenderContext& c = m_view->Context();
    s.m_nMode = kModePan;
    // Writing m_nMode directly does not go through a mode command, so the pane text is set by
    // hand. It must still read "Pan" after the command below has put the mode back to Move.
    m_host.SetStatusText(2, "Pan");
    s.m_nDeltaX = 10;  // 0.1 radian about the scene's vertical axis
    ASSERT_TRUE(m_view->RenderPass());
    rm::Vector3 dir, up;
    c.m_pPivot->GetOrientation(c.m_pScene.get(), dir, up);
    ExpectNear(dir, std::sin(0.1f), 0.0f, std::cos(0.1f));
    EXPECT_EQ(s.m_nDeltaX, 0);
    EXPECT_EQ(s.m_bModified, 0);  // panning needs no selection and changes no object
    s.m_nDeltaY = -10;            // and about the pivot's own x axis
    ASSERT_TRUE(m_view->RenderPass());
    c.m_pPivot->GetOrientation(c.m_pScene.get(), dir, up);
    // A turn of 0.1 radian tilts the direction by about 0.0998 in y. Only the size is checked, so
    // either sign passes.
    EXPECT_GT(std::fabs(dir.y), 0.05f);

    ASSERT_TRUE(m_view->OnCommand(cmd::kRestoreFrontView));
    EXPECT_EQ(s.m_nMode, kModeMove);
    EXPECT_EQ(m_host.m_panes[2], "Pan");
    c.m_pPivot->GetOrientation(c.m_pScene.get(), dir, up);
    ExpectNear(dir, 0.0f, 0.0f, 1.0f);
    ExpectNear(up, 0.0f, 1.0f, 0.0f);
    ExpectNear(CameraPosition(), 0.0f, 0.0f, -50.0f);
}

// The title must follow the name on every path that changes it: a first save, a new scene and a
// direct OpenScene call.
TEST_F(ViewTest, TitleFollowsTheFileName) {
    m_view->UpdateTitle();
    EXPECT_EQ(m_host.m_title, "ZenVu");
    InsertCube();
    m_files.Answer("scene.zvw");
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileSave));
    EXPECT_EQ(m_host.m_title, "ZenVu - scene.zvw");
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileNew));
    EXPECT_EQ(m_host.m_title, "ZenVu");
    ASSERT_EQ(m_view->OpenScene("scene.zvw"), 1);
    EXPECT_EQ(m_host.m_title, "ZenVu - scene.zvw");
}

// Each failure gives one beep and one box, so both counts equal attempt + 1. Once the opener
// succeeds, the box count must stay at 2.
TEST_F(ViewTest, QuickHelpOpensTheHelpPageOrReportsWhy) {
    // Missing from the current directory, then present but with nothing to open it.
    const std::string reasons[] = {"The specified file was not found.",
                                   "There is no application associated\nwith the given filename extension."};
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            WriteFile("zenvuhlp.html", "<html></html>");
            m_opener.SetResult(false);
        }
        ASSERT_TRUE(m_view->OnCommand(cmd::kQuickHelp));
        EXPECT_EQ(m_boxes.Beeps(), attempt + 1);
        ASSERT_EQ(m_boxes.Texts().size(), static_cast<std::size_t>(attempt + 1));
        EXPECT_EQ(m_boxes.Texts().back(), "Can't open link:\n\n" + reasons[attempt]);
        EXPECT_EQ(m_boxes.Shown().back().flags, MB_ICONEXCLAMATION);
    }

    m_opener.SetResult(true);
    m_view->OnCommand(cmd::kQuickHelp);
    EXPECT_EQ(m_boxes.Texts().size(), 2u);
    ASSERT_FALSE(m_opener.Opened().empty());
    EXPECT_NE(m_opener.Opened().back().find("zenvuhlp.html"), std::string::npos);
}

// Tests the search order: the current directory first, then the program folder. At first only the
// program folder has the page; adding one to the current directory must then win.
TEST_F(ViewTest, QuickHelpFindsThePageInTheProgramFolderWhateverTheCurrentDirectory) {
    // The current directory moved elsewhere (a file named at start-up, a file dialog).
    QTemporaryDir programDir, elsewhere;
    ASSERT_TRUE(programDir.isValid() && elsewhere.isValid());
    SetProgramDir(programDir.path().toStdString() + "/");
    QDir::setCurrent(elsewhere.path());
    {
        // The inner block closes the stream, so the page is fully written before the command looks
        // for it.
        std::ofstream page(programDir.filePath("zenvuhlp.html").toStdString());
        page << "<html></html>";
    }
    m_view->OnCommand(cmd::kQuickHelp);
    EXPECT_TRUE(m_boxes.Texts().empty());
    ASSERT_EQ(m_opener.Opened().size(), 1u);
    EXPECT_NE(m_opener.Opened().back().find(programDir.path().toStdString()), std::string::npos)
        << m_opener.Opened().back();

    // A page in the current directory still comes first.
    {
        std::ofstream page(elsewhere.filePath("zenvuhlp.html").toStdString());
        page << "<html></html>";
    }
    m_view->OnCommand(cmd::kQuickHelp);
    ASSERT_EQ(m_opener.Opened().size(), 2u);
    EXPECT_NE(m_opener.Opened().back().find(elsewhere.path().toStdString()), std::string::npos)
        << m_opener.Opened().back();
}

TEST_F(ViewTest, ToggleFullscreenSwitchesTheFrameLayout) {
    ASSERT_TRUE(m_view->OnCommand(cmd::kToggleFullscreen));
    EXPECT_TRUE(m_host.m_fullScreen);
    ASSERT_TRUE(m_view->OnCommand(cmd::kToggleFullscreen));
    EXPECT_FALSE(m_host.m_fullScreen);
}

TEST_F(ViewTest, OrientationSnapshotsRestoreObjectsAndPivot) {
    CVisualObject* cube = InsertCube();
    ASSERT_NE(cube, nullptr);
    const RenderContext& c = m_view->Context();
    m_view->SaveAllOrientations();
    m_view->SavePivotOrientation();
    cube->AddRotation(0.0f, 1.0f, 0.0f, 0.5f);
    c.m_pPivot->AddRotation(rm::CombineType::After, 0.0f, 1.0f, 0.0f, 0.3f);
    // Cleared after the turns, so the final check sees only what the restores do to the flag.
    m_view->State().m_bModified = 0;

    m_view->RestoreAllOrientations();
    m_view->RestorePivotOrientation();
    rm::Vector3 dir, up;
    cube->m_pFrame->GetOrientation(c.m_pScene.get(), dir, up);
    ExpectNear(dir, 0.0f, 0.0f, 1.0f);
    c.m_pPivot->GetOrientation(c.m_pScene.get(), dir, up);
    ExpectNear(dir, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(m_view->State().m_bModified, 0);  // back to the snapshot: no change
}

}  // namespace
}  // namespace zv
