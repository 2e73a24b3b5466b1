// A stand-in for the scene view in frame and application tests: handles the
// commands it is told to, records what the frame and the application ask of it,
// and answers as scripted.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "editor/app/zen_vu_frm.h"
#include "editor/view/scene_view_api.h"
#include "editor/view/view_host.h"

namespace zv {

class StandInView : public SceneViewApi {
  public:
    StandInView(ViewHost& host, QWidget* parent) : m_host(host), m_widget(new QWidget(parent)) {}

    QWidget* Widget() override { return m_widget; }
    bool RenderPass() override {
        ++renderPasses;
        if (onRender) onRender();
        return renderResult;
    }
    bool IsAnimating() const override { return animating; }
    bool SaveChangesPrompt() override {
        calls.push_back("SaveChangesPrompt");
        if (onPrompt) onPrompt();
        return saveGoesOn;
    }
    int OpenScene(const std::string& path) override {
        calls.push_back("OpenScene " + path);
        return openResult;
    }
    int LoadMesh(const std::string& path) override {
        calls.push_back("LoadMesh " + path);
        return meshResult;
    }
    std::string LastLoadError() const override { return meshResult ? std::string() : loadError; }
    int ObjectCount() const override { return objects; }
    void SaveAllOrientations() override { calls.push_back("SaveAllOrientations"); }
    void RestoreAllOrientations() override { calls.push_back("RestoreAllOrientations"); }
    void SavePivotOrientation() override { calls.push_back("SavePivotOrientation"); }
    void RestorePivotOrientation() override { calls.push_back("RestorePivotOrientation"); }
    void SetGifMode(bool on) override { calls.push_back(on ? "SetGifMode 1" : "SetGifMode 0"); }
    int GifFrameCount() const override { return gifFrames; }
    bool IsModified() const override { return modified; }
    void DropFiles(const std::vector<std::string>& paths) override {
        dropped.insert(dropped.end(), paths.begin(), paths.end());
    }

    bool HasCommand(int id) const override { return handled.count(id) != 0; }
    bool OnCommand(int id) override {
        if (!HasCommand(id)) return false;
        commands.push_back(id);
        if (onCommand) onCommand(id);
        return true;
    }
    bool OnUpdateCommand(int id, CommandState& state) override {
        if (id != checkedId) return false;
        state.checkable = true;
        state.checked = true;
        return true;
    }

    ViewHost& m_host;
    QWidget* m_widget;
    std::set<int> handled;
    int checkedId = 0;
    std::vector<int> commands;
    std::function<void(int)> onCommand;  // runs after a handled command is recorded
    std::function<void()> onRender;
    std::function<void()> onPrompt;  // runs while the save question would be up
    std::vector<std::string> calls;
    int renderPasses = 0;
    bool renderResult = true;
    bool animating = false;
    int objects = 0;
    int gifFrames = 40;
    int openResult = 1;
    bool saveGoesOn = true;
    int meshResult = 1;
    bool modified = false;
    std::vector<std::string> dropped;
    std::string loadError;  // what LastLoadError gives after a failed LoadMesh
};

// A view factory that remembers the stand-in it made.
inline ViewFactory StandInFactory(StandInView** made) {
    return [made](ViewHost& host, QWidget* parent) -> std::unique_ptr<SceneViewApi> {
        auto view = std::make_unique<StandInView>(host, parent);
        *made = view.get();
        return view;
    };
}

}  // namespace zv
