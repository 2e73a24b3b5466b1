// A stand-in for the frame, the platform's doubles, and a fixture that holds a painted
// scene view in a temporary current directory with small mesh files in it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "editor/commands/command_ids.h"
#include "editor/view/scene_view.h"
#include "platform/color_dialog.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/shell_open.h"

namespace zv::testing_support {

// A press, move or release of one mouse button at point, sent straight to widget.
inline void SendMouse(QWidget& widget, QEvent::Type type, QPoint point,
                      Qt::MouseButton button = Qt::LeftButton) {
    // The held buttons are those after the event: none after a release, the given one during a
    // press or a move. A move names no changed button of its own, so this held state is what makes
    // it a drag.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(point), QPointF(widget.mapToGlobal(point)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Keeps what the view reports in public fields, so a test can read the panes, the title and the
// recent files directly. The GIF layout is always denied here; a test that wants it sets the mode
// on the view itself.
class FakeHost : public ViewHost {
  public:
    // at() throws for a pane outside 0 to 2, so a wrong index fails the test instead of writing
    // past the vector.
    void SetStatusText(int pane, const std::string& text) override { m_panes.at(pane) = text; }
    std::string GetStatusText(int pane) const override { return m_panes.at(pane); }
    void SetTitle(const std::string& title) override { m_title = title; }
    bool IsFullScreen() const override { return m_fullScreen; }
    bool IsGifLayout() const override { return false; }
    void EnterFullScreen() override { m_fullScreen = true; }
    void LeaveSpecialLayout() override { m_fullScreen = false; }
    void AddToRecentFiles(const std::string& path) override { m_recent.push_back(path); }
    void PostClose() override { ++m_closes; }
    QWidget* MainWindow() override { return nullptr; }

    std::vector<std::string> m_panes = std::vector<std::string>(3);
    std::string m_title = "(unset)";
    bool m_fullScreen = false;
    std::vector<std::string> m_recent;
    int m_closes = 0;
};

// The platform's scripted doubles, also writing one log in order:
// "box:<text>" and "file:<default extension>".
class LoggedBoxes : public ScriptedMessageBoxes {
  public:
    explicit LoggedBoxes(std::vector<std::string>& log) : m_log(&log) {}
    int Show(const MessageBoxRequest& request) override {
        // The entry is written before the scripted answer is given, so the question precedes in
        // the log whatever the answer leads to.
        m_log->push_back("box:" + request.text);
        return ScriptedMessageBoxes::Show(request);
    }

  private:
    std::vector<std::string>* m_log;
};

class LoggedFiles : public ScriptedFileChooser {
  public:
    explicit LoggedFiles(std::vector<std::string>& log) : m_log(&log) {}
    std::optional<std::string> Choose(const FileDialogRequest& request) override {
        m_log->push_back("file:" + request.defaultExt);
        return ScriptedFileChooser::Choose(request);
    }

  private:
    std::vector<std::string>* m_log;
};

// A unit cube, a DirectX text mesh.
inline const char kCubeX[] = R"(xof 0303txt 0032
Mesh cube {
 8;
 -1.0;-1.0;-1.0;, 1.0;-1.0;-1.0;, 1.0;1.0;-1.0;, -1.0;1.0;-1.0;,
 -1.0;-1.0;1.0;, 1.0;-1.0;1.0;, 1.0;1.0;1.0;, -1.0;1.0;1.0;;
 6;
 4;0,3,2,1;, 4;4,5,6,7;, 4;0,1,5,4;, 4;2,3,7,6;, 4;0,4,7,3;, 4;1,2,6,5;;
}
)";

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        SetProgramDir("/opt/zenvu/");
        // The directory changes before the mesh is written and the view is made, because "cube.x"
        // is a relative name here and in InsertCube.
        QDir::setCurrent(m_dir.path());
        WriteFile("cube.x", kCubeX);
        m_view = MakeView(400, 300);
    }
    void TearDown() override {
        // The view is destroyed while the temporary directory is still current and the host and
        // scripted dialogs still exist.
        m_view.reset();
        QDir::setCurrent(m_oldCwd);
    }

    std::unique_ptr<CZenVuWnd> MakeView(int width, int height) {
        auto view = std::make_unique<CZenVuWnd>(m_host);
        // The size is set before the first paint, so the scene is built for these dimensions.
        view->resize(width, height);
        (void)view->grab();  // the first paint builds the scene
        return view;
    }
    static void WriteFile(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the file is complete on
        // return. A failed open goes unreported.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const std::string& name) {
        // A file that can't be opened reads as an empty string.
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Inserts cube.x through the Insert Object command.
    CVisualObject* InsertCube() {
        // The answer is queued first, since the command asks for the file name while it runs.
        m_files.Answer("cube.x");
        m_view->OnCommand(cmd::kInsertObject);
        return m_view->State().m_pSelected;
    }
    rm::Vector3 CameraPosition() const {
        const RenderContext& c = m_view->Context();
        return c.m_pCamera->GetPosition(c.m_pScene.get());
    }

    QTemporaryDir m_dir;
    QString m_oldCwd;
    FakeHost m_host;
    // Declared before m_boxes and m_files, which keep its address; both write here, so boxes and
    // file dialogs appear in one sequence.
    std::vector<std::string> m_log;
    LoggedBoxes m_boxes{m_log};
    LoggedFiles m_files{m_log};
    ScriptedColorChooser m_colors;
    RecordingUrlOpener m_opener;
    std::unique_ptr<CZenVuWnd> m_view;
};

}  // namespace zv::testing_support
