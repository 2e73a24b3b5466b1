/*
 * Holds the menu bar, toolbar and accelerators as constant tables that refer to commands only by
 * the ids of command_ids.h. Small helpers build the menus as a tree in which a popup owns its
 * children, while the toolbar and accelerators are flat lists. Each table is built on the first
 * call of its function, and later calls return a reference to the same object, so the calls need
 * no set-up and no order.
 */
#include "editor/commands/menu_table.h"

#include "editor/commands/command_ids.h"

namespace zv {

namespace {

// Keeps the pointer, not a copy, so the text must outlive the table; string literals do. The
// ampersand and the tab stay in the text as written.
MenuItem Item(const char* text, int id) {
    return MenuItem{MenuItem::Kind::Command, text, id, {}};
}
// The text is null here, so code walking the tree has to look at the kind before it reads the
// text.
MenuItem Separator() {
    return MenuItem{MenuItem::Kind::Separator, nullptr, 0, {}};
}
// Takes the children by value and moves them into the node. The id stays 0 because a popup runs no
// command itself. Popups can nest, as Render does inside View.
MenuItem Popup(const char* text, std::vector<MenuItem> items) {
    return MenuItem{MenuItem::Kind::Popup, text, 0, std::move(items)};
}

}  // namespace

const std::vector<MenuItem>& MainMenu() {
    // Only the first recent-file id, 57616, has an item here; the ids up to 57619 have prompts in
    // the string table.
    static const std::vector<MenuItem> menu = {
        Popup("&File",
              {
                  Item("&New\tCtrl+N", cmd::kFileNew),
                  Item("&Open...\tCtrl+O", cmd::kFileOpen),
                  Item("&Save\tCtrl+S", cmd::kFileSave),
                  Item("Save As...\tCtrl+S", cmd::kFileSaveAs),
                  Separator(),
                  Item("Save &Bitmap...\tCtrl+B", cmd::kSaveBitmap),
                  Item("Dependencies...", cmd::kDependencies),
                  Separator(),
                  Item("&Pack", cmd::kPack),
                  Item("&UnPack", cmd::kUnpack),
                  Separator(),
                  Item("Recent File", cmd::kRecentFile),
                  Separator(),
                  Item("E&xit", cmd::kAppExit),
              }),
        Popup("&Edit",
              {
                  Item("&Undo\tCtrl+Z", cmd::kEditUndo),
                  Item("&Redo\tCtrl+Shift+Z", cmd::kEditRedo),
                  Separator(),
                  Item("&Copy Area", cmd::kCopyArea),
                  Item("Scene Rotation...", cmd::kSceneRotation),
                  Item("Create Gif...", cmd::kCreateGifLayout),
                  Item("Reset Zoom", cmd::kResetZoom),
              }),
        Popup("&View",
              {
                  Item("&Toolbar", cmd::kViewToolbar),
                  Item("&Status Bar", cmd::kViewStatusBar),
                  Popup("&Render",
                        {
                            Item("&Flat", cmd::kRenderFlat),
                            Item("Flat &Unlit", cmd::kRenderFlatUnlit),
                            Item("&Gouraud", cmd::kRenderGouraud),
                            Item("&Wireframe", cmd::kRenderWireframe),
                        }),
                  Separator(),
                  Item("Fit &All\tF", cmd::kFitAll),
              }),
        Popup("&Help",
              {
                  Item("&Quick Help", cmd::kQuickHelp),
                  Item("&About ZenVu...", cmd::kAppAbout),
              }),
    };
    return menu;
}

const std::vector<int>& ToolbarButtons() {
    // The two zeros split the buttons into groups of three, six and five. No command id is 0, so
    // the marker can't be mistaken for a button.
    static const std::vector<int> buttons = {
        cmd::kFileNew,
        cmd::kFileOpen,
        cmd::kFileSave,
        0,
        cmd::kInsertObject,
        cmd::kModeMove,
        cmd::kModeRotate,
        cmd::kModeScale,
        cmd::kModeZPosition,
        cmd::kToolbarShadow,
        0,
        cmd::kModePan,
        cmd::kRestoreFrontView,
        cmd::kAnimate,
        cmd::kStopAnimating,
        cmd::kModeZoom,
    };
    return buttons;
}

const std::vector<Accelerator>& Accelerators() {
    // Several keys may share one id, but a key should stand here once. Ctrl+Z is also the label of
    // Undo in MainMenu, so both places must keep naming the same command.
    static const std::vector<Accelerator> accelerators = {
        {"Ctrl+C", cmd::kCopyArea},         {"Ctrl+Insert", cmd::kCopyArea},
        {"Ctrl+Alt+G", cmd::kCreateGifNow}, {"Ctrl+V", cmd::kEditPaste},
        {"Shift+Insert", cmd::kEditPaste},  {"Ctrl+X", cmd::kEditCut},
        {"Shift+Delete", cmd::kEditCut},    {"Ctrl+Z", cmd::kEditUndo},
        {"Alt+Backspace", cmd::kEditUndo},  {"F6", cmd::kNextPane},
        {"Shift+F6", cmd::kPrevPane},
    };
    return accelerators;
}

}  // namespace zv
