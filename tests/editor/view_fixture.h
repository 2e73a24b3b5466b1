// Stand-ins for the frame and the desktop, and a fixture that holds a painted
// scene view in a temporary current directory with small mesh files in it.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include "editor/app/command_ids.h"
#include "editor/view/scene_view.h"

namespace zv::testing_support {

class FakeHost : public ViewHost {
public:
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

// Answers from scripts, and a log of everything asked, in order: "box:<text>",
// "file:<default extension>", "color", "open:<target>", "beep".
class ScriptedPlatform : public ViewPlatform {
public:
    int MessageBox(const std::string& text, unsigned flags) override {
        m_log.push_back("box:" + text);
        m_boxFlags.push_back(flags);
        if (m_answers.empty()) return mb::kIdOk;
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    std::optional<std::string> ChooseFile(const FileDialogRequest& request) override {
        m_log.push_back("file:" + request.defaultExtension);
        m_fileRequests.push_back(request);
        if (m_files.empty()) return std::nullopt;
        std::optional<std::string> name = m_files.front();
        m_files.pop_front();
        return name;
    }
    std::optional<std::uint32_t> ChooseColor(std::uint32_t initial) override {
        m_log.push_back("color");
        m_colorInitial = initial;
        return m_color;
    }
    int OpenDocument(const std::string& target) override {
        m_log.push_back("open:" + target);
        return m_openResult;
    }
    void Beep() override { m_log.push_back("beep"); }
    std::string ProgramDir() const override { return "/opt/zenvu"; }

    std::vector<std::string> Boxes() const {
        std::vector<std::string> boxes;
        for (const std::string& entry : m_log)
            if (entry.rfind("box:", 0) == 0) boxes.push_back(entry.substr(4));
        return boxes;
    }

    std::deque<int> m_answers;                       // message box answers
    std::deque<std::optional<std::string>> m_files;  // file dialog results
    std::optional<std::uint32_t> m_color;
    int m_openResult = 42;
    std::vector<std::string> m_log;
    std::vector<unsigned> m_boxFlags;
    std::vector<FileDialogRequest> m_fileRequests;
    std::uint32_t m_colorInitial = 0xFFFFFFFF;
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
        QDir::setCurrent(m_dir.path());
        WriteFile("cube.x", kCubeX);
        m_view = MakeView(400, 300);
    }
    void TearDown() override {
        m_view.reset();
        QDir::setCurrent(m_oldCwd);
    }

    std::unique_ptr<CZenVuWnd> MakeView(int width, int height) {
        auto view = std::make_unique<CZenVuWnd>(m_host, m_platform);
        view->resize(width, height);
        (void)view->grab();  // the first paint builds the scene
        return view;
    }
    static void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Inserts cube.x through the Insert Object command.
    CVisualObject* InsertCube() {
        m_platform.m_files.push_back("cube.x");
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
    ScriptedPlatform m_platform;
    std::unique_ptr<CZenVuWnd> m_view;
};

}  // namespace zv::testing_support
