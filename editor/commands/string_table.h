// The editor's string table: the program title, the idle prompt, the sizing texts
// of the status panes, and for every command a "prompt\ntooltip" text. The prompt
// (before the line break) shows in status pane 0 while a menu item or toolbar
// button is under the pointer; the tooltip (after it) names a toolbar button.
#pragma once

#include <string>

namespace zv {

inline constexpr int kIdsProgramTitle = 57344;  // "ZenVu"
inline constexpr int kIdsIdleMessage = 57345;   // "Right click for menu"
inline constexpr int kIdsPaneObjects = 61204;   // "XXX Visual Objects"
inline constexpr int kIdsPaneMode = 61205;      // "Operation Mode"
inline constexpr int kIdsAboutTitle = 61207;    // "ZenVu 3.0"
// Saving a scene into a folder that lacks files it names (each %s: the list).
inline constexpr int kIdsCopySceneFiles = 2140;     // the question: copy them there?
inline constexpr int kIdsSavedWithoutFiles = 2141;  // the warning after No
inline constexpr int kIdsFilesNotCopied = 2142;     // copies that failed

// The text of a string resource; nullptr when there is none.
const char* LoadStringResource(int id);
// The parts of a command's string: before and after the line break ("" when missing).
std::string CommandPrompt(int id);
std::string CommandTooltip(int id);

}  // namespace zv
