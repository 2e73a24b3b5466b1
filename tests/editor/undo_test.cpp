// Undo and redo through the view: a drag, property changes, Insert and Delete
// come back exactly (the scene, the bytes it saves as, the modified flag).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include "editor/commands/command_ids.h"
#include "export/bmp_file.h"
#include "scene/animation_capture.h"
#include "scene/builtin_texture.h"
#include "scene/scene_file.h"
#include "view_fixture.h"

namespace zv {
namespace {

using testing_support::ViewTest;

using testing_support::SendMouse;

// What of an object's mesh the file does not hold but the picture shows.
struct MeshLook {
    // Face colours come first, then vertex colours, all in one list, so a mesh that comes back
    // with its faces or vertices in another order compares as different.
    std::vector<rm::D3DCOLOR> colours;
    std::vector<float> uv;
    // Each coordinate is rounded to a ten-thousandth of a unit: 0.12344 becomes 1234, and so does
    // 0.12341, so tiny scaling errors drop out of the comparison.
    std::vector<rm::Vector3> positions;
    // Both pointers are compared by address, not by content, so undo has to bring back the very
    // same texture and material objects. They own nothing and serve only for comparison while the
    // scene keeps those objects.
    const rm::Texture* texture = nullptr;
    const rm::Material* material = nullptr;
    std::size_t visuals = 0;  // mesh and shadow in the frame
    rm::Matrix4 transform;
    bool operator==(const MeshLook&) const = default;
};

// Compares the scene in two ways around each undo or redo: SceneBytes gives what a save would
// hold, and Look adds what the mesh and frame show. The tests take both before a change, drive the
// view through its commands, and expect equal values afterwards.
class UndoTest : public ViewTest {
  protected:
    // The two files written here are the ones the tests later name in the answers to the file
    // dialogs, box.x for Insert Object and tex.bmp for textures and background images.
    void SetUp() override {
        ViewTest::SetUp();
        WriteFile("box.x", ReadFile(ZV_FIXTURES_DIR "/mesh/box_materials.x"));
        // A 2 x 2 texture.
        const std::uint32_t texels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
        // Four different colours, so the picture is not uniform.
        ASSERT_TRUE(SaveBmpFile("tex.bmp", texels, 2, 2));
    }
    // The bytes the scene saves as (the clean state of the stack stays as it is).
    std::string SceneBytes() {
        // Writes the document directly instead of going through the Save command, which would make
        // the present state the clean one and spoil the later checks of the modified flag. Each
        // call overwrites the same probe file.
        EXPECT_TRUE(WriteSceneFile(m_view->Document(), "probe.zvw"));
        return ReadFile("probe.zvw");
    }
    // Looks the object up anew on each call, because undo and redo of Insert and Delete change the
    // list. An index past the end throws instead of reading beyond the list.
    CVisualObject& Object(std::size_t i) { return *m_view->Document().m_objects.at(i); }
    // Needs a mesh with at least one face, since front() on an empty list is undefined. The
    // texture and material are taken from the first face only; the colours cover all faces and
    // vertices.
    MeshLook Look(const CVisualObject& o) {
        MeshLook look;
        for (const rm::MeshFace& f : o.m_pMeshBuilder->Faces()) look.colours.push_back(f.color);
        for (const rm::MeshVertex& v : o.m_pMeshBuilder->Vertices()) {
            look.colours.push_back(v.color);
            look.uv.push_back(v.u);
            look.uv.push_back(v.v);
            // Scaling back and forth is exact only to rounding.
            look.positions.push_back({std::round(v.position.x * 1e4f), std::round(v.position.y * 1e4f),
                                      std::round(v.position.z * 1e4f)});
        }
        look.texture = o.m_pMeshBuilder->Faces().front().texture.get();
        look.material = o.m_pMeshBuilder->Faces().front().material.get();
        look.visuals = o.m_pFrame->GetVisuals().size();
        look.transform = o.m_pFrame->GetTransform();
        return look;
    }
    // Sends one press, one move and one release, so the whole distance arrives in a single move. A
    // failed ASSERT in here leaves only this helper, and the calling test goes on.
    void Drag(QPoint from, QPoint to) {
        ASSERT_TRUE(m_view->RenderPass());  // a picture to pick from
        SendMouse(*m_view, QEvent::MouseButtonPress, from);
        SendMouse(*m_view, QEvent::MouseMove, to);
        SendMouse(*m_view, QEvent::MouseButtonRelease, to);
        ASSERT_TRUE(m_view->RenderPass());  // the tick applies the movement
    }
    // The answer is queued before the command, because the command asks for the name while it
    // runs. Afterwards the saved state is the clean one, so a later modified flag of 0 means that
    // undo has come back to this point.
    void SaveAs(const std::string& name) {
        m_files.Answer(name);
        ASSERT_TRUE(m_view->OnCommand(cmd::kFileSaveAs));
        ASSERT_EQ(m_view->State().m_bModified, 0);
    }
    SceneHistory& History() { return m_view->History(); }
    int Modified() const { return m_view->State().m_bModified; }
};

TEST_F(UndoTest, ADragIsOneStepThatComesBackExactly) {
    ASSERT_NE(InsertCube(), nullptr);
    SaveAs("scene.zvw");
    const std::string saved = SceneBytes();
    const MeshLook look = Look(Object(0));

    const int steps = History().Count();  // the Insert
    m_view->OnCommand(cmd::kModeMove);
    Drag({200, 150}, {208, 146});  // 8 right, 4 up at 0.125 units a pixel
    // Screen y grows downwards, so going from 150 to 146 raises the object. 8 x 0.125 is 1.0 and 4
    // x 0.125 is 0.5, both exact in binary, so the test can compare without a tolerance.
    EXPECT_EQ(Object(0).m_vPosition, (rm::Vector3{1.0f, 0.5f, 0.0f}));
    ASSERT_EQ(History().Count(), steps + 1);
    EXPECT_EQ(History().UndoName(), "Move");
    EXPECT_EQ(Modified(), 1);
    const std::string moved = SceneBytes();

    ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
    EXPECT_EQ(SceneBytes(), saved);
    EXPECT_EQ(Look(Object(0)), look);
    EXPECT_EQ(Modified(), 0);  // back at the saved state
    ASSERT_TRUE(m_view->OnCommand(cmd::kEditRedo));
    EXPECT_EQ(SceneBytes(), moved);
    EXPECT_EQ(Modified(), 1);

    // A Rotate drag: the frame's transform comes back bit for bit.
    m_view->OnCommand(cmd::kModeRotate);
    // Starts where the Move drag ended, since the redo has put the cube back there and the press
    // has to hit it.
    Drag({208, 146}, {213, 140});
    ASSERT_EQ(History().Count(), steps + 2);
    EXPECT_EQ(History().UndoName(), "Rotate");
    EXPECT_NE(SceneBytes(), moved);
    ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
    EXPECT_EQ(SceneBytes(), moved);
    // The first undo took back the Rotate and left the moved cube; this one takes back the Move,
    // so the look must be that of the cube before either drag.
    ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
    EXPECT_EQ(Look(Object(0)), look);

    // A click that moves nothing is no step.
    m_view->OnCommand(cmd::kModeMove);
    Drag({200, 150}, {200, 150});
    // Both steps are undone by now but still counted. The count alone would not show that they are
    // intact, so CanRedo is checked as well.
    EXPECT_EQ(History().Count(), steps + 2);
    EXPECT_TRUE(History().CanRedo());
}

// Stop puts the orientations back, which is no change of the scene: the flag
// and the stack's clean point stay as the user's own changes left them.
TEST_F(UndoTest, AnimationLeavesTheModifiedFlagToTheUsersChanges) {
    CVisualObject* cube = InsertCube();
    ASSERT_NE(cube, nullptr);
    // The motion is set on the object directly and so makes no step. It has to be set before the
    // save, so that the saved bytes and the clean state include it.
    cube->m_nMotion = kMotionSpinY;
    cube->m_fVelocity = 0.1f;
    SaveAs("scene.zvw");
    const std::string saved = SceneBytes();
    // Runs the given edit between two groups of four render passes, so it happens while the
    // objects are already turned and the animation still has to go on after it.
    const auto animate = [&](const std::function<void()>& meanwhile) {
        ASSERT_TRUE(m_view->OnCommand(cmd::kAnimate));
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(m_view->RenderPass());
        meanwhile();
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(m_view->RenderPass());
        ASSERT_TRUE(m_view->OnCommand(cmd::kStopAnimating));
    };

    // Clean before Animate: clean after Stop, and nothing to ask on close.
    animate([] {});
    EXPECT_EQ(Modified(), 0);
    EXPECT_TRUE(History().IsClean());
    EXPECT_EQ(SceneBytes(), saved);

    // An edit before Animate outlives the animation, and undoing it is clean.
    m_colors.Answer(0x000000FFu);
    ASSERT_TRUE(m_view->OnCommand(cmd::kBackgroundColor));
    animate([] {});
    // Stop puts back orientations only, so the background change made before Animate must still
    // count as unsaved.
    EXPECT_EQ(Modified(), 1);
    EXPECT_FALSE(History().IsClean());
    ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(SceneBytes(), saved);

    // An edit made while animating counts too.
    animate([&] {
        m_colors.Answer(0x0000FF00u);
        ASSERT_TRUE(m_view->OnCommand(cmd::kBackgroundColor));
    });
    EXPECT_EQ(Modified(), 1);
    EXPECT_FALSE(History().IsClean());
    // The undo comes after Stop, as Undo is not offered during animation. The edit was recorded
    // among turned objects, yet undoing it must give the saved bytes without any turn in them.
    ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(SceneBytes(), saved);
}

// A save while animating, or in the GIF layout after a preview, writes the
// scene as Stop or leaving the layout returns it, not a turn of the moment;
// the animation goes on from where it was.
TEST_F(UndoTest, SavingWhileTurnedWritesTheSnapshot) {
    CVisualObject* cube = InsertCube();
    ASSERT_NE(cube, nullptr);
    cube->m_nMotion = kMotionSpinY;
    cube->m_fVelocity = 0.1f;
    SaveAs("scene.zvw");
    const std::string saved = ReadFile("scene.zvw");
    // Gives a frame's direction vector as seen from the scene; the up vector is fetched because
    // the call fills both, and then dropped.
    const auto dir = [&](const rm::Frame& frame) {
        rm::Vector3 d, u;
        frame.GetOrientation(m_view->Context().m_pScene.get(), d, u);
        return d;
    };

    ASSERT_TRUE(m_view->OnCommand(cmd::kAnimate));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(m_view->RenderPass());
    const rm::Vector3 cubeTurned = dir(*cube->m_pFrame), pivotTurned = dir(*m_view->Context().m_pPivot);
    // Guards the rest of the test: if nothing had turned by now, a save that wrote the momentary
    // orientation would give the same bytes as a correct one and the later checks would prove
    // nothing.
    ASSERT_GT(std::abs(cubeTurned.x), 0.1f);
    ASSERT_GT(std::abs(pivotTurned.x), 0.01f);  // scene rotation is on
    // The new background gives this save content of its own, so the file differs from the first
    // save and the check after Stop cannot pass on a file that was never written.
    m_colors.Answer(0x000000FFu);
    ASSERT_TRUE(m_view->OnCommand(cmd::kBackgroundColor));
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileSave));
    EXPECT_EQ(Modified(), 0);
    // Compared exactly, with no tolerance: whatever the save does to write the snapshot, it has to
    // leave both the cube and the pivot turned just as they were.
    EXPECT_EQ(dir(*cube->m_pFrame), cubeTurned);
    EXPECT_EQ(dir(*m_view->Context().m_pPivot), pivotTurned);
    const std::string whileAnimating = ReadFile("scene.zvw");
    ASSERT_TRUE(m_view->OnCommand(cmd::kStopAnimating));
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(SceneBytes(), whileAnimating);  // the file holds what the view shows now
    // Puts the background back to its starting value, so this file must match the first save byte
    // for byte. That also shows that Stop has left no trace of the turning.
    m_colors.Answer(0xFFFFFFFFu);
    ASSERT_TRUE(m_view->OnCommand(cmd::kBackgroundColor));
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileSave));
    ASSERT_EQ(ReadFile("scene.zvw"), saved);

    // The GIF layout after a preview.
    m_view->SetGifMode(true);
    // The two snapshots have to be taken before the steps below. Taken later, they would hold the
    // turned state, and the save would write that.
    m_view->SaveAllOrientations();
    m_view->SavePivotOrientation();
    // Steps the document directly, without Animate or a render pass, so the objects turn although
    // the view is not animating.
    for (int i = 0; i < 5; ++i) AdvanceAnimation(m_view->Document());  // as the preview steps it
    ASSERT_GT(std::abs(dir(*cube->m_pFrame).x), 0.1f);
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileSave));
    EXPECT_EQ(ReadFile("scene.zvw"), saved);
    // Leaves the layout again, so the view is not torn down in GIF mode.
    m_view->SetGifMode(false);
}

// Each property change as the object commands make it, under the command's id.
TEST_F(UndoTest, PropertyChangesComeBackExactly) {
    ASSERT_NE(InsertCube(), nullptr);
    m_files.Answer("box.x");
    ASSERT_TRUE(m_view->OnCommand(cmd::kInsertObject));
    SaveAs("scene.zvw");
    SceneDocument& doc = m_view->Document();
    // Reads the selection at the time of the call, so the changes below follow whatever is
    // selected then. There has to be a selection, as the pointer is dereferenced unchecked.
    auto selected = [this]() -> CVisualObject& { return *m_view->State().m_pSelected; };
    // The name is the one the history must give the step; it also labels the failures of that
    // case.
    struct Case {
        int id;
        const char* name;
        std::function<void()> change;
    };
    // The order matters, because each case ends with a redo and the next builds on the result: the
    // texture is loaded before the cases that wrap it, make it transparent and remove it.
    const Case cases[] = {
        {cmd::kObjectColor, "Color", [&] { selected().SetColor(rm::CreateColorRGB(0.0f, 1.0f, 0.0f)); }},
        {cmd::kTextureSelect, "Select Texture", [&] { selected().LoadTexture("tex.bmp"); }},
        {cmd::kWrapSettings, "Wrap Settings",
         [&] {
             // The fields are set first, since ApplyWrap takes no arguments and can only work from
             // what the object holds.
             selected().m_nWrapType = 1;
             selected().m_vWrapDir = {1.0f, 0.0f, 0.0f};
             selected().m_vWrapUp = {0.0f, 0.0f, 1.0f};
             selected().ApplyWrap();
         }},
        {cmd::kTextureTransparent, "Transparent",
         [&] {
             selected().m_bTransparent = 1;
             selected().ApplyTransparency();
         }},
        {cmd::kTextureRemove, "Remove Texture", [&] { selected().LoadTextureResource(kBuiltinTextureId); }},
        {cmd::kMaterial, "Material",
         [&] {
             selected().m_fPower = 20.0f;
             selected().m_fEmissiveR = 0.5f;
             selected().ApplyMaterial();
         }},
        {cmd::kMotion, "Motion",
         [&] {
             selected().m_nMotion = kMotionSpinY;
             selected().m_fVelocity = 0.05f;
         }},
        {cmd::kToggleShadow, "Toggle Shadow", [&] { selected().SetShadow(0); }},
        {cmd::kManualScale, "Manual Scale", [&] { selected().SetScale(2.5f); }},
        {cmd::kManualRotation, "Manual Rotation", [&] { selected().Rotate(1.0f, 0.0f, 0.0f, 0.5f); }},
        {cmd::kManualPosition, "Manual Position",
         [&] { selected().SetPosition(m_view->Context().m_pScene.get(), 3.0f, -2.0f, 4.0f); }},
        {cmd::kShadowPlane, "Shadow Plane",
         [&] {
             // The point belongs to the document and not to one object, so every object has to
             // refresh its shadow after the change.
             doc.m_vShadowPoint = {0.0f, -5.0f, 0.0f};
             for (const auto& o : doc.m_objects) o->RefreshShadow();
         }},
        {cmd::kSceneRotation, "Scene Rotation",
         [&] {
             doc.m_bSceneRotation = 0;
             doc.m_fRotationSpeed = 0.05f;
         }},
    };
    const int saved = History().Count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler only makes the change and raises the flag. It never touches the history, so
        // the step counted below has to come from OnCommand itself. It holds references to locals
        // of this test and must not run after the test has ended.
        m_view->RegisterCommand(c.id, [this, &c] {
            c.change();
            m_view->State().m_bModified = 1;
        });
        const std::string before = SceneBytes();
        // Both objects are looked at, although most changes touch one: undo must neither miss a
        // change to all objects, such as the shadow plane, nor disturb the other object.
        const std::vector<MeshLook> lookBefore = {Look(Object(0)), Look(Object(1))};
        const int steps = History().Count();
        ASSERT_TRUE(m_view->OnCommand(c.id));
        ASSERT_EQ(History().Count(), steps + 1);
        EXPECT_EQ(History().UndoName(), c.name);
        const std::string after = SceneBytes();
        const std::vector<MeshLook> lookAfter = {Look(Object(0)), Look(Object(1))};

        ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
        EXPECT_EQ(SceneBytes(), before);
        EXPECT_EQ(Look(Object(0)), lookBefore[0]);
        EXPECT_EQ(Look(Object(1)), lookBefore[1]);
        // Only the first case starts from the saved state. In later cases the earlier changes are
        // still in place, so one undo does not bring the scene back to clean.
        if (steps == saved) {
            EXPECT_EQ(Modified(), 0);
        }
        // Besides testing redo, this leaves the change applied for the next case.
        ASSERT_TRUE(m_view->OnCommand(cmd::kEditRedo));
        EXPECT_EQ(SceneBytes(), after);
        EXPECT_EQ(Look(Object(0)), lookAfter[0]);
        EXPECT_EQ(Look(Object(1)), lookAfter[1]);
        EXPECT_EQ(Modified(), 1);
    }

    // The box's own face colours come back when all of it is undone.
    while (History().Count() > saved && History().CanUndo() && Modified())
        ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
    // Undone steps still count, so it is the modified flag that ends the loop above, on reaching
    // the saved state.
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(SceneBytes(), ReadFile("scene.zvw"));
    const auto& faces = Object(1).m_pMeshBuilder->Faces();
    // The Color case painted the selected object in one colour. Different colours on the first and
    // last face show that the mesh has its own colours back and not one colour for all.
    EXPECT_NE(faces.front().color, faces.back().color);
    EXPECT_EQ(Object(1).m_color, 0u);
}

// Answers the next modal dialog: boxes by their control id, then OK.
void AnswerDialog(std::map<std::string, std::string> boxes) {
    // Has to be called before the command that opens the dialog. The command blocks in the
    // dialog's own event loop, and that loop runs this callback. The boxes are captured by value
    // because AnswerDialog has returned by then.
    QTimer::singleShot(0, [boxes] {
        // Gives null when no modal widget is up or when it is not a QDialog, and the next line
        // then reports that no dialog was found.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (const auto& [id, value] : boxes) {
            const QString name = QString::fromStdString(id);
            if (auto* edit = dialog->findChild<QLineEdit*>(name)) {
                edit->setText(QString::fromStdString(value));
            } else if (auto* list = dialog->findChild<QComboBox*>(name)) {
                // The value is an index counted from 0, so "2" picks the third entry. Text that is
                // no number makes stoi throw.
                list->setCurrentIndex(std::stoi(value));
            } else if (auto* box = dialog->findChild<QAbstractButton*>(name)) {
                // Only "1" checks the button; any other value unchecks it.
                box->setChecked(value == "1");
            } else {
                // Records the failure without leaving the callback, so the dialog is still
                // accepted below and the test does not hang in it.
                ADD_FAILURE() << "no control " << id;
            }
        }
        dialog->accept();
    });
}

// The object and scene commands themselves, each with its dialog answered.
TEST_F(UndoTest, EveryCommandThatChangesTheSceneIsOneStep) {
    ASSERT_NE(InsertCube(), nullptr);
    SaveAs("scene.zvw");
    const std::string saved = SceneBytes();
    // The answer function runs just before the command and queues the reply its dialog will need;
    // commands that ask nothing have an empty one.
    struct Case {
        int id;
        const char* name;
        std::function<void()> answer;
    };
    // Each command must change the saved bytes, so the order sets up what it needs: a rotation
    // before each of the two restores, a texture before its removal, an image before Remove Image.
    // The two shadow commands toggle the same thing, once each way.
    const Case cases[] = {
        {cmd::kObjectColor, "Color", [this] { m_colors.Answer(0x0000FF00u); }},
        {cmd::kTextureSelect, "Select Texture", [this] { m_files.Answer("tex.bmp"); }},
        {cmd::kTextureTransparent, "Transparent", [] {}},
        {cmd::kWrapSettings, "Wrap Settings",
         [] {
             AnswerDialog({{"1002", "1"}, {"1007", "1"}, {"1009", "0"}});
         }},
        {cmd::kTextureRemove, "Remove Texture", [] {}},
        {cmd::kMaterial, "Material",
         [] {
             AnswerDialog({{"1000", "25"}});
         }},
        {cmd::kMotion, "Motion",
         [] {
             AnswerDialog({{"1034", "2"}, {"1035", "0.05"}});
         }},
        {cmd::kToggleShadow, "Toggle Shadow", [] {}},
        {cmd::kToolbarShadow, "Toggle Shadow", [] {}},
        {cmd::kManualPosition, "Manual Position",
         [] {
             AnswerDialog({{"1018", "2"}, {"1019", "1"}, {"1020", "3"}});
         }},
        {cmd::kManualRotation, "Manual Rotation",
         [] {
             AnswerDialog({{"1018", "90"}});
         }},
        {cmd::kRestoreOrientation, "Restore Orientation", [] {}},
        {cmd::kManualRotation, "Manual Rotation",
         [] {
             AnswerDialog({{"1019", "45"}});
         }},
        {cmd::kRestoreAll, "Restore All", [] {}},
        {cmd::kManualScale, "Manual Scale",
         [] {
             AnswerDialog({{"1044", "3"}});
         }},
        {cmd::kShadowPlane, "Shadow Plane",
         [] {
             AnswerDialog({{"1025", "-4"}});
         }},
        // The scene's own settings.
        {cmd::kBackgroundColor, "Background Color", [this] { m_colors.Answer(0x00FF0000u); }},
        {cmd::kBackgroundImage, "Background Image", [this] { m_files.Answer("tex.bmp"); }},
        {cmd::kRemoveBackgroundImage, "Remove Image", [] {}},
        {cmd::kSceneRotation, "Scene Rotation",
         [] {
             AnswerDialog({{"1033", "0"}, {"1031", "0.05"}});
         }},
    };
    // The first entry is the saved scene and entry i is the scene after the first i cases, which
    // lets the loops below check undo and redo by index.
    std::vector<std::string> states = {saved};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.answer();
        const int steps = History().Count();
        ASSERT_TRUE(m_view->OnCommand(c.id));
        ASSERT_EQ(History().Count(), steps + 1);
        EXPECT_EQ(History().UndoName(), c.name);
        states.push_back(SceneBytes());
        // A command that changed nothing would make the undo checks below meaningless, so each
        // state must differ from the one before.
        EXPECT_NE(states.back(), states[states.size() - 2]);
    }
    // The reports change nothing and are no step.
    m_boxes.Answer(IDOK);
    // One answer for each of the two reports, as both wait for their box to be closed.
    m_boxes.Answer(IDOK);
    const int steps = History().Count();
    ASSERT_TRUE(m_view->OnCommand(cmd::kProperties));
    ASSERT_TRUE(m_view->OnCommand(cmd::kDependencies));
    EXPECT_EQ(History().Count(), steps);

    // All the way back and forth again, each state exactly.
    const rm::Frame& scene = *m_view->Context().m_pScene;
    // Undoing step i must give entry i - 1, so the loop stops at 1, where the last undo gives the
    // saved scene.
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
        EXPECT_EQ(SceneBytes(), states[i - 1]) << i;
        // Undoing Remove Image shows the image again.
        if (i == states.size() - 2) {
            // With 20 cases there are 21 states, so this is i = 19, whose undo takes back the case
            // second from the end. Adding a case after Remove Image shifts this index.
            EXPECT_NE(scene.GetSceneBackgroundImage(), nullptr);
        }
    }
    EXPECT_EQ(scene.GetSceneBackgroundImage(), nullptr);
    EXPECT_EQ(scene.GetSceneBackground(), 0xFFFFFFFFu);
    EXPECT_EQ(Modified(), 0);
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(m_view->OnCommand(cmd::kEditRedo));
        EXPECT_EQ(SceneBytes(), states[i]) << i;
    }
    EXPECT_EQ(Modified(), 1);
}

TEST_F(UndoTest, DeleteAndInsertComeBackAroundTheirMeshes) {
    ASSERT_NE(InsertCube(), nullptr);
    // Moves the cube aside so that it and the box do not share a place and a pick can tell them
    // apart. A direct call, so it makes no step.
    Object(0).SetPosition(m_view->Context().m_pScene.get(), -5.0f, 0.0f, 0.0f);
    m_files.Answer("box.x");
    ASSERT_TRUE(m_view->OnCommand(cmd::kInsertObject));
    Object(1).SetColor(rm::CreateColorRGB(1.0f, 0.0f, 1.0f));
    SaveAs("two.zvw");
    const std::string two = SceneBytes();
    const MeshLook first = Look(Object(0)), second = Look(Object(1));

    // Delete works on the selection and asks first, so the cube is selected by hand and the Yes is
    // queued before the command.
    m_view->State().m_pSelected = &Object(0);
    m_boxes.Answer(IDYES);
    ASSERT_TRUE(m_view->OnCommand(cmd::kDeleteObject));
    ASSERT_EQ(m_view->ObjectCount(), 1);
    EXPECT_EQ(History().UndoName(), "Delete");
    const std::string one = SceneBytes();

    ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
    ASSERT_EQ(m_view->ObjectCount(), 2);
    EXPECT_EQ(m_view->Document().m_objects.size(), 2u);
    EXPECT_EQ(SceneBytes(), two);
    EXPECT_EQ(Look(Object(0)), first);  // its mesh and shadow are back in its frame
    EXPECT_EQ(Look(Object(1)), second);
    // The selection has to point at the object that is in the list now; a pointer left from before
    // the Delete would not do.
    EXPECT_EQ(m_view->State().m_pSelected, &Object(0));
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(m_host.m_panes[1], "2 Visual Objects");
    // Picking finds the object again where it stands.
    m_view->State().m_pSelected = nullptr;
    ASSERT_TRUE(m_view->RenderPass());
    // The result is in homogeneous coordinates, so x and y are divided by w to get the pixel.
    const rm::Vector4 at = m_view->Context().m_pViewport->Transform({-5.0f, 0.0f, -1.0f});
    EXPECT_TRUE(m_view->PickAt(static_cast<int>(at.x / at.w), static_cast<int>(at.y / at.w)));
    EXPECT_EQ(m_view->State().m_pSelected, &Object(0));

    ASSERT_TRUE(m_view->OnCommand(cmd::kEditRedo));
    EXPECT_EQ(SceneBytes(), one);
    ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));

    // Undoing the second Insert takes the box out of the scene; redoing it
    // brings the same mesh back, colours and all.
    const std::size_t frames = m_view->Context().m_pScene->GetChildren().size();
    // The Delete is already undone at this point, so the next step back is the Insert of the box.
    ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
    ASSERT_EQ(m_view->ObjectCount(), 1);
    // Exactly one child fewer: the box's frame has left the scene, and not only the object list.
    EXPECT_EQ(m_view->Context().m_pScene->GetChildren().size(), frames - 1);
    ASSERT_TRUE(m_view->OnCommand(cmd::kEditRedo));
    ASSERT_EQ(m_view->ObjectCount(), 2);
    EXPECT_EQ(Object(1).m_szMeshFile, "box.x");
    // The colour set near the start was a direct call and no step of its own, so redoing the
    // Insert gives the box as inserted and not in that colour.
    EXPECT_EQ(Object(1).m_color, 0u);  // as the Insert left it
    ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
    ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
    EXPECT_EQ(m_view->ObjectCount(), 0);
    EXPECT_EQ(m_host.m_panes[1], "0 Visual Objects");
    // Two undos empty the scene and the history, which confirms that the direct position and
    // colour calls recorded nothing.
    EXPECT_FALSE(History().CanUndo());
}

TEST_F(UndoTest, OnlySceneChangesAreStepsAndNewScenesStartAfresh) {
    ASSERT_NE(InsertCube(), nullptr);
    const int steps = History().Count();
    EditorState& s = m_view->State();
    // Animation, Pan, zoom and the render mode change no scene.
    ASSERT_TRUE(m_view->OnCommand(cmd::kAnimate));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(m_view->RenderPass());
    ASSERT_TRUE(m_view->OnCommand(cmd::kStopAnimating));
    m_view->OnCommand(cmd::kModePan);
    // Sets the distance by hand, as a drag would leave it; the render pass then applies it in the
    // current mode.
    s.m_nDeltaX = 10;
    ASSERT_TRUE(m_view->RenderPass());
    m_view->OnCommand(cmd::kModeZoom);
    s.m_nDeltaY = 10;
    ASSERT_TRUE(m_view->RenderPass());
    ASSERT_TRUE(m_view->OnCommand(cmd::kRenderWireframe));
    ASSERT_TRUE(m_view->OnCommand(cmd::kFitAll));
    EXPECT_EQ(History().Count(), steps);

    // Undo is not offered while animating.
    ASSERT_TRUE(m_view->OnCommand(cmd::kAnimate));
    CommandState state;
    ASSERT_TRUE(m_view->OnUpdateCommand(cmd::kEditUndo, state));
    EXPECT_FALSE(state.enabled);
    ASSERT_TRUE(m_view->OnCommand(cmd::kStopAnimating));
    // Starts from a fresh state, so that nothing of the previous query can pass for the new
    // answer.
    state = CommandState{};
    ASSERT_TRUE(m_view->OnUpdateCommand(cmd::kEditUndo, state));
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.text, "&Undo Insert Object");

    // The stack keeps its last steps only.
    for (int i = 0; i < SceneHistory::kUndoLimit + 5; ++i) {
        // Two colours in turn, so each command really changes the background. With the Insert
        // there are 6 steps more than the limit, and the oldest must go.
        m_colors.Answer(i % 2 ? 0x000000FFu : 0x0000FF00u);
        ASSERT_TRUE(m_view->OnCommand(cmd::kBackgroundColor));
    }
    EXPECT_EQ(History().Count(), SceneHistory::kUndoLimit);

    // The scene has unsaved changes, so New asks first; No lets it go on without saving.
    m_boxes.Answer(IDNO);  // not saved
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileNew));
    EXPECT_EQ(History().Count(), 0);
    state = CommandState{};
    ASSERT_TRUE(m_view->OnUpdateCommand(cmd::kEditUndo, state));
    EXPECT_FALSE(state.enabled);
    // With nothing to undo, the text carries no step name.
    EXPECT_EQ(state.text, "&Undo");
}

}  // namespace
}  // namespace zv
