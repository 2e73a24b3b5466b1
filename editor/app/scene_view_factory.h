// The factory of the editor's real scene view, given to the main frame by main().
#pragma once

#include "editor/app/zen_vu_frm.h"

namespace zv {

ViewFactory SceneViewFactory();

}  // namespace zv
