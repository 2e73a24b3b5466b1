// The Create-GIF workflow of the scene view with scripted dialogs: Set, the
// frame count check, Preview and Reset, creation with its progress dialog and
// save dialog, and the GIF it writes, read back with giflib and compared with
// zvtool's GIF of the same scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSettings>

#include "editor/app/gif_bar.h"
#include "editor/app/zen_vu_frm.h"
#include "editor/view/create_scene_view.h"
#include "platform/progress_dialog.h"
#include "scene/motion.h"
#include "tests/export/export_test_support.h"
#include "view_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing_support::FakeHost;
using testing_support::kCubeX;
using testing_support::LoggedBoxes;
using testing_support::LoggedFiles;

// The frame's side of the workflow: the bar's boxes, the GIF size, and a log
// of what the view asked of the window.
class GifHost : public FakeHost {
  public:
    bool IsGifLayout() const override { return true; }
    void LeaveSpecialLayout() override { m_calls.push_back("LeaveSpecialLayout"); }
    QWidget* MainWindow() override { return m_window; }
    std::string GetGifBarText(int id) const override {
        const auto it = m_boxes.find(id);
        return it == m_boxes.end() ? std::string() : it->second;
    }
    void SetGifBarText(int id, const std::string& text) override { m_boxes[id] = text; }
    int GifWidth() const override { return m_width; }
    int GifHeight() const override { return m_height; }
    void SetGifSize(int width, int height) override {
        m_width = width;
        m_height = height;
    }
    void ResizeToGifSize() override { m_calls.push_back("Resize " + Size()); }
    void SetTopMost(bool on) override { m_calls.push_back(on ? "TopMost 1" : "TopMost 0"); }
    bool StartWindowDrag() override { return false; }

    std::string Size() const { return std::to_string(m_width) + "x" + std::to_string(m_height); }

    std::map<int, std::string> m_boxes;
    int m_width = 128, m_height = 128;
    std::vector<std::string> m_calls;
    QWidget* m_window = nullptr;
};

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The files in the current folder.
std::vector<std::string> FolderNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class GifTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        std::ofstream("cube.x", std::ios::binary) << kCubeX;
        m_view = MakeView(64, 48);
    }
    void TearDown() override {
        m_view.reset();
        QDir::setCurrent(m_oldCwd);
    }
    std::unique_ptr<CZenVuWnd> MakeView(int width, int height) {
        auto view = std::make_unique<CZenVuWnd>(m_host);
        view->resize(width, height);
        (void)view->grab();
        view->m_nPreviewStepMs = 0;
        return view;
    }
    // A cube spinning about y, 0.2 radians a step.
    CVisualObject* InsertSpinningCube() {
        m_files.Answer("cube.x");
        m_view->OnCommand(cmd::kInsertObject);
        CVisualObject* cube = m_view->State().m_pSelected;
        if (cube) {
            cube->m_nMotion = kMotionSpinY;
            cube->m_fVelocity = 0.2f;
            cube->ScaleBy(8.0f);
        }
        m_view->Document().m_bSceneRotation = 0;
        m_log.clear();
        return cube;
    }
    rm::Vector3 Dir(const CVisualObject& object) const {
        rm::Vector3 dir, up;
        object.m_pFrame->GetOrientation(m_view->Context().m_pScene.get(), dir, up);
        return dir;
    }
    test::DecodedGif Decode(const std::string& name) const { return test::DecodeWithGiflib(ReadBytes(name)); }

    QTemporaryDir m_dir;
    QString m_oldCwd;
    GifHost m_host;
    std::vector<std::string> m_log;
    LoggedBoxes m_boxes{m_log};
    LoggedFiles m_files{m_log};
    ScriptedProgress m_progress;
    std::unique_ptr<CZenVuWnd> m_view;
};

TEST_F(GifTest, SetChecksEachSideAndKeepsAValidWidth) {
    struct Case {
        const char *width, *height;
        std::string message;  // empty: accepted
        std::string stored;   // the GIF size afterwards, from 128x128
    };
    const std::string range = "Valid x ranges = 25 thru 256\nValid y ranges = 25 thru 256";
    const Case cases[] = {
        {"24", "100", range, "128x128"},         {"100", "300", range, "100x128"},
        {"", "100", "Invalid size.", "128x128"}, {"x100", "100", "Invalid size.", "128x128"},
        {"100", "", "Invalid size.", "100x128"}, {"99999999999", "100", range, "128x128"},
        {"200px", "60 high", "", "200x60"},      {"25", "256", "", "25x256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        m_host.SetGifSize(128, 128);
        m_host.m_calls.clear();
        m_log.clear();
        m_host.SetGifBarText(1041, c.width);
        m_host.SetGifBarText(1042, c.height);
        m_view->OnCommand(cmd::kGifSetSize);
        EXPECT_EQ(m_host.Size(), c.stored);
        if (c.message.empty()) {
            EXPECT_EQ(m_log, std::vector<std::string>{});
            EXPECT_EQ(m_host.m_calls, std::vector<std::string>{"Resize " + c.stored});
            continue;
        }
        EXPECT_EQ(m_log, std::vector<std::string>{"box:" + c.message});
        EXPECT_EQ(m_host.m_calls, std::vector<std::string>{});  // the window stays as it was
        if (c.message == range) {
            EXPECT_EQ(m_host.GetGifBarText(1041), c.width);  // what the user typed stays
        } else {
            EXPECT_EQ(m_host.GetGifBarText(1041), "64");  // the view's client size comes back
            EXPECT_EQ(m_host.GetGifBarText(1042), "48");
        }
    }
}

// Preview and Create share the check; a refused count keeps the last valid
// one, which Ctrl+Alt+G then uses.
TEST_F(GifTest, FrameCountIsCheckedAndTheLastValidOneIsKept) {
    ASSERT_NE(InsertSpinningCube(), nullptr);
    struct Case {
        const char* text;
        std::string message;
        int stored;
    };
    const Case cases[] = {
        {"12abc", "", 12},
        {" 5", "Invalid frame count.", 12},
        {"-3", "Invalid frame count.", 12},
        {"", "Invalid frame count.", 12},
        {"501", "Frame count must not be greater than 500.", 12},
        {"99999999999", "Frame count must not be greater than 500.", 12},
        {"1", "Frame count must not be less than 2.", 12},
        {"2", "", 2},
        {"500", "", 500},
        {"3", "", 3},
    };
    for (int id : {cmd::kGifPreview, cmd::kGifCreate}) {
        m_view->m_nGifFrames = 40;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + " \"" + c.text + "\"");
            m_log.clear();
            m_host.SetGifBarText(1036, c.text);
            m_boxes.Answer(IDCANCEL);  // Create's confirmation, when it comes
            m_view->OnCommand(id);
            EXPECT_EQ(m_view->m_nGifFrames, c.stored);
            if (c.message.empty()) {
                if (id == cmd::kGifCreate)
                    EXPECT_EQ(m_log, std::vector<std::string>{"box:Image size: 128 x 128\n Frame count: " +
                                                              std::to_string(c.stored) +
                                                              "\nThis may take several minutes."});
                else
                    EXPECT_EQ(m_log, std::vector<std::string>{});
            } else {
                EXPECT_EQ(m_log, std::vector<std::string>{"box:" + c.message});
            }
        }
    }
    // Create cancelled at its confirmation captured nothing.
    EXPECT_EQ(m_progress.Dialogs().size(), 0u);

    m_host.SetGifBarText(1036, "0");
    m_view->OnCommand(cmd::kGifPreview);
    ASSERT_EQ(m_view->m_nGifFrames, 3);
    m_files.Answer("last.gif");
    m_view->OnCommand(cmd::kCreateGifNow);
    EXPECT_EQ(Decode("last.gif").images.size(), 3u);
}

// The file has the view's client size (not the GIF size asked for) and the
// frames asked for; its first frame is the view as it was; every frame comes
// from the loop zvtool gif runs, so both files are the same bytes.
TEST_F(GifTest, CreateWritesTheViewAsZvtoolDoes) {
    const fs::path zvtool = fs::path(ZV_BINARY_DIR) / "cli" / "zvtool";
    ASSERT_TRUE(fs::exists(zvtool)) << zvtool;
    ASSERT_NE(InsertSpinningCube(), nullptr);
    m_view->Document().m_bSceneRotation = 1;
    m_view->Document().m_fRotationSpeed = 0.1f;
    m_files.Answer("scene.zvw");
    m_view->OnCommand(cmd::kFileSaveAs);
    ASSERT_TRUE(fs::exists("scene.zvw"));

    m_view = MakeView(70, 45);
    ASSERT_EQ(m_view->OpenScene("scene.zvw"), 1);
    ASSERT_TRUE(m_view->RenderPass());
    const QImage shown = m_view->ClientImage();
    m_log.clear();
    m_host.SetGifBarText(1036, "7");
    m_boxes.Answer(IDOK);
    m_files.Answer("editor.gif");
    m_view->OnCommand(cmd::kGifCreate);
    EXPECT_EQ(m_log, (std::vector<std::string>{"box:Image size: 128 x 128\n Frame count: 7\nThis may take "
                                               "several minutes.",
                                               "file:*.gif"}));
    EXPECT_EQ(m_files.Requests().back().filter, "Gif Files (*.gif)|*.gif||");
    EXPECT_EQ(m_files.Requests().back().flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    EXPECT_EQ(m_host.m_calls, (std::vector<std::string>{"TopMost 1", "TopMost 0"}));
    ASSERT_EQ(m_progress.Dialogs().size(), 1u);
    const ScriptedProgress::Dialog& progress = m_progress.Dialogs()[0];
    EXPECT_EQ(progress.request.maximum, 7);
    ASSERT_EQ(progress.updates.size(), 7u);
    EXPECT_EQ(progress.updates.back(), (std::pair<int, std::string>{7, "Capturing frame 7 of 7"}));
    EXPECT_TRUE(progress.closed);

    const test::DecodedGif gif = Decode("editor.gif");
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 70);
    EXPECT_EQ(gif.height, 45);
    ASSERT_EQ(gif.images.size(), 7u);
    EXPECT_NE(gif.images[0].indices, gif.images[1].indices);  // it moves
    // The first frame is the picture the view showed, within the 256 colours.
    long long distance = 0;
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 70; ++x) {
            const QRgb a = shown.pixel(x, y);
            const std::uint32_t b = gif.images[0].colours[static_cast<std::size_t>(y * 70 + x)];
            distance += std::abs(qRed(a) - static_cast<int>(b >> 16 & 0xFF)) +
                        std::abs(qGreen(a) - static_cast<int>(b >> 8 & 0xFF)) +
                        std::abs(qBlue(a) - static_cast<int>(b & 0xFF));
        }
    EXPECT_LT(distance, 70 * 45 * 3);
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"cube.x", "editor.gif", "scene.zvw"}));  // no tmp.bmp

    QProcess tool;
    tool.start(QString::fromStdString(zvtool.string()),
               {"gif", "scene.zvw", "-o", "zvtool.gif", "--frames", "7", "--size", "70x45"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(ReadBytes("editor.gif"), ReadBytes("zvtool.gif"));
}

TEST_F(GifTest, ASceneAtRestGivesIdenticalFrames) {
    CVisualObject* cube = InsertSpinningCube();
    ASSERT_NE(cube, nullptr);
    cube->m_nMotion = kMotionNone;
    m_files.Answer("rest.gif");
    m_view->OnCommand(cmd::kCreateGifNow);
    const test::DecodedGif gif = Decode("rest.gif");
    ASSERT_EQ(gif.images.size(), 40u);
    for (const auto& image : gif.images) EXPECT_EQ(image.indices, gif.images[0].indices);
}

// Nothing is written when the user cancels the capture or the save dialog,
// nor under the chosen name when the file cannot be written; the error is said.
TEST_F(GifTest, CancelledOrFailedCreationWritesNothing) {
    ASSERT_NE(InsertSpinningCube(), nullptr);
    const rm::Vector3 before = Dir(*m_view->State().m_pSelected);

    m_progress.CancelAt(3);
    m_view->OnCommand(cmd::kCreateGifNow);
    EXPECT_EQ(m_progress.Dialogs().back().updates.size(), 3u);  // the capture stopped there
    EXPECT_EQ(m_log, std::vector<std::string>{});               // no save dialog, no message
    m_progress.CancelAt(0);

    m_files.Cancel();
    m_view->OnCommand(cmd::kCreateGifNow);
    EXPECT_EQ(m_log, std::vector<std::string>{"file:*.gif"});
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"cube.x"});
    // The objects stay turned by the capture until Reset.
    EXPECT_NE(Dir(*m_view->State().m_pSelected).x, before.x);

    // The chosen name is a folder: it cannot be replaced.
    fs::create_directory("taken.gif");
    std::ofstream("taken.gif/keep") << "x";
    m_log.clear();
    m_files.Answer("taken.gif");
    m_view->OnCommand(cmd::kCreateGifNow);
    ASSERT_EQ(m_log.size(), 2u);
    EXPECT_EQ(m_log[0], "file:*.gif");
    EXPECT_EQ(m_log[1].rfind("box:Unable to save file\n\ntaken.gif: ", 0), 0u) << m_log[1];
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"cube.x", "taken.gif"}));
    EXPECT_TRUE(fs::is_directory("taken.gif"));
}

// Preview moves the scene (nothing captured), then Stop Animating; Reset
// turns every object back to its orientation at layout entry.
TEST_F(GifTest, PreviewTurnsTheObjectsAndResetTurnsThemBack) {
    CVisualObject* cube = InsertSpinningCube();
    ASSERT_NE(cube, nullptr);
    m_view->SetGifMode(true);
    m_view->SaveAllOrientations();
    const rm::Vector3 entry = Dir(*cube);
    m_view->State().m_bModified = 0;

    m_host.SetGifBarText(1036, "5");
    m_view->OnCommand(cmd::kGifPreview);
    const rm::Vector3 turned = Dir(*cube);
    // Five steps of 0.2 radians about y.
    EXPECT_NEAR(std::atan2(turned.x, turned.z) - std::atan2(entry.x, entry.z), 1.0, 1e-3);
    EXPECT_EQ(m_progress.Dialogs().size(), 0u);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"cube.x"});
    // The spin was stopped: further engine steps leave the cube where it is.
    m_view->RenderPass();
    EXPECT_NEAR(Dir(*cube).x, turned.x, 1e-6);

    m_view->OnCommand(cmd::kGifReset);
    EXPECT_NEAR(Dir(*cube).x, entry.x, 1e-6);
    EXPECT_NEAR(Dir(*cube).z, entry.z, 1e-6);
    EXPECT_EQ(m_view->State().m_bModified, 0);  // the preview's turn was no change

    m_view->OnCommand(cmd::kGifExit);
    EXPECT_EQ(m_host.m_calls, std::vector<std::string>{"LeaveSpecialLayout"});
}

// Where no window manager moves the caption-less window, the view moves it
// with the mouse.
TEST_F(GifTest, DraggingTheGifLayoutMovesTheWindow) {
    QWidget window;
    window.move(100, 80);
    m_host.m_window = &window;
    m_view->SetGifMode(true);
    auto send = [this](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(10, 10), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(m_view.get(), &event);
    };
    send(QEvent::MouseButtonPress, {500, 500}, Qt::LeftButton);
    send(QEvent::MouseMove, {501, 501}, Qt::LeftButton);
    EXPECT_EQ(window.pos(), QPoint(100, 80));  // a click that shakes a little moves nothing
    send(QEvent::MouseMove, {530, 490}, Qt::LeftButton);
    EXPECT_EQ(window.pos(), QPoint(130, 70));
    send(QEvent::MouseButtonRelease, {530, 490}, Qt::NoButton);
    send(QEvent::MouseMove, {600, 600}, Qt::NoButton);
    EXPECT_EQ(window.pos(), QPoint(130, 70));
}

// The real frame and view: Set sizes the window's client area, the boxes
// follow, and Create captures the view at that size.
TEST(GifLayoutTest, SetSizesTheClientAreaThatCreateCaptures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    std::ofstream("cube.x", std::ios::binary) << kCubeX;
    QSettings("NQD", "ZenVu").clear();
    {
        ScriptedMessageBoxes boxes;
        ScriptedFileChooser files;
        ScriptedProgress progress;
        CZenVuFrm frame([](ViewHost& host, QWidget* parent) { return CreateSceneView(host, parent); });
        frame.show();
        auto* view = dynamic_cast<CZenVuWnd*>(frame.View());
        ASSERT_NE(view, nullptr);
        (void)view->grab();
        ASSERT_EQ(view->LoadMesh("cube.x"), 1);

        frame.Action(cmd::kCreateGifLayout)->trigger();
        ASSERT_TRUE(frame.IsGifLayout());
        EXPECT_EQ(view->size(), QSize(128, 128));
        CGifBar& bar = *frame.GifBar();
        frame.UpdateToolbarState();
        for (int id : CGifBar::kButtonIds) EXPECT_TRUE(bar.Button(id)->isEnabled()) << id;

        bar.SetControlText(1041, "60");
        bar.SetControlText(1042, "40");
        bar.Button(cmd::kGifSetSize)->click();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
        EXPECT_EQ(frame.size(), QSize(60, 40));
        EXPECT_EQ(view->size(), QSize(60, 40));
        EXPECT_EQ(bar.ControlText(1041), "60");
        EXPECT_EQ(bar.ControlText(1042), "40");

        bar.SetControlText(1036, "4");
        boxes.Answer(IDOK);
        files.Answer("small.gif");
        bar.Button(cmd::kGifCreate)->click();
        const test::DecodedGif gif = test::DecodeWithGiflib(ReadBytes("small.gif"));
        ASSERT_TRUE(gif.ok);
        EXPECT_EQ(gif.width, 60);
        EXPECT_EQ(gif.height, 40);
        EXPECT_EQ(gif.images.size(), 4u);

        bar.Button(cmd::kGifExit)->click();
        EXPECT_FALSE(frame.IsGifLayout());
        EXPECT_TRUE(bar.isHidden());
    }
    QDir::setCurrent(oldCwd);
}

}  // namespace
}  // namespace zv
