// Makes the editor's scene view for the frame: a CZenVuWnd, a child of parent. The frame keeps the result for
// its own lifetime and destroys it before parent goes.
#pragma once

#include <memory>

#include "editor/view/scene_view_api.h"
#include "editor/view/view_host.h"

namespace zv {

std::unique_ptr<SceneViewApi> CreateSceneView(ViewHost& host, QWidget* parent);

}  // namespace zv
