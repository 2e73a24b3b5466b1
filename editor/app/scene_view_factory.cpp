/*
 * Wraps CreateSceneView in a lambda, so callers receive a ready ViewFactory.
 */
#include "editor/app/scene_view_factory.h"

#include "editor/view/create_scene_view.h"

namespace zv {

ViewFactory SceneViewFactory() {
    return [](ViewHost& host, QWidget* parent) { return CreateSceneView(host, parent); };
}

}  // namespace zv
