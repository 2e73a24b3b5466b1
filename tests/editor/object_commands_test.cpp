// The object commands through the view, with scripted platform dialogs and the
// property dialogs driven as a user would: boxes typed into, buttons pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>

#include "dialog_driver.h"
#include "editor/commands/command_ids.h"
#include "editor/objects/box_exchange.h"
#include "editor/objects/number_text.h"
#include "editor/objects/object_commands.h"
#include "editor/objects/property_dialogs.h"
#include "editor/view/scene_view.h"
#include "scene/builtin_texture.h"
#include "view_fixture.h"

namespace zv {
namespace {

using testing_support::DriveDialog;
using testing_support::Press;
using testing_support::Text;
using testing_support::Type;
using testing_support::ViewTest;

// A cube 60 units wide: large enough to be fitted to 24 units.
std::string BigCube() {
    // Only the digits of a coordinate are replaced, so a minus sign in front of it stays: 1.0
    // becomes 30.0 and -1.0 becomes -30.0, which gives an edge from -30 to 30.
    std::string mesh = testing_support::kCubeX;
    // The step of 4 is the length of the inserted "30.0", so the search goes on right behind the
    // replacement.
    for (size_t at = 0; (at = mesh.find("1.0", at)) != std::string::npos; at += 4)
        mesh.replace(at, 3, "30.0");
    return mesh;
}

// Compares component by component. A tolerance of 0 demands equal floats, which the tests use for
// values that are only stored; the default leaves room for rounding in rotations.
void ExpectNear(const rm::Vector3& v, const rm::Vector3& w, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, w.x, tolerance);
    EXPECT_NEAR(v.y, w.y, tolerance);
    EXPECT_NEAR(v.z, w.z, tolerance);
}

class ObjectCommandsTest : public ViewTest {
  protected:
    // The base fixture has to be set up first, since writing files and inserting the cube go
    // through it. A failed ASSERT here keeps the test body from running, so the tests can use
    // m_cube without checking it for null.
    void SetUp() override {
        ViewTest::SetUp();
        WriteFile("big.x", BigCube());
        // A 2 x 2 texture, red and blue, that our BMP reader takes.
        QImage picture(2, 2, QImage::Format_RGB32);
        // The size of 2 x 2 differs from the built-in texture's width of 64, so a width check is
        // enough to tell which of the two an object carries.
        picture.fill(Qt::red);
        picture.setPixel(1, 1, qRgb(0, 0, 255));
        ASSERT_TRUE(picture.save("tex.bmp", "BMP"));
        // The file exists and begins with the letters BM, but no bitmap follows. It exercises a
        // load that fails on the content, where missing.bmp fails because there is no file.
        WriteFile("broken.bmp", "BM this is no bitmap");
        // Inserting also selects the cube. The tests rely on this and run their commands without
        // selecting anything first.
        m_cube = InsertCube();
        ASSERT_NE(m_cube, nullptr);
        // Cleared last, so that a flag found set in a test comes from the test's own commands and
        // not from this preparation.
        m_view->State().m_bModified = 0;
    }
    int Modified() const { return m_view->State().m_bModified; }
    const rm::Frame* Scene() const { return m_view->Context().m_pScene.get(); }
    // Reads the position from the frame, relative to the scene. The object keeps a copy of its own
    // in m_vPosition, and tests compare the two to see that a command updated both.
    rm::Vector3 FramePosition(const CVisualObject& object) const {
        return object.m_pFrame->GetPosition(Scene());
    }
    void Orientation(const CVisualObject& object, rm::Vector3& dir, rm::Vector3& up) const {
        object.m_pFrame->GetOrientation(Scene(), dir, up);
    }
    // Runs command id, acting on the dialog of type Dialog it opens.
    template <typename Dialog>
    bool Run(int id, const std::function<void(Dialog&)>& act) {
        // The command runs inside the driver, and act works on the dialog while the command is
        // still waiting for it. The result is false when no such dialog appeared. Checks on the
        // dialog belong in act; what the command stored is checked after Run returns.
        return DriveDialog<Dialog>([&] { m_view->OnCommand(id); }, act);
    }
    // The empty string stands for two cases, no box at all and a box with empty text. A test that
    // expects an empty box therefore needs an earlier box with text in it.
    std::string LastBox() const { return m_boxes.Shown().empty() ? "" : m_boxes.Shown().back().text; }

    // Valid as long as the scene keeps its objects. Tests that run kFileNew take what they need
    // from the cube before that and do not touch this pointer afterwards.
    CVisualObject* m_cube = nullptr;
};

// ---- selection ----

TEST_F(ObjectCommandsTest, CommandsThatNeedASelectionDoNothingWithoutOne) {
    const int ids[] = {
        cmd::kObjectColor,        cmd::kTextureSelect,  cmd::kTextureRemove,  cmd::kTextureTransparent,
        cmd::kWrapSettings,       cmd::kMaterial,       cmd::kMotion,         cmd::kToggleShadow,
        cmd::kToolbarShadow,      cmd::kManualPosition, cmd::kManualRotation, cmd::kManualScale,
        cmd::kRestoreOrientation, cmd::kRestoreAll,     cmd::kProperties};
    // Built on the same context but never inserted, so the pointer is not null and yet finds no
    // match among the scene's objects. The commands must treat it like no selection.
    CVisualObject stray(m_view->Context());  // a selection that is not one of the scene's objects
    const auto texture = m_cube->m_pTexture;
    // The cast gives both list elements the same type; a bare nullptr next to a CVisualObject
    // pointer would leave the loop's list without a deducible type.
    for (CVisualObject* selection : {static_cast<CVisualObject*>(nullptr), &stray}) {
        for (int id : ids) {
            SCOPED_TRACE(id);
            m_view->State().m_pSelected = selection;
            // QDialog as the type matches whichever property dialog might open, so one call serves
            // the whole list of ids.
            const bool dialog = Run<QDialog>(id, [](QDialog&) {});
            // Shows that the id does have a handler. Without this check a command that was never
            // registered would pass the test as one that does nothing.
            EXPECT_TRUE(m_view->HasCommand(id));
            EXPECT_FALSE(dialog);
            EXPECT_EQ(Modified(), 0);
            EXPECT_TRUE(m_boxes.Shown().empty());
            EXPECT_TRUE(m_colors.Initials().empty());
            // The list of requests keeps growing, so a count still at 1 proves that kTextureSelect
            // did not open its file dialog.
            EXPECT_EQ(m_files.Requests().size(), 1u);  // the Insert of the fixture
            EXPECT_EQ(m_cube->m_color, 0u);
            EXPECT_EQ(m_cube->m_bShadow, 1);
            EXPECT_EQ(m_cube->m_bTransparent, 0);
            EXPECT_TRUE(m_cube->m_pShadow);
            EXPECT_EQ(m_cube->m_pTexture, texture);
        }
    }
    // Toolbar shadow and the typed-value commands are enabled by the selection;
    // Transparent carries the selected object's flag as its check mark.
    for (CVisualObject* selection : {static_cast<CVisualObject*>(nullptr), &stray, m_cube}) {
        // Enabling follows membership in the scene and not just a pointer that is set: of the
        // three selections only m_cube enables these commands.
        m_view->State().m_pSelected = selection;
        for (int id : {cmd::kToolbarShadow, cmd::kRestoreOrientation, cmd::kManualPosition,
                       cmd::kManualRotation, cmd::kManualScale}) {
            CommandState state;
            ASSERT_TRUE(m_view->OnUpdateCommand(id, state)) << id;
            EXPECT_EQ(state.enabled, selection == m_cube) << id;
        }
    }
    m_cube->m_bTransparent = 1;
    CommandState state;
    m_view->OnUpdateCommand(cmd::kTextureTransparent, state);
    EXPECT_TRUE(state.checkable && state.checked);
    m_view->State().m_pSelected = nullptr;
    CommandState untouched;
    // Preset to the opposite of a fresh state. If the handler wrote a check mark without a
    // selection, true would turn into false here.
    untouched.checked = true;
    m_view->OnUpdateCommand(cmd::kTextureTransparent, untouched);
    EXPECT_TRUE(untouched.checked);
    EXPECT_TRUE(untouched.enabled);
}

// ---- commands without a dialog of their own ----

TEST_F(ObjectCommandsTest, EachCommandChangesTheSelectedObjectAndMarksTheScene) {
    // before prepares the object and the scripted answers, check looks at the result. An ASSERT
    // inside one of these functions leaves only that function, so the loop still goes on to the
    // next case.
    struct Case {
        const char* name;
        int id;
        std::function<void()> before;
        std::function<void()> check;
    };
    // The order matters, because the cases share one cube and its state carries over. Removing the
    // texture leaves the built-in one, the first transparent case turns its flag on, and the
    // second needs it on in order to turn it off.
    const Case cases[] = {
        {"colour from the dialog, which opens on black", cmd::kObjectColor,
         [&] {
             // The object is made green first, so the recorded initial colour of 0 shows that the
             // dialog opens on black and not on the object's current colour.
             m_cube->SetColor(rm::CreateColorRGB(0.0f, 1.0f, 0.0f));
             m_colors.Answer(MakeColorRef(255, 128, 0));
         },
         [&] {
             EXPECT_EQ(m_colors.Initials(), std::vector<COLORREF>{0u});
             // A channel goes from 0..255 to 0..1 by multiplying with 0.003921569, about 1/255:
             // 128 becomes roughly 0.502. The expected value uses the same factor, so the packed
             // colours can be compared for equality.
             const rm::D3DCOLOR colour = rm::CreateColorRGB(1.0f, 128 * 0.003921569f, 0.0f);
             EXPECT_EQ(m_cube->m_color, colour);
             EXPECT_EQ(m_cube->m_pMeshBuilder->Faces()[0].color, colour);
         }},
        {"remove gives the grey built-in texture and an empty name", cmd::kTextureRemove,
         [&] { ASSERT_EQ(m_cube->LoadTexture("tex.bmp"), 1); },
         [&] {
             ASSERT_TRUE(m_cube->m_pTexture);
             EXPECT_EQ(m_cube->m_pTexture->GetWidth(), 64);
             // The mask drops the top byte, so only the three colour channels are compared with
             // the grey.
             EXPECT_EQ(m_cube->m_pTexture->Texel(3, 9) & 0xFFFFFFu, 0xC0C0C0u);
             EXPECT_EQ(m_cube->m_pMeshBuilder->Faces()[0].texture, m_cube->m_pTexture);
             EXPECT_EQ(m_cube->m_szTextureFile, "");
         }},
        {"transparent turns the texture's decal transparency on", cmd::kTextureTransparent, [] {},
         [&] {
             EXPECT_EQ(m_cube->m_bTransparent, 1);
             EXPECT_TRUE(m_cube->m_pTexture->GetDecalTransparency());
         }},
        {"transparent again turns it off", cmd::kTextureTransparent, [] {},
         [&] {
             EXPECT_EQ(m_cube->m_bTransparent, 0);
             EXPECT_FALSE(m_cube->m_pTexture->GetDecalTransparency());
         }},
        {"toggle shadow takes the shadow out", cmd::kToggleShadow, [] {},
         [&] {
             EXPECT_EQ(m_cube->m_bShadow, 0);
             EXPECT_FALSE(m_cube->m_pShadow);
         }},
        {"the toolbar's shadow button puts a new one in", cmd::kToolbarShadow, [&] { m_cube->SetShadow(0); },
         [&] {
             EXPECT_EQ(m_cube->m_bShadow, 1);
             ASSERT_TRUE(m_cube->m_pShadow);
             const auto& visuals = m_cube->m_pFrame->GetVisuals();
             // A count of exactly 1 catches both a shadow that was created but never added to the
             // frame and one that was added twice.
             EXPECT_EQ(std::count(visuals.begin(), visuals.end(), m_cube->m_pShadow), 1);
         }},
        {"restore turns the object back to the front", cmd::kRestoreOrientation,
         [&] { m_cube->Rotate(0.0f, 1.0f, 0.0f, 0.7f); },
         [&] {
             rm::Vector3 dir, up;
             Orientation(*m_cube, dir, up);
             ExpectNear(dir, {0.0f, 0.0f, 1.0f});
             ExpectNear(up, {0.0f, 1.0f, 0.0f});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        // Cleared after before(), since the preparation changes the object too and only the
        // command's own mark should count.
        m_view->State().m_bModified = 0;
        ASSERT_TRUE(m_view->OnCommand(c.id));
        c.check();
        EXPECT_EQ(Modified(), 1);
    }

    // Restore All turns every object back, the selected one and the others.
    CVisualObject* second = InsertCube();
    // The two axes complement each other. A turn about x tilts both direction and up, while a turn
    // about z leaves the direction at (0, 0, 1), so for the second cube only the check of up can
    // reveal that it was not restored.
    m_cube->Rotate(1.0f, 0.0f, 0.0f, 0.5f);
    second->Rotate(0.0f, 0.0f, 1.0f, 0.5f);
    m_view->State().m_bModified = 0;
    m_view->OnCommand(cmd::kRestoreAll);
    for (const CVisualObject* object : {m_cube, second}) {
        rm::Vector3 dir, up;
        Orientation(*object, dir, up);
        ExpectNear(dir, {0.0f, 0.0f, 1.0f});
        ExpectNear(up, {0.0f, 1.0f, 0.0f});
    }
    EXPECT_EQ(Modified(), 1);

    // A cancelled colour dialog changes and marks nothing.
    m_view->State().m_bModified = 0;
    // The second cube was inserted last and is the selected one, so it is the object a colour
    // would have gone to.
    const rm::D3DCOLOR colour = second->m_color;
    m_colors.Cancel();
    m_view->OnCommand(cmd::kObjectColor);
    EXPECT_EQ(second->m_color, colour);
    EXPECT_EQ(Modified(), 0);
}

TEST_F(ObjectCommandsTest, TextureSelectLoadsTheChosenFileAndKeepsTheOldTextureWhenItCannot) {
    // The answer has to be queued before the command runs, because the command asks the scripted
    // file dialog while it executes.
    m_files.Answer("tex.bmp");
    ASSERT_TRUE(m_view->OnCommand(cmd::kTextureSelect));
    const FileDialogRequest& request = m_files.Requests().back();
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.defaultExt, "*.bmp");
    EXPECT_EQ(request.filter, "Background Files (*.bmp)|*.bmp||");
    EXPECT_EQ(request.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    EXPECT_EQ(request.initialDir, "/opt/zenvu/");
    EXPECT_EQ(m_cube->m_szTextureFile, "tex.bmp");
    ASSERT_TRUE(m_cube->m_pTexture);
    // A width of 2 belongs to tex.bmp; the built-in texture is 64 wide. The name alone would not
    // show that the picture was really loaded.
    EXPECT_EQ(m_cube->m_pTexture->GetWidth(), 2);
    EXPECT_EQ(Modified(), 1);
    EXPECT_TRUE(m_boxes.Shown().empty());
    const auto loaded = m_cube->m_pTexture;

    for (const char* bad : {"missing.bmp", "broken.bmp"}) {
        SCOPED_TRACE(bad);
        m_view->State().m_bModified = 0;
        m_files.Answer(bad);
        m_view->OnCommand(cmd::kTextureSelect);
        EXPECT_EQ(m_cube->m_pTexture, loaded);
        // The faces hold a texture reference of their own, so the object and its mesh must both
        // still point to the old one after a failed load.
        EXPECT_EQ(m_cube->m_pMeshBuilder->Faces()[0].texture, loaded);
        EXPECT_EQ(m_cube->m_szTextureFile, "tex.bmp");
        EXPECT_EQ(m_cube->m_szError, "Unable to Load Texture");
        EXPECT_EQ(LastBox(), std::string("Unable to load the texture \"") + bad +
                                 "\". The object keeps its previous texture.");
        // A failed load marks the scene as changed although the texture stays. Only cancelling the
        // file dialog, as at the end of this test, leaves the mark alone.
        EXPECT_EQ(Modified(), 1);
        // The texture kept is still the one wrap and transparency act on.
        m_view->OnCommand(cmd::kTextureTransparent);
        // The command toggles, so the flag is on after the first bad file and off after the
        // second. The check therefore compares the texture with the object's flag and not with a
        // fixed value.
        EXPECT_EQ(loaded->GetDecalTransparency(), m_cube->m_bTransparent != 0);
    }

    m_view->State().m_bModified = 0;
    m_files.Cancel();
    m_view->OnCommand(cmd::kTextureSelect);
    EXPECT_EQ(Modified(), 0);
}

// ---- typed position, rotation and scale ----

TEST_F(ObjectCommandsTest, ManualPositionShowsThePositionAndMovesTheObjectToTheTypedOne) {
    m_cube->SetPosition(Scene(), 0.5f, -15.0f, 0.019f);
    const bool shown = Run<CManualDlg>(cmd::kManualPosition, [&](CManualDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Manual Position");
        EXPECT_EQ(DialogControl<QLabel>(dialog, kIdcManualPrompt)->text(), "Enter the new position.");
        // The boxes show the short form of a float: 0.5 without trailing zeros, -15 without a
        // decimal point, and 0.019 without the digits that its binary value would add.
        EXPECT_EQ(Text(dialog, 1018), "0.5");
        EXPECT_EQ(Text(dialog, 1019), "-15");
        EXPECT_EQ(Text(dialog, 1020), "0.019");
        Type(dialog, 1018, "1.5");
        // Blanks around a number are accepted, and so is the exponent form below. The three typed
        // values 1.5, -2 and 0.25 have exact float values, which is why the stored position is
        // compared with a tolerance of 0.
        Type(dialog, 1019, " -2 ");
        Type(dialog, 1020, "2.5e-1");
        Press(dialog, kIdManualOk);
        EXPECT_FALSE(dialog.isVisible());
    });
    ASSERT_TRUE(shown);
    ExpectNear(m_cube->m_vPosition, {1.5f, -2.0f, 0.25f}, 0.0f);
    ExpectNear(FramePosition(*m_cube), {1.5f, -2.0f, 0.25f}, 1e-6f);
    EXPECT_EQ(Modified(), 1);

    // What is not a number is refused in the box it was typed into; nothing moves.
    for (const char* bad : {"abc", "", "inf", "-inf", "nan", "1e39", "0,5", "1.5.2", "0x10", "2 3"}) {
        SCOPED_TRACE(bad);
        m_view->State().m_bModified = 0;
        // The list of boxes grows over the whole test, so each pass compares against its own
        // starting count.
        const size_t boxes = m_boxes.Shown().size();
        Run<CManualDlg>(cmd::kManualPosition, [&](CManualDlg& dialog) {
            // A valid number goes into the first box and the bad one into the second. If the
            // dialog stored each box as it read it, x would become 9 before the refusal.
            Type(dialog, 1018, "9");
            // 1e39 is a well-formed number but lies above the largest float, about 3.4e38, so it
            // is refused like plain text. "0,5" is refused as well: the decimal separator is the
            // point.
            Type(dialog, 1019, bad);
            Press(dialog, kIdManualOk);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.focusWidget(), DialogControl<QLineEdit>(dialog, 1019));
            // A refused OK leaves the dialog open, so it is dismissed here without storing
            // anything.
            dialog.reject();
        });
        EXPECT_EQ(m_boxes.Shown().size(), boxes + 1);  // one message
        EXPECT_EQ(LastBox(), kNotANumberMessage);
        ExpectNear(m_cube->m_vPosition, {1.5f, -2.0f, 0.25f}, 0.0f);
        EXPECT_EQ(Modified(), 0);
    }
}

TEST_F(ObjectCommandsTest, ManualRotationTurnsAboutTheSceneAxesXFirstAndTheStoredPositionFollows) {
    // (0, 10, 0) turned 90 degrees about x lands on (0, 0, 10), and that about y on (10, 0, 0).
    m_cube->SetPosition(Scene(), 0.0f, 10.0f, 0.0f);
    // The angles are chosen so that the order shows in the result. Turning about y first would
    // leave (0, 10, 0) where it is, and the turn about x would then end at (0, 0, 10) and not at
    // (10, 0, 0).
    ASSERT_TRUE(Run<CManualDlg>(cmd::kManualRotation, [&](CManualDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Manual Rotation");
        EXPECT_EQ(DialogControl<QLabel>(dialog, kIdcManualPrompt)->text(),
                  "Enter desired rotation in degrees around an axis.");
        // The boxes hold a turn to be added and not the object's current orientation, so they
        // start at 0.
        for (int id : {1018, 1019, 1020}) EXPECT_EQ(Text(dialog, id), "0");
        Type(dialog, 1018, "90");
        Type(dialog, 1019, "90");
        Press(dialog, kIdManualOk);
    }));
    ExpectNear(m_cube->m_vPosition, {10.0f, 0.0f, 0.0f});
    ExpectNear(FramePosition(*m_cube), m_cube->m_vPosition, 1e-6f);
    EXPECT_EQ(Modified(), 1);

    // All three 0: nothing turns, and the scene counts as changed all the same.
    m_view->State().m_bModified = 0;
    const rm::Vector3 before = m_cube->m_vPosition;
    Run<CManualDlg>(cmd::kManualRotation, [](CManualDlg& dialog) { Press(dialog, kIdManualOk); });
    ExpectNear(m_cube->m_vPosition, before, 0.0f);
    EXPECT_EQ(Modified(), 1);
}

TEST_F(ObjectCommandsTest, ManualScaleSetsTheFactorFitsOrRestoresAndRefusesFactorsOutOfRange) {
    // steps holds the presses made within one opening of the dialog, so a refused factor can be
    // followed by a second try. scale is the expected result if the dialog closed.
    struct Case {
        const char* name;
        const char* mesh;
        float startScale;
        std::vector<std::pair<const char*, int>> steps;  // factor typed, then the button pressed
        float scale;
        std::vector<std::string> messages;
    };
    const std::string range = "Please enter a number between 0.01 and 100.";
    // Factors are absolute: 2 typed on an object at scale 3 gives 2, not 6. Both limits, 0.01 and
    // 100, are accepted. Fit turns 60 units into 24 with 24 / 60 = 0.4, but leaves an object
    // already at 0.5 alone although it is still 30 units wide. Restore ignores a valid factor such
    // as 7 and gives 1. A refused factor does not undo Fit or Restore, so the later OK with 3
    // still restores to 1.
    const Case cases[] = {
        {"a factor against the loaded size", "cube.x", 3.0f, {{"2", kIdOk}}, 2.0f, {}},
        {"the smallest", "cube.x", 1.0f, {{"0.01", kIdOk}}, 0.01f, {}},
        {"the largest", "cube.x", 1.0f, {{"100", kIdOk}}, 100.0f, {}},
        {"fit leaves a small mesh", "cube.x", 1.0f, {{"1", kIdScaleFit}}, 1.0f, {}},
        {"fit leaves a scaled mesh", "big.x", 0.5f, {{"0.5", kIdScaleFit}}, 0.5f, {}},
        {"fit brings a large mesh to 24 units", "big.x", 1.0f, {{"1", kIdScaleFit}}, 0.4f, {}},
        {"restore", "cube.x", 2.0f, {{"7", kIdScaleRestore}}, 1.0f, {}},
        {"too small", "cube.x", 1.0f, {{"0.005", kIdOk}}, 1.0f, {range}},
        {"too large", "cube.x", 1.0f, {{"101", kIdOk}}, 1.0f, {range}},
        {"no number", "cube.x", 1.0f, {{"big", kIdOk}}, 1.0f, {kNotANumberMessage}},
        {"restore stays pressed after a refused factor",
         "cube.x",
         2.0f,
         {{"0.005", kIdScaleRestore}, {"3", kIdOk}},
         1.0f,
         {range}},
        {"fit stays pressed after a refused factor",
         "big.x",
         1.0f,
         {{"101", kIdScaleFit}, {"5", kIdOk}},
         0.4f,
         {range}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case inserts an object of its own, so no scale is left over from the case before.
        // The earlier objects stay in the scene, but the new one is selected.
        m_files.Answer(c.mesh);
        m_view->OnCommand(cmd::kInsertObject);
        CVisualObject* object = m_view->State().m_pSelected;
        ASSERT_NE(object, nullptr);
        if (c.startScale != 1.0f) object->SetScale(c.startScale);
        const float start = object->m_fScale;
        const size_t boxes = m_boxes.Shown().size();
        m_view->State().m_bModified = 0;
        bool closed = false;
        Run<CScaleDlg>(cmd::kManualScale, [&](CScaleDlg& dialog) {
            EXPECT_EQ(Text(dialog, kIdcScaleFactor).toStdString(), FloatText(start));
            for (const auto& [factor, button] : c.steps) {
                Type(dialog, kIdcScaleFactor, factor);
                Press(dialog, button);
            }
            // Recorded while the dialog still exists; once Run has returned it can no longer be
            // asked.
            closed = !dialog.isVisible();
        });
        // One refused step leaves the dialog open. The cases with a message and two steps do
        // close, because their second press follows a valid factor.
        EXPECT_EQ(closed, c.messages.empty() || c.steps.size() > 1);
        std::vector<std::string> messages;
        // Collects only the boxes shown since this case began, so an unexpected extra message
        // fails the comparison just as a missing one does.
        for (size_t i = boxes; i < m_boxes.Shown().size(); ++i) messages.push_back(m_boxes.Shown()[i].text);
        EXPECT_EQ(messages, c.messages);
        // Without a close the object must keep the scale it had when the dialog opened.
        EXPECT_NEAR(object->m_fScale, closed ? c.scale : start, 1e-5f);
        EXPECT_EQ(Modified(), closed ? 1 : 0);
    }
}

// ---- material, wrap, motion, shadow plane ----

TEST_F(ObjectCommandsTest, MaterialStoresValuesInRangeDropsTheOthersAndGivesTheMeshTheMaterial) {
    m_cube->m_fPower = 5.0f;
    // Box 1 of each colour row is red: 1010 to 1012 are the emissive red, green and blue, 1013 to
    // 1015 the specular ones. A number out of range is skipped on its own while the other boxes
    // are stored: 1.5 in 1010 leaves emissive red at 0, and -0.1 in 1015 leaves specular blue at
    // 1. The limits 0 and 1 themselves are stored.
    ASSERT_TRUE(Run<CMaterialDlg>(cmd::kMaterial, [&](CMaterialDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Material Properties");
        EXPECT_EQ(Text(dialog, kIdcMaterialPower), "5");
        EXPECT_EQ(Text(dialog, 1010), "0");
        EXPECT_EQ(Text(dialog, 1013), "1");
        Type(dialog, kIdcMaterialPower, "-1");  // dropped
        Type(dialog, 1010, "1.5");              // dropped
        Type(dialog, 1011, "0.25");
        Type(dialog, 1012, "1");
        Type(dialog, 1013, "0");
        Type(dialog, 1014, "0.5");
        Type(dialog, 1015, "-0.1");  // dropped
        Press(dialog, kIdOk);
        EXPECT_FALSE(dialog.isVisible());  // closes normally
    }));
    EXPECT_EQ(m_cube->m_fPower, 5.0f);
    EXPECT_EQ(m_cube->m_fEmissiveR, 0.0f);
    EXPECT_EQ(m_cube->m_fEmissiveG, 0.25f);
    EXPECT_EQ(m_cube->m_fEmissiveB, 1.0f);
    EXPECT_EQ(m_cube->m_fSpecularR, 0.0f);
    EXPECT_EQ(m_cube->m_fSpecularG, 0.5f);
    EXPECT_EQ(m_cube->m_fSpecularB, 1.0f);
    EXPECT_EQ(Modified(), 1);
    // Out-of-range numbers are dropped silently; only text that is not a number brings up a
    // message.
    EXPECT_TRUE(m_boxes.Shown().empty());

    // The box under "R" of the "Emissive:" row is the red the material gets.
    Run<CMaterialDlg>(cmd::kMaterial, [&](CMaterialDlg& dialog) {
        Type(dialog, kIdcMaterialPower, "12");
        Type(dialog, 1010, "0.75");
        Press(dialog, kIdOk);
    });
    const auto& material = m_cube->m_pMeshBuilder->Faces()[0].material;
    ASSERT_TRUE(material);
    float r = 0, g = 0, b = 0;
    material->GetEmissive(r, g, b);
    // Only red was typed in this second round. Green and blue come from the first one, which shows
    // that the material is built from all the stored values and not just from the boxes that
    // changed.
    EXPECT_EQ(r, 0.75f);
    EXPECT_EQ(g, 0.25f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(material->GetPower(), 12.0f);

    // A box without a number keeps the dialog open and stores nothing, also
    // not the boxes read before it.
    m_view->State().m_bModified = 0;
    Run<CMaterialDlg>(cmd::kMaterial, [&](CMaterialDlg& dialog) {
        // The bad text goes into the last colour box, after a valid power. Power staying at 12
        // shows that the boxes are all read before anything is stored.
        Type(dialog, kIdcMaterialPower, "3");
        Type(dialog, 1015, "x");
        Press(dialog, kIdOk);
        EXPECT_TRUE(dialog.isVisible());
    });
    EXPECT_EQ(LastBox(), kNotANumberMessage);
    EXPECT_EQ(m_cube->m_fPower, 12.0f);
    EXPECT_EQ(Modified(), 0);

    // "Delete current" takes the material off the mesh; the values stay as entered.
    Run<CMaterialDlg>(cmd::kMaterial, [&](CMaterialDlg& dialog) {
        Type(dialog, kIdcMaterialPower, "4");
        // Power is changed in the same round to show that the check box affects only the mesh: the
        // object stores 4 while its faces lose the material.
        DialogControl<QCheckBox>(dialog, kIdcDeleteMaterial)->setChecked(true);
        Press(dialog, kIdOk);
    });
    EXPECT_FALSE(m_cube->m_pMeshBuilder->Faces()[0].material);
    EXPECT_EQ(m_cube->m_fPower, 4.0f);
    EXPECT_EQ(Modified(), 1);
}

TEST_F(ObjectCommandsTest, WrapSettingsStoreTheTypedVectorsAndTheChosenTypeAndWrapAgain) {
    m_cube->m_nWrapType = 2;  // sphere
    m_cube->m_bTransparent = 1;
    ASSERT_TRUE(Run<CWrapDlg>(cmd::kWrapSettings, [&](CWrapDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Wrap Settings");
        auto* type = DialogControl<QComboBox>(dialog, kIdcWrapType);
        EXPECT_EQ(type->currentText(), "Sphere");
        EXPECT_TRUE(DialogControl<QCheckBox>(dialog, kIdcTransparent)->isChecked());
        EXPECT_EQ(Text(dialog, 1005), "1");  // up y
        EXPECT_EQ(Text(dialog, 1009), "1");  // direction z
        // The entry is chosen by its text, so the test does not depend on the order of the list.
        type->setCurrentIndex(type->findText("Chrome"));
        Type(dialog, 1007, "0");
        Type(dialog, 1008, "0");
        // The vector is stored with its typed length and is not normalised: (0, 0, 5) stays (0, 0,
        // 5).
        Type(dialog, 1009, "5");  // as entered, whatever the note says
        Type(dialog, 1004, "0.5");
        DialogControl<QCheckBox>(dialog, kIdcTransparent)->setChecked(false);
        Press(dialog, kIdOk);
    }));
    EXPECT_EQ(m_cube->m_nWrapType, 3);
    ExpectNear(m_cube->m_vWrapDir, {0.0f, 0.0f, 5.0f}, 0.0f);
    ExpectNear(m_cube->m_vWrapUp, {0.5f, 1.0f, 0.0f}, 0.0f);
    EXPECT_EQ(m_cube->m_bTransparent, 0);
    EXPECT_FALSE(m_cube->m_pTexture->GetDecalTransparency());
    EXPECT_EQ(Modified(), 1);

    // Each type maps to its list entry and back.
    const std::pair<int, const char*> types[] = {{0, "Flat"}, {1, "Cylinder"}, {2, "Sphere"}, {3, "Chrome"}};
    for (const auto& [value, text] : types) {
        SCOPED_TRACE(text);
        // Starting from 0 means that types 1 to 3 can only get into the object through the dialog.
        m_cube->m_nWrapType = 0;
        Run<CWrapDlg>(cmd::kWrapSettings, [&](CWrapDlg& dialog) {
            auto* type = DialogControl<QComboBox>(dialog, kIdcWrapType);
            type->setCurrentIndex(type->findText(text));
            Press(dialog, kIdOk);
        });
        EXPECT_EQ(m_cube->m_nWrapType, value);
        // Set again directly, so the display check below stands on its own even if the store above
        // went wrong.
        m_cube->m_nWrapType = value;
        Run<CWrapDlg>(cmd::kWrapSettings, [&](CWrapDlg& dialog) {
            EXPECT_EQ(DialogControl<QComboBox>(dialog, kIdcWrapType)->currentText(), text);
        });
    }
    // A type the engine does not know selects nothing and stays.
    m_cube->m_nWrapType = 7;
    Run<CWrapDlg>(cmd::kWrapSettings, [&](CWrapDlg& dialog) {
        // An index of -1 is how a QComboBox reports that nothing is selected. Pressing OK in that
        // state must not write -1 over the stored 7.
        EXPECT_EQ(DialogControl<QComboBox>(dialog, kIdcWrapType)->currentIndex(), -1);
        Press(dialog, kIdOk);
    });
    EXPECT_EQ(m_cube->m_nWrapType, 7);
}

TEST_F(ObjectCommandsTest, MotionStoresTheBehaviourAndTheVelocity) {
    m_cube->m_nMotion = kMotionDriftUp;
    m_cube->m_fVelocity = 0.019f;
    ASSERT_TRUE(Run<CMotionDlg>(cmd::kMotion, [&](CMotionDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Motion Properties");
        auto* list = DialogControl<QComboBox>(dialog, kIdcMotionList);
        EXPECT_EQ(list->currentText(), "Texture Drift Up");
        EXPECT_EQ(Text(dialog, kIdcVelocity), "0.019");
        // The motion constant is used as the list index, so the entries must stand in the order of
        // the constants. A new behaviour needs its entry at the matching place.
        list->setCurrentIndex(kMotionCrazySpin);
        Type(dialog, kIdcVelocity, "-40");  // any float
        Press(dialog, kIdOk);
    }));
    EXPECT_EQ(m_cube->m_nMotion, kMotionCrazySpin);
    EXPECT_EQ(m_cube->m_fVelocity, -40.0f);
    EXPECT_EQ(Modified(), 1);

    m_view->State().m_bModified = 0;
    Run<CMotionDlg>(cmd::kMotion, [&](CMotionDlg& dialog) {
        // The new choice lives only in the dialog until OK, so rejecting it leaves the stored
        // behaviour in place.
        DialogControl<QComboBox>(dialog, kIdcMotionList)->setCurrentIndex(kMotionNone);
        dialog.reject();
    });
    EXPECT_EQ(m_cube->m_nMotion, kMotionCrazySpin);
    EXPECT_EQ(Modified(), 0);
}

TEST_F(ObjectCommandsTest, ShadowPlaneStoresThePlaneAndGivesEveryShadowedObjectANewShadow) {
    // The reference is used again after kFileNew further down, which counts on that command
    // emptying this same document.
    SceneDocument& doc = m_view->Document();
    CVisualObject* unshadowed = InsertCube();
    // The object without a shadow checks the other side of the rule: a new plane must not give it
    // one.
    unshadowed->SetShadow(0);
    const auto oldShadow = m_cube->m_pShadow;

    // "Default" then Cancel leaves the plane as it was.
    m_view->State().m_bModified = 0;
    ASSERT_TRUE(Run<CShadowPlaneDlg>(cmd::kShadowPlane, [&](CShadowPlaneDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Shadow Plane");
        // Boxes 1024 to 1026 are the plane's point and 1027 to 1029 its normal. The plane in force
        // lies at y = -15 while Default fills in -12, so the two can be told apart.
        EXPECT_EQ(Text(dialog, 1025), "-15");
        EXPECT_EQ(Text(dialog, 1028), "1");
        Press(dialog, kIdShadowPlaneDefault);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Text(dialog, 1025), "-12");
        Press(dialog, kIdCancel);
    }));
    ExpectNear(doc.m_vShadowPoint, {0.0f, -15.0f, 0.0f}, 0.0f);
    EXPECT_EQ(m_cube->m_pShadow, oldShadow);
    EXPECT_EQ(Modified(), 0);

    // A normal of (0, 0, 0) describes no plane: refused, the dialog stays open.
    Run<CShadowPlaneDlg>(cmd::kShadowPlane, [&](CShadowPlaneDlg& dialog) {
        for (int id : {1027, 1028, 1029}) Type(dialog, id, "0");
        Press(dialog, kIdShadowPlaneOk);
        EXPECT_TRUE(dialog.isVisible());
        // The refusal concerns the three boxes together, and the focus goes to the first of them.
        EXPECT_EQ(dialog.focusWidget(), DialogControl<QLineEdit>(dialog, 1027));
    });
    EXPECT_EQ(LastBox(), kZeroNormalMessage);
    ExpectNear(doc.m_vShadowNormal, {0.0f, 1.0f, 0.0f}, 0.0f);
    EXPECT_EQ(Modified(), 0);

    // The normal (0, 0.5, 0.5) is about 0.71 long and is expected back exactly as typed, so the
    // document does not store a unit vector.
    Run<CShadowPlaneDlg>(cmd::kShadowPlane, [&](CShadowPlaneDlg& dialog) {
        Type(dialog, 1024, "1");
        Type(dialog, 1025, "-3");
        Type(dialog, 1026, "2");
        Type(dialog, 1027, "0");
        Type(dialog, 1028, "0.5");
        Type(dialog, 1029, "0.5");
        Press(dialog, kIdShadowPlaneOk);
    });
    ExpectNear(doc.m_vShadowPoint, {1.0f, -3.0f, 2.0f}, 0.0f);
    ExpectNear(doc.m_vShadowNormal, {0.0f, 0.5f, 0.5f}, 0.0f);
    ASSERT_TRUE(m_cube->m_pShadow);
    EXPECT_NE(m_cube->m_pShadow, oldShadow);
    EXPECT_FALSE(unshadowed->m_pShadow);
    EXPECT_EQ(unshadowed->m_bShadow, 0);
    EXPECT_EQ(Modified(), 1);

    // Needs no selection; with no objects it only stores the plane.
    m_view->OnCommand(cmd::kFileNew);
    Run<CShadowPlaneDlg>(cmd::kShadowPlane, [&](CShadowPlaneDlg& dialog) {
        Press(dialog, kIdShadowPlaneDefault);
        Press(dialog, kIdShadowPlaneOk);
    });
    ExpectNear(doc.m_vShadowPoint, {0.0f, -12.0f, 0.0f}, 0.0f);
    ExpectNear(doc.m_vShadowNormal, {0.0f, 1.0f, 0.0f}, 0.0f);
    EXPECT_EQ(Modified(), 1);
}

// ---- the reports ----

TEST_F(ObjectCommandsTest, PropertiesAndDependenciesShowTheirTextsAndChangeNothing) {
    m_cube->SetPosition(Scene(), 1.5f, -2.0f, 0.25f);
    m_cube->SetScale(2.0f);
    m_cube->m_bTransparent = 1;
    // Set on the frame only, behind the back of the object's stored orientation. The report must
    // read the frame, and it refreshes the stored copy as it does so.
    m_cube->m_pFrame->SetOrientation(Scene(), {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    m_view->State().m_fZoom = -49.5f;
    ASSERT_TRUE(m_view->OnCommand(cmd::kProperties));
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    // Position, scale and orientation are printed with three decimals, the zoom with two. An
    // object without a texture file still gets its Texture line, with nothing after the colon.
    EXPECT_EQ(m_boxes.Shown()[0].text,
              "Filename: cube.x\nTexture: \n"
              "Position: (1.500, -2.000, 0.250)\n"
              "Scale: 2.000\n"
              "Shadow: 1\n"
              "Texture Transparency: 1\n"
              "Orientation:\n   Dir = (1.000, 0.000, 0.000)\n   Up = (0.000, 1.000, 0.000)\n"
              "Zoom: -49.50\n");
    EXPECT_EQ(m_boxes.Shown()[0].flags, MB_ICONINFORMATION);
    ExpectNear(m_cube->m_vOrientDir, {1.0f, 0.0f, 0.0f});  // the snapshot was taken

    // Dependencies: an empty scene shows an empty box.
    SceneDocument& doc = m_view->Document();
    m_view->OnCommand(cmd::kFileNew);
    m_view->OnCommand(cmd::kDependencies);
    // The box before this one was the properties report, so an empty text can only come from a new
    // box that was shown with nothing in it.
    EXPECT_EQ(LastBox(), "");
    m_files.Answer("cube.x");
    m_view->OnCommand(cmd::kInsertObject);
    m_files.Answer("big.x");
    m_view->OnCommand(cmd::kInsertObject);
    ASSERT_EQ(doc.m_objects[1]->LoadTexture("tex.bmp"), 1);
    m_view->State().m_pSelected = nullptr;  // needs no selection
    m_view->State().m_bModified = 0;
    m_view->OnCommand(cmd::kDependencies);
    // Each object's line is preceded by a line break, and the background line comes before them
    // all. Without a background image the text therefore starts with an empty line.
    EXPECT_EQ(LastBox(), "\nFilename: cube.x  -  Texture: \nFilename: big.x  -  Texture: tex.bmp");
    doc.m_strBackgroundImage = "sky.bmp";
    m_view->OnCommand(cmd::kDependencies);
    EXPECT_EQ(LastBox(),
              "Background: sky.bmp\nFilename: cube.x  -  Texture: \nFilename: big.x  -  Texture: tex.bmp");
    EXPECT_EQ(m_boxes.Shown().back().flags, MB_ICONINFORMATION);
    EXPECT_EQ(Modified(), 0);
}

// ---- what the dialogs set survives a save ----

TEST_F(ObjectCommandsTest, AChangedObjectSavedAndReadBackKeepsEveryValueTheDialogsSet) {
    m_files.Answer("tex.bmp");
    m_view->OnCommand(cmd::kTextureSelect);
    // Colour, transparency and shadow are given values different from those of a new cube, so a
    // field that was not written or not read would come back with the wrong value.
    m_colors.Answer(MakeColorRef(10, 200, 30));
    m_view->OnCommand(cmd::kObjectColor);
    m_view->OnCommand(cmd::kTextureTransparent);
    m_view->OnCommand(cmd::kToggleShadow);
    Run<CManualDlg>(cmd::kManualPosition, [](CManualDlg& d) {
        Type(d, 1018, "3.25");
        Type(d, 1019, "-1");
        Type(d, 1020, "4");
        Press(d, kIdManualOk);
    });
    // Turning 30 degrees about z also swings the position about that axis, so the object no longer
    // sits at the typed (3.25, -1, 4). The checks below compare with the saved record for that
    // reason.
    Run<CManualDlg>(cmd::kManualRotation, [](CManualDlg& d) {
        Type(d, 1020, "30");
        Press(d, kIdManualOk);
    });
    Run<CScaleDlg>(cmd::kManualScale, [](CScaleDlg& d) {
        Type(d, kIdcScaleFactor, "1.75");
        Press(d, kIdOk);
    });
    Run<CMaterialDlg>(cmd::kMaterial, [](CMaterialDlg& d) {
        Type(d, kIdcMaterialPower, "20");
        Type(d, 1012, "0.5");
        Type(d, 1014, "0.125");
        Press(d, kIdOk);
    });
    Run<CWrapDlg>(cmd::kWrapSettings, [](CWrapDlg& d) {
        auto* type = DialogControl<QComboBox>(d, kIdcWrapType);
        type->setCurrentIndex(type->findText("Cylinder"));
        // A new object wraps along (0, 0, 1). Setting x to 1 and z to 0 gives (1, 0, 0), with y
        // left as it is.
        Type(d, 1007, "1");
        Type(d, 1009, "0");
        Press(d, kIdOk);
    });
    Run<CMotionDlg>(cmd::kMotion, [](CMotionDlg& d) {
        DialogControl<QComboBox>(d, kIdcMotionList)->setCurrentIndex(kMotionDriftRight);
        Type(d, kIdcVelocity, "0.03");
        Press(d, kIdOk);
    });
    Run<CShadowPlaneDlg>(cmd::kShadowPlane, [](CShadowPlaneDlg& d) {
        Type(d, 1025, "-7");
        Press(d, kIdShadowPlaneOk);
    });
    // Taken before the save and before kFileNew, while the cube still exists. It serves as the
    // reference for values that were computed or never typed.
    const SceneRecord saved = m_cube->MakeRecord();
    const rm::Vector3 point = m_view->Document().m_vShadowPoint;
    m_files.Answer("changed.zvw");
    m_view->OnCommand(cmd::kFileSaveAs);
    ASSERT_EQ(Modified(), 0);

    m_view->OnCommand(cmd::kFileNew);
    // The plane is moved away from -7 before loading, so finding -7 afterwards proves that it was
    // read from the file and not left over in the document.
    m_view->Document().m_vShadowPoint = {0.0f, -15.0f, 0.0f};
    ASSERT_EQ(m_view->OpenScene("changed.zvw"), 1);
    // A fatal check, because the next line takes the first object without testing whether there is
    // one.
    ASSERT_EQ(m_view->Document().m_objects.size(), 1u);
    const CVisualObject& read = *m_view->Document().m_objects[0];
    const SceneRecord back = read.MakeRecord();
    EXPECT_EQ(back.meshFile, "cube.x");
    EXPECT_EQ(back.textureFile, "tex.bmp");
    EXPECT_EQ(back.color, saved.color);
    EXPECT_EQ(back.transparent, 1);
    EXPECT_EQ(back.shadow, 0);
    // The position must survive the file without any loss, while the orientation is allowed a tiny
    // rounding difference.
    ExpectNear(back.position, saved.position, 0.0f);
    ExpectNear(back.orientDir, saved.orientDir, 1e-6f);
    ExpectNear(back.orientUp, saved.orientUp, 1e-6f);
    EXPECT_EQ(back.scale, 1.75f);
    EXPECT_EQ(back.power, 20.0f);
    EXPECT_EQ(back.emissiveB, 0.5f);
    EXPECT_EQ(back.specularG, 0.125f);
    EXPECT_EQ(back.specularR, saved.specularR);
    ExpectNear(back.wrapDir, {1.0f, 0.0f, 0.0f}, 0.0f);
    ExpectNear(back.wrapUp, saved.wrapUp, 0.0f);
    EXPECT_EQ(back.motion, kMotionDriftRight);
    EXPECT_EQ(back.velocity, 0.03f);
    ExpectNear(m_view->Document().m_vShadowPoint, point, 0.0f);
    // Makes sure that the plane being compared is the typed one; if the dialog had stored nothing,
    // the comparison above would only match one default with another.
    EXPECT_EQ(point.y, -7.0f);
}

}  // namespace
}  // namespace zv
