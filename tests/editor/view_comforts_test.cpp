// The view's wheel zoom, Fit All, dropped files and selection mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include "editor/commands/command_ids.h"
#include "view_fixture.h"

namespace zv {
namespace {

using testing_support::ViewTest;

void Wheel(QWidget& widget, int units) {
    QWheelEvent event(QPointF(100, 100), QPointF(widget.mapToGlobal(QPoint(100, 100))), QPoint(),
                      QPoint(0, units), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

using testing_support::SendMouse;

const QColor kMark(255, 140, 0);

int MarkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == kMark) ++count;
    return count;
}

// Left-most column holding a mark pixel, -1 for none.
int MarkLeft(const QImage& image) {
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) == kMark) return x;
    return -1;
}

using ComfortTest = ViewTest;

TEST_F(ComfortTest, AWheelNotchIsOneZoomStepOfTheDrag) {
    EditorState& s = m_view->State();
    // A Zoom drag of 240 pixels upward, applied by the tick.
    m_view->OnCommand(cmd::kModeZoom);
    s.m_nDeltaY = 240;
    ASSERT_TRUE(m_view->RenderPass());
    const float dragged = s.m_fZoom;
    const std::string readOut = m_host.m_panes[0];
    EXPECT_FLOAT_EQ(dragged, -47.6f);
    EXPECT_EQ(readOut, "Zoom = -48\n");

    ASSERT_TRUE(m_view->OnCommand(cmd::kResetZoom));
    s.m_bModified = 0;
    m_view->OnCommand(cmd::kModeMove);
    m_host.m_panes[0].clear();
    Wheel(*m_view, 120);  // one notch away from the user: nearer
    EXPECT_EQ(s.m_fZoom, dragged);
    EXPECT_EQ(CameraPosition().z, dragged);
    EXPECT_EQ(m_host.m_panes[0], readOut);
    EXPECT_EQ(s.m_bModified, 0);  // the camera is no part of the scene file
    Wheel(*m_view, -120);
    EXPECT_FLOAT_EQ(s.m_fZoom, -50.0f);

    // No wheel zoom in the GIF layout: the frames keep their camera.
    s.m_bGifMode = 1;
    Wheel(*m_view, 120);
    EXPECT_FLOAT_EQ(s.m_fZoom, -50.0f);
}

TEST_F(ComfortTest, AZoomDragStartsAnywhere) {
    ASSERT_NE(InsertCube(), nullptr);
    m_view->OnCommand(cmd::kModeZoom);
    ASSERT_TRUE(m_view->RenderPass());
    SendMouse(*m_view, QEvent::MouseButtonPress, {5, 5});  // the background
    SendMouse(*m_view, QEvent::MouseMove, {5, -95});
    ASSERT_TRUE(m_view->RenderPass());
    SendMouse(*m_view, QEvent::MouseButtonRelease, {5, -95});
    EXPECT_FLOAT_EQ(m_view->State().m_fZoom, -49.0f);
}

// Where the corners of every object's box land on the screen.
struct ScreenBounds {
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f, nearest = 1e9f;
};
ScreenBounds BoundsOnScreen(const CZenVuWnd& view) {
    ScreenBounds b;
    const rm::Viewport& viewport = *view.Context().m_pViewport;
    for (const auto& object : view.Document().m_objects) {
        const rm::Box box = object->m_pMeshBuilder->GetBox();
        const rm::Matrix4 world = object->m_pFrame->GetWorldTransform();
        for (int i = 0; i < 8; ++i) {
            const rm::Vector3 corner{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                     (i & 4) ? box.max.z : box.min.z};
            const rm::Vector4 s = viewport.Transform(rm::TransformPoint(corner, world));
            b.left = std::min(b.left, s.x / s.w);
            b.right = std::max(b.right, s.x / s.w);
            b.top = std::min(b.top, s.y / s.w);
            b.bottom = std::max(b.bottom, s.y / s.w);
            b.nearest = std::min(b.nearest, s.w);
        }
    }
    return b;
}

TEST_F(ComfortTest, FitAllFramesEveryObjectCentredWhateverTheTurn) {
    struct Placed {
        float x, y, z, scale;
    };
    struct Case {
        const char* name;
        std::vector<Placed> objects;
        float panY = 0.0f;                  // a Pan turn about the vertical, radians
        rm::Vector3 dir{0.0f, 0.0f, 1.0f};  // the pivot's direction, as a scene file sets it
    };
    const Case cases[] = {
        {"one small cube", {{0, 0, 0, 1}}},
        {"a cube far off the axis", {{30, -20, 5, 1}}},
        {"spread and scaled", {{30, -20, 5, 10}, {-40, 10, -30, 1}, {0, 25, 40, 3}}},
        {"behind the camera", {{0, 0, -70, 2}, {5, 0, 10, 1}}},
        {"turned by Pan", {{10, 0, 0, 1}, {-10, 5, 8, 2}}, 0.4f},
        {"turned side-on", {{0, 0, 0, 4}, {12, 3, 0, 1}}, 1.5707964f},
        // The demo scene's camera looks down a little on objects around the origin.
        {"pivot tilted down", {{0, 0, 0, 2}, {-12, 2, 4, 1}, {10, -3, -6, 1}}, 0.0f, {0.0f, -0.24f, 0.97f}},
        {"tilted and turned", {{20, 5, 0, 1}, {-8, -6, 10, 3}}, 2.5f, {0.0f, 0.5f, 0.866f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_view->OnCommand(cmd::kFileNew));
        RenderContext& context = m_view->Context();
        const rm::Vector3 up = rm::Normalize(rm::Cross(c.dir, {1.0f, 0.0f, 0.0f}));
        context.m_pPivot->SetOrientation(context.m_pScene.get(), c.dir, up);
        if (c.panY != 0.0f) context.m_pPivot->AddRotation(rm::CombineType::After, 0, 1, 0, c.panY);
        const rm::Matrix4 turn = context.m_pPivot->GetWorldTransform();
        for (const Placed& p : c.objects) {
            CVisualObject* o = InsertCube();
            ASSERT_NE(o, nullptr);
            o->SetScale(p.scale);
            o->SetPosition(context.m_pScene.get(), p.x, p.y, p.z);
        }
        ASSERT_TRUE(m_view->OnCommand(cmd::kFitAll));
        EXPECT_FLOAT_EQ(CameraPosition().z, m_view->State().m_fZoom);
        const rm::Matrix4 turnAfter = context.m_pPivot->GetWorldTransform();
        EXPECT_EQ(std::memcmp(&turn, &turnAfter, sizeof turn), 0);  // the turn is kept
        ASSERT_TRUE(m_view->RenderPass());

        const rm::Viewport& viewport = *context.m_pViewport;
        const float w = static_cast<float>(viewport.GetWidth()), h = static_cast<float>(viewport.GetHeight());
        const ScreenBounds b = BoundsOnScreen(*m_view);
        EXPECT_GE(b.nearest, viewport.GetFront());
        EXPECT_GE(b.left, 0.0f);
        EXPECT_LE(b.right, w);
        EXPECT_GE(b.top, 0.0f);
        EXPECT_LE(b.bottom, h);
        // Filling the view across or up and down, with even margins there,
        // and the other way within the view.
        const float acrossMargin = std::min(b.left, w - b.right) / w;
        const float upMargin = std::min(b.top, h - b.bottom) / h;
        const bool fillsAcross = acrossMargin < 0.06f && std::abs(b.left - (w - b.right)) < 2.0f;
        const bool fillsUp = upMargin < 0.06f && std::abs(b.top - (h - b.bottom)) < 2.0f;
        EXPECT_TRUE(fillsAcross || fillsUp) << b.left << " " << b.right << " " << b.top << " " << b.bottom;
    }
    ASSERT_TRUE(m_view->OnCommand(cmd::kResetZoom));
    EXPECT_FLOAT_EQ(CameraPosition().z, -50.0f);
}

// The wheel zooms about the view's centre: from a camera that Fit All placed
// off the scene's axis under a tilted pivot, every point of the picture moves
// straight away from the centre (in) or toward it (out), never sideways.
TEST_F(ComfortTest, TheWheelZoomsAboutTheViewCentreWithoutAJump) {
    RenderContext& context = m_view->Context();
    context.m_pPivot->SetOrientation(context.m_pScene.get(), {0.0f, -0.24f, 0.97f}, {0.0f, 0.97f, 0.24f});
    CVisualObject* cube = InsertCube();
    ASSERT_NE(cube, nullptr);
    cube->SetPosition(context.m_pScene.get(), 6.0f, 4.0f, 2.0f);
    ASSERT_TRUE(m_view->OnCommand(cmd::kFitAll));
    const rm::Viewport& viewport = *context.m_pViewport;
    const float cx = viewport.GetWidth() / 2.0f, cy = viewport.GetHeight() / 2.0f;
    // Each box corner's place on the screen, from the view's centre.
    const auto corners = [&] {
        std::vector<rm::Vector3> at;
        const rm::Box box = cube->m_pMeshBuilder->GetBox();
        const rm::Matrix4 world = cube->m_pFrame->GetWorldTransform();
        for (int i = 0; i < 8; ++i) {
            const rm::Vector3 corner{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                     (i & 4) ? box.max.z : box.min.z};
            const rm::Vector4 s = viewport.Transform(rm::TransformPoint(corner, world));
            at.push_back({s.x / s.w - cx, s.y / s.w - cy, 0.0f});
        }
        return at;
    };
    for (int units : {120, -120, -240}) {
        SCOPED_TRACE(units);
        const rm::Vector3 from = CameraPosition();
        const std::vector<rm::Vector3> before = corners();
        Wheel(*m_view, units);
        const rm::Vector3 to = CameraPosition();
        EXPECT_NEAR(std::hypot(to.x - from.x, to.y - from.y, to.z - from.z), std::abs(units) * 0.02f, 1e-3f);
        EXPECT_FLOAT_EQ(m_view->State().m_fZoom, to.z);
        const std::vector<rm::Vector3> after = corners();
        for (std::size_t i = 0; i < before.size(); ++i) {
            const float b = std::hypot(before[i].x, before[i].y), a = std::hypot(after[i].x, after[i].y);
            ASSERT_GT(b, 5.0f);
            // The same direction from the centre, farther in, nearer out.
            EXPECT_NEAR((before[i].x * after[i].y - before[i].y * after[i].x) / (a * b), 0.0f, 1e-3f);
            EXPECT_GT(before[i].x * after[i].x + before[i].y * after[i].y, 0.0f);
            if (units > 0)
                EXPECT_GT(a, b);
            else
                EXPECT_LT(a, b);
        }
    }
}

TEST_F(ComfortTest, DroppedFilesOpenASceneInsertMeshesAndRefuseTheRest) {
    // A scene in a folder of its own, with its mesh beside it.
    ASSERT_TRUE(QDir().mkpath("scenes"));
    WriteFile("scenes/cube.x", testing_support::kCubeX);
    ASSERT_NE(InsertCube(), nullptr);
    m_files.Answer("scenes/saved.zvw");
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileSaveAs));
    const std::string root = m_dir.path().toStdString();
    QDir::setCurrent(m_dir.path());
    ASSERT_NE(InsertCube(), nullptr);  // a change not saved
    m_log.clear();

    m_boxes.Answer(IDNO);
    m_view->DropFiles({root + "/scenes/saved.zvw"});
    EXPECT_EQ(m_log, std::vector<std::string>{"box:Save changes?"});
    EXPECT_EQ(m_view->ObjectCount(), 1);
    EXPECT_EQ(m_host.m_title, "ZenVu - saved.zvw");
    EXPECT_EQ(QDir::currentPath().toStdString(), root + "/scenes");
    EXPECT_EQ(m_view->State().m_bModified, 0);

    // Two meshes, in order, as one step.
    WriteFile(root + "/box.x", ReadFile(ZV_FIXTURES_DIR "/mesh/box_materials.x"));
    m_log.clear();
    m_view->DropFiles({root + "/box.x", root + "/cube.x"});
    EXPECT_TRUE(m_log.empty());
    ASSERT_EQ(m_view->ObjectCount(), 3);
    EXPECT_EQ(m_view->Document().m_objects[1]->m_szMeshFile, "box.x");
    EXPECT_EQ(m_view->Document().m_objects[2]->m_szMeshFile, "cube.x");
    EXPECT_EQ(m_view->State().m_pSelected, m_view->Document().m_objects[2].get());
    EXPECT_EQ(m_view->State().m_bModified, 1);
    EXPECT_EQ(m_view->History().UndoName(), "Insert Objects");
    ASSERT_TRUE(m_view->OnCommand(cmd::kEditUndo));
    EXPECT_EQ(m_view->ObjectCount(), 1);

    // A text file, a folder and a broken mesh: each told, nothing changed.
    WriteFile(root + "/notes.txt", "not a scene");
    WriteFile(root + "/broken.x", "xof 0303txt 0032\nMesh {");
    m_log.clear();
    m_view->DropFiles({root + "/notes.txt", root + "/scenes"});
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_NE(m_log[0].find("notes.txt"), std::string::npos);
    EXPECT_NE(m_log[0].find("scenes"), std::string::npos);
    EXPECT_EQ(m_view->ObjectCount(), 1);
    m_log.clear();
    m_view->DropFiles({root + "/broken.x"});
    EXPECT_EQ(m_log, std::vector<std::string>{"box:Unable to load file\n\nbroken.x"});
    EXPECT_EQ(m_view->ObjectCount(), 1);
    m_log.clear();
    m_view->DropFiles({root + "/scenes/saved.zvw", root + "/scenes/saved.zvw"});
    EXPECT_EQ(m_log, std::vector<std::string>{"box:Only one scene file can be opened at a time."});
}

TEST_F(ComfortTest, TheSelectionMarkIsOnScreenOnlyAndFollowsTheObject) {
    CVisualObject* cube = InsertCube();
    ASSERT_NE(cube, nullptr);
    ASSERT_TRUE(m_view->RenderPass());
    const QImage shown = m_view->grab().toImage();
    const int marked = MarkPixels(shown);
    EXPECT_GT(marked, 40);  // the outline of a 16-pixel cube
    // The capture reads the rendered frame: no mark.
    ASSERT_TRUE(m_view->SaveViewBitmap("shot.bmp"));
    const QImage saved("shot.bmp");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(MarkPixels(saved), 0);
    EXPECT_GT(MarkPixels(shown.convertToFormat(QImage::Format_RGB32)), 0);

    // It follows the object as it moves.
    const int left = MarkLeft(shown);
    cube->SetPosition(m_view->Context().m_pScene.get(), 5.0f, 0.0f, 0.0f);
    ASSERT_TRUE(m_view->RenderPass());
    EXPECT_EQ(MarkLeft(m_view->grab().toImage()), left + 40);  // 8 pixels a unit

    // No selection, no mark; none in the GIF layout either.
    m_view->State().m_pSelected = nullptr;
    EXPECT_EQ(MarkPixels(m_view->grab().toImage()), 0);
    m_view->State().m_pSelected = cube;
    m_view->SetGifMode(true);
    EXPECT_EQ(MarkPixels(m_view->grab().toImage()), 0);
}

TEST_F(ComfortTest, TheMarkStaysOnTheObjectThatDeleteWouldTake) {
    CVisualObject* first = InsertCube();
    CVisualObject* second = InsertCube();
    ASSERT_TRUE(first && second);
    second->SetPosition(m_view->Context().m_pScene.get(), 5.0f, 0.0f, 0.0f);
    m_view->State().m_pSelected = first;
    ASSERT_TRUE(m_view->RenderPass());
    const int left = MarkLeft(m_view->grab().toImage());

    // A pick on the background empties pane 1 but keeps the selection, which
    // Delete and the object commands act on: the mark stays with it.
    EXPECT_FALSE(m_view->PickAt(2, 2));
    EXPECT_EQ(m_host.m_panes[1], "");
    EXPECT_EQ(m_view->State().m_pSelected, first);
    EXPECT_EQ(MarkLeft(m_view->grab().toImage()), left);

    // Delete takes the marked object; the first of the rest is selected, and marked.
    m_boxes.Answer(IDYES);
    m_view->OnCommand(cmd::kDeleteObject);
    ASSERT_EQ(m_view->ObjectCount(), 1);
    EXPECT_EQ(m_view->Document().m_objects[0].get(), second);
    ASSERT_TRUE(m_view->RenderPass());
    EXPECT_EQ(MarkLeft(m_view->grab().toImage()), left + 40);
    m_boxes.Answer(IDYES);
    m_view->OnCommand(cmd::kDeleteObject);
    ASSERT_TRUE(m_view->RenderPass());
    EXPECT_EQ(MarkPixels(m_view->grab().toImage()), 0);
}

}  // namespace
}  // namespace zv
