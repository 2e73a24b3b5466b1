/*
 * Finds the editor's texts by number in one constant array and splits the texts of commands into a
 * status bar prompt and a tooltip. CommandPrompt and CommandTooltip both fetch the whole text
 * through LoadStringResource and cut it at the first line break. Program texts and command texts
 * share the array, so their ids must not overlap. Nothing is cached or changed, so calls may come
 * in any order.
 */
#include "editor/commands/string_table.h"

#include <cstring>

#include "editor/commands/command_ids.h"

namespace zv {

namespace {

// A plain pair of number and literal pointer, which lets the whole array be constexpr and need no
// construction at start-up.
struct StringEntry {
    // Has to be unique in the array, whose order is otherwise free: the rows are grouped for
    // reading and not sorted by number.
    int id;
    // Never null in a row, so a null result of the lookup can only mean an unknown id. The three
    // file messages contain line breaks of their own and a %s, so they have to be read whole and
    // not through CommandPrompt or CommandTooltip.
    const char* text;
};

// clang-format off
constexpr StringEntry kStrings[] = {
    {kIdsProgramTitle, "ZenVu"},
    {kIdsIdleMessage, "Right click for menu"},
    {kIdsPaneObjects, "XXX Visual Objects"},
    {kIdsPaneMode, "Operation Mode"},
    {kIdsAboutTitle, "ZenVu 3.0"},
    {kIdsCopySceneFiles, "These files of the scene are not in the folder it is saved to:\n\n%s\n\nCopy them there?"},
    {kIdsSavedWithoutFiles,
     "The scene was saved without these files; it will not find them when it is opened:\n\n%s"},
    {kIdsFilesNotCopied, "These files could not be copied beside the scene:\n\n%s"},

    // File
    {cmd::kFileNew, "Create a new scene\nNew"},
    {cmd::kFileOpen, "Open an existing scene\nOpen"},
    {cmd::kFileSave, "Save the scene\nSave"},
    {cmd::kFileSaveAs, "Save the scene under a new name\nSave As"},
    {cmd::kSaveBitmap, "Save the view as a bitmap\nSave Bitmap"},
    {cmd::kDependencies, "File Dependencies\nFile Dependencies"},
    {cmd::kPack, "Create a Scene Package\nScene Package"},
    {cmd::kUnpack, "UnPack a Scene Package\nUnPack"},
    {cmd::kRecentFile + 0, "Open this scene"},
    {cmd::kRecentFile + 1, "Open this scene"},
    {cmd::kRecentFile + 2, "Open this scene"},
    {cmd::kRecentFile + 3, "Open this scene"},
    {cmd::kAppExit, "Quit the editor; asks to save changes\nExit"},
    // Edit
    {cmd::kCopyArea, "Copy an area of the view to the clipboard\nCopy Area"},
    {cmd::kSceneRotation, "Set the rotation of the whole scene\nScene Rotation"},
    {cmd::kCreateGifLayout, "Create Animated Gif\nAnimated Gif"},
    {cmd::kResetZoom, "Put the camera back at its first distance\nReset Zoom"},
    {cmd::kCreateGifNow, "Create an Animated Gif\nAnimated Gif"},
    {cmd::kEditPaste, "Insert the clipboard contents\nPaste"},
    {cmd::kEditCut, "Cut the selection and put it on the clipboard\nCut"},
    {cmd::kEditUndo, "Undo the last action\nUndo"},
    {cmd::kEditRedo, "Redo the action undone last\nRedo"},
    {cmd::kFitAll, "Move the camera so that every object is in view\nFit All"},
    {cmd::kNextPane, "Switch to the next window pane\nNext Pane"},
    {cmd::kPrevPane, "Switch back to the previous window pane\nPrevious Pane"},
    // View
    {cmd::kViewToolbar, "Show or hide the toolbar\nToggle Toolbar"},
    {cmd::kViewStatusBar, "Show or hide the status bar\nToggle Status Bar"},
    {cmd::kRenderFlat, "Flat shading, lit\nFlat"},
    {cmd::kRenderFlatUnlit, "Flat shading without lighting\nFlat Unlit"},
    {cmd::kRenderGouraud, "Gouraud shading, lit\nGouraud"},
    {cmd::kRenderWireframe, "Wireframe without lighting\nWireframe"},
    // Help
    {cmd::kQuickHelp, "Open the help page\nQuick Help"},
    {cmd::kAppAbout, "Show the program information, version and copyright\nAbout"},
    // Modes and scene commands
    {cmd::kInsertObject, "Insert an object from a mesh file\nInsert Object"},
    {cmd::kModeMove, "Move Object\nMove"},
    {cmd::kModeRotate, "Rotate Object\nRotate"},
    {cmd::kModeScale, "Scale Object\nScale"},
    {cmd::kModeZPosition, "Move Object along Z\nZ Position"},
    {cmd::kToolbarShadow, "Toggle Shadow\nShadow"},
    {cmd::kModePan, "Turn the camera around the scene\nPan"},
    {cmd::kRestoreFrontView, "Restore Front View\nRestore Front View"},
    {cmd::kAnimate, "Animate the scene\nAnimate"},
    {cmd::kStopAnimating, "Stop Animating\nStop"},
    {cmd::kModeZoom, "Move the camera nearer or farther\nZoom"},
    {cmd::kToggleFullscreen, "Switch the full-screen view on or off\nToggle Fullscreen"},
    // Visual popup
    {cmd::kObjectColor, "Select Object Color\nSet Color"},
    {cmd::kTextureSelect, "Select Object Texture\nSelect Texture"},
    {cmd::kTextureTransparent, "Make texture Transparent\nTransparent"},
    {cmd::kWrapSettings, "Edit Texture Wrap Properties\nEdit Wrap"},
    {cmd::kMaterial, "Edit Material Properties\nEdit Material Properties"},
    {cmd::kMotion, "Assign Motion Properties\nMotion Properties"},
    {cmd::kToggleShadow, "Add or Remove Shadow\nShadow"},
    {cmd::kManualPosition, "Manual Position\nManual Position"},
    {cmd::kRestoreOrientation, "Restore Object Orientation\nRestore Orientation"},
    {cmd::kManualRotation, "Manual Rotation\nManual Rotation"},
    {cmd::kRestoreAll, "Restore All Objects\nRestore All"},
    {cmd::kManualScale, "Manual Scale\nManual Scale"},
    {cmd::kProperties, "Object Properties\nObject Properties"},
    {cmd::kDeleteObject, "Delete the selected object\nDelete"},
    // BK popup
    {cmd::kBackgroundColor, "Set the background colour\nBackground Color"},
    {cmd::kBackgroundImage, "Set a background image\nBackground Image"},
    {cmd::kRemoveBackgroundImage, "Remove the background image\nRemove Image"},
    {cmd::kShadowPlane, "Define Shadow Plane\nShadow Plane"},
    // Gif Settings bar
    {cmd::kGifPreview, "Play the frames without making a file\nPreview"},
    {cmd::kGifCreate, "Make the animated GIF\nCreate"},
    {cmd::kGifExit, "Leave the GIF layout\nExit"},
    {cmd::kGifSetSize, "Apply the GIF size\nSet"},
    {cmd::kGifReset, "Turn every object back to where it was\nReset"},
};
// clang-format on

}  // namespace

// Returns the raw text, with its line break and any %s still in place. The pointer refers to a
// string literal: it stays valid for the whole run and must not be freed.
const char* LoadStringResource(int id) {
    // A linear scan, enough for a table this short. The first match wins, so a second row with the
    // same id would never be reached.
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id) return entry.text;
    }
    return nullptr;
}

// For kFileSave the text is "Save the scene\nSave"; the break is at offset 14, so the result is
// the 14 characters "Save the scene".
std::string CommandPrompt(int id) {
    const char* text = LoadStringResource(id);
    // Has to come before the search, because strchr must not be given a null pointer. An unknown
    // id thus yields an empty string.
    if (!text) return {};
    const char* end = std::strchr(text, '\n');
    // The end pointer is exclusive, which keeps the break itself out of the prompt. A text without
    // a break is all prompt, as with the recent-file rows.
    return end ? std::string(text, end) : std::string(text);
}

// The counterpart of CommandPrompt: "Save the scene\nSave" gives "Save", while "Open this scene"
// has no break and gives an empty string. The caller can't tell that case from an unknown id.
std::string CommandTooltip(int id) {
    const char* text = LoadStringResource(id);
    if (!text) return {};
    const char* start = std::strchr(text, '\n');
    // Starting one past the break is valid even if the break ends the text, since the terminating
    // zero follows it. Later breaks, if a text had them, would stay in the tooltip.
    return start ? std::string(start + 1) : std::string();
}

}  // namespace zv
