// The scene view's context menu (menu 140): popup 0 "Visual", shown when a right
// click lands on an object, and popup 1 "BK", shown otherwise. The items carry
// the editor's command ids; the view enables an item only when its own command
// map has a handler for it, and shows no check marks.
#pragma once

#include "editor/commands/menu_table.h"

namespace zv {

inline constexpr int kContextVisualPopup = 0;
inline constexpr int kContextBackgroundPopup = 1;

// The two popups, in order; each is a MenuItem of kind Popup.
const std::vector<MenuItem>& ContextMenu();

}  // namespace zv
