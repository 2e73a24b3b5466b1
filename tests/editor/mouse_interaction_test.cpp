/*
 * Drives the scene view with synthetic mouse events, mode commands and directly set movements,
 * then checks object frames, camera, status panes and popups. A mouse drag leaves its last
 * movement in the editor state as two deltas; the next RenderPass applies them according to the
 * current mode and resets them to zero. The fixture replaces the view's popup hook, so a right
 * click is recorded and answered without a menu on the screen. The last test goes through a whole
 * main window instead, to check that its actions and the view agree about the mode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>

#include "editor/app/zen_vu_frm.h"
#include "editor/commands/command_ids.h"
#include "editor/view/create_scene_view.h"
#include "editor/view/scene_view.h"
#include "view_fixture.h"

namespace zv {
namespace {

using testing_support::ViewTest;

// Compares component by component, so a failure names the axis that is off. The default tolerance
// of 1e-4 absorbs float rounding in chained rotations.
void ExpectNear(const rm::Vector3& v, float x, float y, float z, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

using testing_support::SendMouse;

// The popup as shown: one line per item, "text id" with "-" for a disabled
// item, "[" and "]" around a sub-popup, "---" for a separator.
void Describe(const QMenu& menu, std::vector<std::string>& out) {
    // Lines are appended in display order and sub-popups recurse into the same vector, so the
    // result is a flat list and the caller must clear it first.
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            out.push_back("---");
        } else if (action->menu()) {
            // A sub-popup's own entry carries no command id, so only its text is written.
            out.push_back(action->text().toStdString() + " [");
            Describe(*action->menu(), out);
            out.push_back("]");
        } else {
            // The action's data holds the command id; an action without data would show as 0.
            out.push_back(action->text().toStdString() + " " + std::to_string(action->data().toInt()) +
                          (action->isEnabled() ? "" : " -"));
            // Checked while walking, so the items of sub-popups are covered as well as the top
            // level.
            EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
        }
    }
}

// Adds mouse shorthands and a scripted popup to the view fixture. A test sets m_choose before a
// right click and reads m_popupTitle and m_popupItems after it.
class MouseTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        // Stands in for the menu's own event loop, which would block until a user answered. The
        // returned action is the user's choice, and null means the menu was dismissed.
        m_view->m_trackPopup = [this](QMenu& menu, const QPoint&) -> QAction* {
            m_popupTitle = menu.title().toStdString();
            // Describe only appends, so without this a second popup would be listed after the
            // first.
            m_popupItems.clear();
            Describe(menu, m_popupItems);
            if (m_choose.empty()) return nullptr;
            // Searches the top level only: a text that exists just inside a sub-popup ends in the
            // null return, as a dismissed menu does.
            for (QAction* action : menu.actions())
                if (action->text().toStdString() == m_choose) return action;
            return nullptr;
        };
    }
    void Press(QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        SendMouse(*m_view, QEvent::MouseButtonPress, p, button);
    }
    // Qt reports no button as the cause of a move event, hence NoButton even in the middle of a
    // drag.
    void MoveTo(QPoint p) { SendMouse(*m_view, QEvent::MouseMove, p, Qt::NoButton); }
    void Release(QPoint p) { SendMouse(*m_view, QEvent::MouseButtonRelease, p, Qt::LeftButton); }
    // The pivot's forward direction in scene coordinates. It is (0, 0, 1) in the front view, so
    // after a turn by a about the vertical it reads (sin a, 0, cos a).
    rm::Vector3 PivotDir() const {
        rm::Vector3 dir, up;
        const RenderContext& c = m_view->Context();
        c.m_pPivot->GetOrientation(c.m_pScene.get(), dir, up);
        return dir;
    }
    const rm::Frame* Scene() const { return m_view->Context().m_pScene.get(); }

    std::string m_popupTitle;
    std::vector<std::string> m_popupItems;
    std::string m_choose;  // the top-level item the popup answers
    // Set just before the tick, because the scale checks compare against the inserted object's own
    // scale and not a fixed number.
    float m_scaleBefore = 0.0f;
};

constexpr QPoint kCentre(200, 150);  // over a cube at the origin
constexpr QPoint kCorner(5, 5);      // background

// One tick of each mode with a movement set directly, as the mouse would.
TEST_F(MouseTest, EveryModeAppliesOneMovementPerTick) {
    // Ten pixels of Pan turn the pivot by 0.1 radian, 0.01 a pixel.
    const float s = std::sin(0.1f), c = std::cos(0.1f);
    struct Case {
        const char* name;
        int command;
        int dx, dy;
        std::function<void(CVisualObject&)> check;
    };
    // Move takes 0.125 unit a pixel, so (8, 4) gives (1.0, 0.5). The Z values fit k = -(dx + dy) /
    // 2 in integer arithmetic, times 0.05: (3, 1) gives k = -2 and z = -0.1, while (-3, 0) gives
    // 1.5 cut to 1 and z = 0.05. A scale tick multiplies by 0.9 or 1.1, here for movements of 5
    // pixels and 1 pixel.
    const Case cases[] = {
        {"move", cmd::kModeMove, 8, 4,
         [this](CVisualObject& o) { ExpectNear(o.m_pFrame->GetPosition(Scene()), 1.0f, 0.5f, 0.0f); }},
        {"pan right", cmd::kModePan, 10, 0,
         [this, s, c](CVisualObject&) {
             ExpectNear(PivotDir(), s, 0.0f, c);  // about the scene's vertical
         }},
        {"pan down", cmd::kModePan, 0, -10,
         [this, s, c](CVisualObject&) {
             // Delta y counts upward, so -10 is a downward drag and the forward direction tips to
             // negative y.
             ExpectNear(PivotDir(), 0.0f, -s, c);  // about the pivot's own x
         }},
        {"rotate", cmd::kModeRotate, 3, 4,
         [](CVisualObject& o) {
             rm::Vector3 axis;
             float angle = 0.0f;
             o.m_pFrame->GetRotation(axis, angle);
             // The axis lies in the screen plane at right angles to the drag: (3, 4) has length 5,
             // giving (4, -3) / 5 = (0.8, -0.6).
             ExpectNear(axis, 0.8f, -0.6f, 0.0f);
             // The angle is d / sqrt(50 * 50 + d * d) for a drag of length d; with d = 5 the root
             // is of 2525 and the angle about 0.0995.
             EXPECT_NEAR(angle, 5.0f / std::sqrt(2525.0f), 1e-5f);
             EXPECT_NEAR(angle, 0.0995f, 1e-4f);
         }},
        {"shrink", cmd::kModeScale, 5, 0,
         [this](CVisualObject& o) { EXPECT_FLOAT_EQ(o.m_fScale, m_scaleBefore * 0.9f); }},
        {"grow", cmd::kModeScale, 0, 1,
         [this](CVisualObject& o) { EXPECT_FLOAT_EQ(o.m_fScale, m_scaleBefore * 1.1f); }},
        {"z toward", cmd::kModeZPosition, 3, 1,
         [this](CVisualObject& o) { ExpectNear(o.m_pFrame->GetPosition(Scene()), 0, 0, -0.1f); }},
        {"z away", cmd::kModeZPosition, -3, 0,
         [this](CVisualObject& o) { ExpectNear(o.m_pFrame->GetPosition(Scene()), 0, 0, 0.05f); }},
        {"zoom", cmd::kModeZoom, 0, 10,
         [this](CVisualObject&) {
             // Zoom starts at -50 and gains 0.01 a pixel, so 10 pixels give -49.9. The state and
             // the camera's z must agree, hence both checks.
             EXPECT_NEAR(m_view->State().m_fZoom, -49.9f, 1e-4f);
             EXPECT_NEAR(CameraPosition().z, -49.9f, 1e-4f);
         }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The cases share one view, so each begins with a new scene, the front view and the
        // default zoom; otherwise the turn or zoom of an earlier case would add to the expected
        // numbers.
        m_view->State().m_bModified = 0;
        m_view->OnCommand(cmd::kFileNew);
        m_view->OnCommand(cmd::kRestoreFrontView);
        m_view->OnCommand(cmd::kResetZoom);
        CVisualObject* cube = InsertCube();
        ASSERT_NE(cube, nullptr);
        m_scaleBefore = cube->m_fScale;
        EditorState& state = m_view->State();
        m_view->OnCommand(tc.command);
        // Inserting the cube is a change too. Clearing the flag here makes the check after the
        // tick depend on the movement alone.
        state.m_bModified = 0;
        state.m_nDeltaX = tc.dx;
        state.m_nDeltaY = tc.dy;
        ASSERT_TRUE(m_view->RenderPass());
        tc.check(*cube);
        // The tick must use the deltas up, or the next one would repeat the movement with the
        // mouse at rest.
        EXPECT_EQ(state.m_nDeltaX, 0);
        EXPECT_EQ(state.m_nDeltaY, 0);
        // Pan turns the camera only; every other drag changes the scene.
        EXPECT_EQ(state.m_bModified, tc.command == cmd::kModePan ? 0 : 1);
        // The Pan command is a toggle: with two Pan cases in a row, the second would switch back
        // to Move if the mode were still Pan.
        m_view->OnCommand(cmd::kModeMove);
    }
}

// A rotation is handed to the engine as a turn per tick, so it has to be stopped after one, while
// zoom is a plain sum that keeps growing.
TEST_F(MouseTest, RotateTurnsOnceAndZoomTicksAddUp) {
    CVisualObject* cube = InsertCube();
    ASSERT_NE(cube, nullptr);
    EditorState& s = m_view->State();
    m_view->OnCommand(cmd::kModeRotate);
    s.m_nDeltaX = 3;
    s.m_nDeltaY = 4;
    ASSERT_TRUE(m_view->RenderPass());
    rm::Vector3 dir, up;
    cube->m_pFrame->GetOrientation(Scene(), dir, up);
    // Rounding can leave dir.z slightly above 1, where acos returns NaN, hence the clamp. The z
    // component is enough to recover the angle because the axis is perpendicular to z.
    const float turned = std::acos(std::clamp(dir.z, -1.0f, 1.0f));
    EXPECT_NEAR(turned, 0.0995f, 1e-3f);
    // The next tick stops the turn before the engine applies it again.
    ASSERT_TRUE(m_view->RenderPass());
    rm::Vector3 dir2, up2;
    cube->m_pFrame->GetOrientation(Scene(), dir2, up2);
    ExpectNear(dir2, dir.x, dir.y, dir.z);
    rm::Vector3 axis;
    // Starts away from zero, so the final check passes only if GetRotation really wrote a zero.
    float angle = 1.0f;
    cube->m_pFrame->GetRotation(axis, angle);
    EXPECT_EQ(angle, 0.0f);

    m_view->OnCommand(cmd::kModeZoom);
    for (int i = 0; i < 10; ++i) {
        // Set again in each round because the tick before has zeroed it. Ten rounds of 10 pixels
        // add 10 * 0.1 = 1.0 to -50.
        s.m_nDeltaY = 10;
        ASSERT_TRUE(m_view->RenderPass());
    }
    EXPECT_NEAR(s.m_fZoom, -49.0f, 1e-4f);
    EXPECT_NEAR(CameraPosition().z, -49.0f, 1e-4f);
    // The pane text is compared exactly, including its line break, although the zoom itself is a
    // rounded sum.
    EXPECT_EQ(m_host.m_panes[0], "Zoom = -49\n");
}

// The pixel factors are decimal constants: each result is worked out in double
// and rounded to a float once, not built from rounded float factors (those land
// one unit in the last place off for 10 pixels of Pan, or 9 steps of Z).
TEST_F(MouseTest, TickResultsAreRoundedOnce) {
    CVisualObject* cube = InsertCube();
    ASSERT_NE(cube, nullptr);
    EditorState& s = m_view->State();
    const RenderContext& c = m_view->Context();

    // Pan by 10 pixels: the same turn as the engine given the float nearest 0.1.
    c.m_pPivot->AddRotation(rm::CombineType::After, 0.0f, 1.0f, 0.0f, 0.1f);
    const rm::Vector3 expected = PivotDir();
    // Undoes the reference turn, so the mouse turn starts from the same orientation and the
    // results can match bit for bit.
    m_view->OnCommand(cmd::kRestoreFrontView);
    m_view->OnCommand(cmd::kModePan);
    s.m_nDeltaX = 10;
    ASSERT_TRUE(m_view->RenderPass());
    const rm::Vector3 turned = PivotDir();
    // Exact equality on purpose: a tolerance would hide the last-place difference this test is
    // about.
    EXPECT_EQ(turned.x, expected.x);
    EXPECT_EQ(turned.z, expected.z);

    m_view->OnCommand(cmd::kModeZPosition);
    // Both deltas are -9, so k = -(-9 - 9) / 2 = 9.
    s.m_nDeltaX = s.m_nDeltaY = -9;  // k = 9
    ASSERT_TRUE(m_view->RenderPass());
    // The product is formed in double and cast once; 9 * 0.05f would round the factor first and
    // the product again.
    EXPECT_EQ(cube->m_vPosition.z, static_cast<float>(9 * 0.05));

    m_view->OnCommand(cmd::kModeRotate);
    s.m_nDeltaX = 3;
    s.m_nDeltaY = 4;
    ASSERT_TRUE(m_view->RenderPass());
    rm::Vector3 axis;
    float angle = 0.0f;
    cube->m_pFrame->GetRotation(axis, angle);
    EXPECT_EQ(angle, static_cast<float>(5.0 / std::sqrt(2525.0)));
}

TEST_F(MouseTest, ModeCommandsSetPaneCursorAndChecks) {
    struct Case {
        int command;
        InteractionMode mode;
        const char* pane;
        const QCursor* cursor;  // null: the arrow
    };
    // The order matters: the second Pan row relies on the row before it having left the view in
    // Pan.
    const Case cases[] = {
        {cmd::kModeRotate, kModeRotate, "Rotate", &m_view->m_hCursorRotate},
        {cmd::kModeScale, kModeScale, "Scale", &m_view->m_hCursorScale},
        {cmd::kModeZPosition, kModeZPosition, "Z Position", &m_view->m_hCursorZPos},
        {cmd::kModeZoom, kModeZoom, "Zoom", &m_view->m_hCursorZoom},
        {cmd::kModePan, kModePan, "Pan", &m_view->m_hCursorPan},
        {cmd::kModePan, kModeMove, "Move", nullptr},  // Pan toggles back to Move
        {cmd::kModeMove, kModeMove, "Move", nullptr},
    };
    const std::pair<int, InteractionMode> checked[] = {{cmd::kModeMove, kModeMove},
                                                       {cmd::kModeRotate, kModeRotate},
                                                       {cmd::kModeScale, kModeScale},
                                                       {cmd::kModeZPosition, kModeZPosition},
                                                       {cmd::kModePan, kModePan}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.pane);
        ASSERT_TRUE(m_view->OnCommand(tc.command));
        EXPECT_EQ(m_view->State().m_nMode, tc.mode);
        EXPECT_EQ(m_host.m_panes[2], tc.pane);
        if (tc.cursor) {
            EXPECT_TRUE(m_view->testAttribute(Qt::WA_SetCursor));
            // Bitmap cursors share one shape value, so only their pixels tell one mode's cursor
            // from another's.
            EXPECT_EQ(m_view->cursor().pixmap().toImage(), tc.cursor->pixmap().toImage());
            EXPECT_EQ(m_view->cursor().shape(), tc.cursor->shape());
        } else {
            EXPECT_EQ(m_view->cursor().shape(), Qt::ArrowCursor);
        }
        // Only the command of the current mode may be checked, so these five behave like a radio
        // group.
        for (const auto& [id, mode] : checked) {
            CommandState state;
            ASSERT_TRUE(m_view->OnUpdateCommand(id, state));
            EXPECT_TRUE(state.checkable);
            EXPECT_EQ(state.checked, mode == tc.mode) << id;
        }
        CommandState zoom;
        // Zoom has no update handler and reports no check, so in Zoom mode none of the five
        // commands above is checked.
        EXPECT_FALSE(m_view->OnUpdateCommand(cmd::kModeZoom, zoom));
        EXPECT_FALSE(zoom.checked);
    }
}

TEST_F(MouseTest, DragsStartOnAnObjectOrAnywhereInPan) {
    CVisualObject* cube = InsertCube();
    ASSERT_NE(cube, nullptr);
    EditorState& s = m_view->State();

    // Move mode: the background starts nothing.
    Press(kCorner);
    EXPECT_FALSE(m_view->m_bDragging);
    MoveTo(kCorner + QPoint(8, -4));
    // The press hit no object, so no drag began and the movement is not recorded.
    EXPECT_EQ(s.m_nDeltaX, 0);
    Release(kCorner + QPoint(8, -4));
    ASSERT_TRUE(m_view->RenderPass());
    ExpectNear(cube->m_pFrame->GetPosition(Scene()), 0, 0, 0);

    // On the object: the last movement only, y upward.
    Press(kCentre);
    EXPECT_TRUE(m_view->m_bDragging);
    MoveTo(kCentre + QPoint(3, 3));
    MoveTo(kCentre + QPoint(11, -1));
    // The second move replaces the first and does not add to it: from (3, 3) to (11, -1) is 8
    // right and 4 up, where a sum from the press would be 11 and 1.
    EXPECT_EQ(s.m_nDeltaX, 8);
    EXPECT_EQ(s.m_nDeltaY, 4);
    ASSERT_TRUE(m_view->RenderPass());
    ExpectNear(cube->m_pFrame->GetPosition(Scene()), 1.0f, 0.5f, 0.0f);
    Release(kCentre + QPoint(11, -1));
    EXPECT_FALSE(m_view->m_bDragging);
    EXPECT_EQ(m_host.m_panes[0], "Right click for menu");

    // Pan: the background drags the pivot round.
    m_view->OnCommand(cmd::kModePan);
    // The same background point that started nothing in Move mode starts a drag here, since Pan
    // needs no object under the mouse.
    Press(kCorner);
    EXPECT_TRUE(m_view->m_bDragging);
    MoveTo(kCorner + QPoint(10, 0));
    ASSERT_TRUE(m_view->RenderPass());
    ExpectNear(PivotDir(), std::sin(0.1f), 0.0f, std::cos(0.1f));
    Release(kCorner + QPoint(10, 0));
}

TEST_F(MouseTest, PickSelectsTheObjectWhoseFrameWasHit) {
    // A second file name lets the status pane show which of the two objects was picked.
    WriteFile("ball.x", testing_support::kCubeX);
    CVisualObject* first = InsertCube();
    m_files.Answer("ball.x");
    m_view->OnCommand(cmd::kInsertObject);
    CVisualObject* second = m_view->State().m_pSelected;
    ASSERT_TRUE(first && second && first != second);
    // Both stand at x = y = 0; the first one nearer the camera hides the other.
    first->SetPosition(Scene(), 0.0f, 0.0f, -10.0f);
    ASSERT_TRUE(m_view->RenderPass());

    Press(kCentre);  // a click picks
    EXPECT_TRUE(m_view->m_bDragging);
    Release(kCentre);
    EXPECT_EQ(m_view->State().m_pSelected, first);
    EXPECT_EQ(m_host.m_panes[1], "cube.x");

    first->SetPosition(Scene(), 0.0f, 0.0f, 10.0f);  // now behind
    ASSERT_TRUE(m_view->RenderPass());
    EXPECT_TRUE(m_view->PickAt(kCentre.x(), kCentre.y()));
    EXPECT_EQ(m_view->State().m_pSelected, second);
    EXPECT_EQ(m_host.m_panes[1], "ball.x");

    // The background selects nothing new and keeps the selection.
    EXPECT_FALSE(m_view->PickAt(kCorner.x(), kCorner.y()));
    EXPECT_EQ(m_view->State().m_pSelected, second);
    // A miss empties the name pane even though the object stays selected.
    EXPECT_EQ(m_host.m_panes[1], "");

    // Without objects the selection goes.
    m_view->State().m_bModified = 0;
    m_view->OnCommand(cmd::kFileNew);
    // This object is not part of the document. With the scene empty, a pick has to drop the
    // pointer to it and not just leave the selection as it was, which would outlive this local.
    CVisualObject stray(m_view->Context());
    m_view->State().m_pSelected = &stray;
    EXPECT_FALSE(m_view->PickAt(kCentre.x(), kCentre.y()));
    EXPECT_EQ(m_view->State().m_pSelected, nullptr);
}

TEST_F(MouseTest, RightClickSwitchesToMoveAndShowsTheMenuForWhatIsUnderIt) {
    CVisualObject* cube = InsertCube();
    ASSERT_NE(cube, nullptr);
    // Starting without a selection, and in Rotate, shows that the right click itself picks the
    // cube and changes the mode.
    m_view->State().m_pSelected = nullptr;
    m_view->OnCommand(cmd::kModeRotate);
    Press(kCentre, Qt::RightButton);
    EXPECT_EQ(m_view->State().m_nMode, kModeMove);
    EXPECT_EQ(m_host.m_panes[2], "Move");
    EXPECT_EQ(m_view->State().m_pSelected, cube);
    EXPECT_EQ(m_popupTitle, "Visual");
    // Every item enabled, none checked: the popup runs no update handlers.
    const std::vector<std::string> visual = {"Position [",
                                             "Move 32789",
                                             "Z Position 32792",
                                             "Manual Pos... 32813",
                                             "]",
                                             "Rotation [",
                                             "Rotate 32790",
                                             "Restore 32812",
                                             "Manual Rot... 32814",
                                             "Restore All 32849",
                                             "]",
                                             "Scale [",
                                             "Scale 32791",
                                             "Manual Scale... 32848",
                                             "]",
                                             "---",
                                             "Color... 32788",
                                             "Texture [",
                                             "Select... 32787",
                                             "Remove 32816",
                                             "Transparent 32834",
                                             "Wrap Settings... 32805",
                                             "]",
                                             "Material... 32804",
                                             "Motion... 32822",
                                             "---",
                                             "Toggle Shadow 32815",
                                             "---",
                                             "Delete 32795",
                                             "---",
                                             "Properties... 32855"};
    EXPECT_EQ(m_popupItems, visual);

    // The background: the BK popup, whose choice goes to the view.
    m_choose = "Pan";
    Press(kCorner, Qt::RightButton);
    EXPECT_EQ(m_popupTitle, "BK");
    const std::vector<std::string> background = {"Insert Object... 32796",
                                                 "---",
                                                 "Background [",
                                                 "Color... 32797",
                                                 "Image... 32798",
                                                 "Remove Image 32799",
                                                 "]",
                                                 "Pan 32771",
                                                 "Restore Front View 32781",
                                                 "Shadow Plane... 32817",
                                                 "---",
                                                 "Animate 32818",
                                                 "Stop Animating 32819",
                                                 "---",
                                                 "Save Bitmap... 32780",
                                                 "---",
                                                 "Toggle Fullscreen 32778"};
    EXPECT_EQ(m_popupItems, background);
    EXPECT_EQ(m_view->State().m_nMode, kModePan);
    EXPECT_EQ(m_view->State().m_pSelected, cube);

    // In the GIF layout the right button does nothing.
    m_popupTitle.clear();
    m_view->SetGifMode(true);
    Press(kCentre, Qt::RightButton);
    EXPECT_EQ(m_popupTitle, "");
    // Still Pan: in this layout the click does not even make the usual switch to Move.
    EXPECT_EQ(m_view->State().m_nMode, kModePan);
}

// The modes and Copy Area as the main window offers them: toolbar buttons
// pressed by mode (never Zoom), keys reaching the view.
TEST(FrameWithViewTest, ToolbarFollowsTheModeAndTheCopyKeysArmCopyArea) {
    // Settings are kept between runs, so they are cleared before the window reads them and again
    // at the end, leaving nothing for other tests.
    QSettings("NQD", "ZenVu").clear();
    ScriptedMessageBoxes boxes;
    CZenVuFrm frame([](ViewHost& host, QWidget* parent) { return CreateSceneView(host, parent); });
    // The frame knows its view only through a general type; the cast gives access to the view's
    // own fields and yields null if the factory built something else.
    auto* view = dynamic_cast<CZenVuWnd*>(frame.View());
    ASSERT_NE(view, nullptr);
    // Pan comes last on purpose: the trigger after the loop relies on it to toggle back to Move.
    for (int id : {cmd::kModeRotate, cmd::kModeZoom, cmd::kModePan}) {
        SCOPED_TRACE(id);
        frame.Action(id)->trigger();
        EXPECT_EQ(frame.Action(id)->isChecked(), id != cmd::kModeZoom);
        EXPECT_FALSE(frame.Action(cmd::kModeMove)->isChecked());
    }
    EXPECT_EQ(frame.StatusPane(2)->text(), "Pan");
    frame.Action(cmd::kModePan)->trigger();
    EXPECT_TRUE(frame.Action(cmd::kModeMove)->isChecked());
    EXPECT_FALSE(frame.Action(cmd::kModePan)->isChecked());

    // Looks the action up by its shortcut and not by a command id, so the key binding itself is
    // tested.
    for (QAction* action : frame.actions()) {
        if (action->shortcut() != QKeySequence(QStringLiteral("Ctrl+C"))) continue;
        action->trigger();
    }
    EXPECT_TRUE(view->m_bAreaArmed);
    QSettings("NQD", "ZenVu").clear();
}

}  // namespace
}  // namespace zv
