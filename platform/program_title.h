// The program title (string 57344 of each program: "ZenVu", "ZVSaver"). It captions
// every message box and names the profile the settings live in. Each program sets it
// once at start, before anything is shown or read; it defaults to "ZenVu".
#pragma once

#include <string>

namespace zv {

void SetProgramTitle(const std::string& title);
const std::string& ProgramTitle();

}  // namespace zv
