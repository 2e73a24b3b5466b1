// The words for the codes that opening a link can fail with (the shell's and
// the program starter's codes: 2 file not found, 31 no associated program,
// ...), and the whole message a failed link shows.
#pragma once

#include <string>

namespace zv {

// The reason for code; "Unknown Error (%d) occurred." for a code not listed.
std::string OpenLinkErrorText(int code);
// "Can't open link:\n\n" followed by the reason.
std::string OpenLinkErrorMessage(int code);

}  // namespace zv
