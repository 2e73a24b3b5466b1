// Screen metrics in the style of GetSystemMetrics. The screen is the primary
// screen's full geometry. The caption-less layouts of the programs are frameless
// windows here, so their dialog frame is 0 pixels wide: callers that add two frame
// widths to a wanted client size get the client size.
#pragma once

namespace zv {

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;

// 0 for an unknown index or without a screen.
int GetSystemMetrics(int index);

}  // namespace zv
