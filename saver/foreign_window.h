// Windows of other programs: the preview pane of a settings program, the window
// XScreenSaver gives its hack, the root window. Qt can put a widget inside such
// a window but cannot tell whether it exists or how large it is, so this asks
// the X server. Without an X display (the offscreen platform of the tests) there
// are no foreign windows: every query answers "none".
#pragma once

#include <cstdint>
#include <optional>

#include <QSize>

class QWidget;

namespace zv {

// The size of the window, or nothing when there is no such window.
std::optional<QSize> ForeignWindowSize(std::uint32_t windowId);
// The root window of the default screen; 0 without an X display.
std::uint32_t RootWindowId();

// Restarts the X server's idle time, as input would, so that its own blanking
// (and whatever counts idle time from it) does not start over a saver that is
// playing; what "xset s reset" does. Nothing without an X display.
void ResetServerScreenSaver();

// Makes widget a child of the foreign window at (0, 0) with the given size and
// shows it. False when the window does not exist.
bool EmbedInForeignWindow(QWidget& widget, std::uint32_t windowId);

}  // namespace zv
