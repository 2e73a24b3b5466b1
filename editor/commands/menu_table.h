// The editor's menu bar (menu 128), toolbar (toolbar 128) and accelerator table
// (accelerator 128) as data; the main frame builds its actions, menus and buttons
// from them. In item texts a tab separates the text from a shortcut label; the frame
// binds the key a label names (or the desktop's standard key for the command, whose
// label it then shows), unless the accelerator table binds it already.
#pragma once

#include <vector>

namespace zv {

struct MenuItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    const char* text = nullptr;
    int id = 0;
    std::vector<MenuItem> items;  // of a popup
};

// The popups of the menu bar, in order.
const std::vector<MenuItem>& MainMenu();

// Toolbar buttons in order; 0 stands for a separator.
const std::vector<int>& ToolbarButtons();

struct Accelerator {
    const char* keys;  // QKeySequence text, "Ctrl+Insert"
    int id;
};
const std::vector<Accelerator>& Accelerators();

}  // namespace zv
