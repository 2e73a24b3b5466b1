/*
 * Builds the concrete view behind SceneViewApi, so callers need not include scene_view.h.
 */
#include "editor/view/create_scene_view.h"

#include "editor/view/scene_view.h"

namespace zv {

std::unique_ptr<SceneViewApi> CreateSceneView(ViewHost& host, QWidget* parent) {
    return std::make_unique<CZenVuWnd>(host, parent);
}

}  // namespace zv
