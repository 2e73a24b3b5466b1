// How commands travel in the editor: the frame offers every command id first to
// the view, then handles it itself. A command that neither knows is shown
// disabled. Update handlers set the enabled and checked state of menu items and
// toolbar buttons before they are shown.
#pragma once

#include <string>

namespace zv {

struct CommandState {
    bool enabled = true;
    bool checked = false;
    bool checkable = false;  // set by an update handler that manages a check mark
    std::string text;        // a new item text ("&Undo Move"); empty keeps the text
};

class CommandTarget {
  public:
    virtual ~CommandTarget() = default;
    // True when this target has a handler for id.
    virtual bool HasCommand(int id) const = 0;
    // Runs the handler; false when this target has none.
    virtual bool OnCommand(int id) = 0;
    // Lets the target adjust the state; false when it has no update handler for id.
    virtual bool OnUpdateCommand(int id, CommandState& state) {
        (void)id;
        (void)state;
        return false;
    }
};

}  // namespace zv
