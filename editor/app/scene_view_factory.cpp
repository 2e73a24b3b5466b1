#include "editor/app/scene_view_factory.h"

#if __has_include("editor/view/create_scene_view.h")
#include "editor/view/create_scene_view.h"
#define ZV_HAVE_SCENE_VIEW 1
#else
#include <QWidget>
#endif

namespace zv {

#if ZV_HAVE_SCENE_VIEW

ViewFactory SceneViewFactory() {
    return [](ViewHost& host, QWidget* parent) { return CreateSceneView(host, parent); };
}

#else

namespace {

// Until the scene view is built in: an empty client area that handles nothing.
class BlankView : public SceneViewApi {
  public:
    explicit BlankView(QWidget* parent) : m_widget(new QWidget(parent)) {}
    QWidget* Widget() override { return m_widget; }
    bool RenderPass() override { return false; }
    bool IsAnimating() const override { return false; }
    void SaveChangesPrompt() override {}
    int OpenScene(const std::string&) override { return 0; }
    int LoadMesh(const std::string&) override { return 0; }
    int ObjectCount() const override { return 0; }
    void SaveAllOrientations() override {}
    void RestoreAllOrientations() override {}
    void SavePivotOrientation() override {}
    void RestorePivotOrientation() override {}
    void SetGifMode(bool) override {}
    bool HasCommand(int) const override { return false; }
    bool OnCommand(int) override { return false; }

  private:
    QWidget* m_widget;
};

}  // namespace

ViewFactory SceneViewFactory() {
    return [](ViewHost&, QWidget* parent) -> std::unique_ptr<SceneViewApi> {
        return std::make_unique<BlankView>(parent);
    };
}

#endif

}  // namespace zv
