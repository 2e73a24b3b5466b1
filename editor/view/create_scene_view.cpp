#include "editor/view/create_scene_view.h"

#include "editor/view/qt_view_platform.h"
#include "editor/view/scene_view.h"

namespace zv {

namespace {

// The view together with the desktop services it speaks to.
class DesktopSceneView : public CZenVuWnd {
public:
    DesktopSceneView(ViewHost& host, std::unique_ptr<QtViewPlatform> platform, QWidget* parent)
        : CZenVuWnd(host, *platform, parent), m_platform(std::move(platform)) {}

private:
    std::unique_ptr<QtViewPlatform> m_platform;
};

}  // namespace

std::unique_ptr<SceneViewApi> CreateSceneView(ViewHost& host, QWidget* parent) {
    auto platform = std::make_unique<QtViewPlatform>(host.MainWindow());
    return std::make_unique<DesktopSceneView>(host, std::move(platform), parent);
}

}  // namespace zv
