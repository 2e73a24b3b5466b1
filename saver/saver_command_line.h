// The screensaver's command line.
//
// The system's own arguments: none, or a first argument that, upper-cased,
// holds "P" (a preview inside the window whose id is the second argument),
// else "C" (the settings dialog; whatever follows the letter is ignored), else
// anything (the saver). "P" is tested first, so "/pc" is a preview.
//
// XScreenSaver's: "-root" draws the scene into the window XScreenSaver names in
// XSCREENSAVER_WINDOW, else into the root window; "-window-id ID" into the
// given window (its preview pane); "-window" into an ordinary window of its
// own (for trying a package out). Each may be spelt with one dash or two, and
// may be followed by "-package NAME" (a file in the data folder, or a path)
// and "-random", which replace the stored settings for this run. Window ids
// are decimal or 0x hexadecimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QStringList>

namespace zv {

enum class SaverMode {
    Saver,     // full screen, ends on input
    Preview,   // the preview picture in another program's window
    Settings,  // the settings dialog
    Root,      // XScreenSaver: the scene in its window or the root window
    WindowId,  // XScreenSaver: the scene in the given window
    Window,    // the scene in an ordinary window of its own
};

struct SaverCommandLine {
    SaverMode mode = SaverMode::Saver;
    // The window to draw in (Preview, WindowId; Root when XSCREENSAVER_WINDOW
    // names one). Empty when the argument is missing or is not a window id.
    std::optional<std::uint32_t> windowId;
    std::string windowArgument;  // the id as given, for messages
    std::string package;         // -package: replaces "Settings"/"Package"
    std::optional<bool> random;  // -random: replaces "Settings"/"Random"
    std::string unknownOption;   // the first option not understood, if any

    // XScreenSaver runs the hack: it ends the hack itself, never through input.
    bool UnderXScreenSaver() const { return mode == SaverMode::Root || mode == SaverMode::WindowId; }
};

// A window id: a whole decimal number, or "0x" and hexadecimal digits; not 0.
std::optional<std::uint32_t> ParseWindowId(const std::string& text);

// args: the command line, the program first. xscreensaverWindow: the value of
// XSCREENSAVER_WINDOW, or null when unset.
SaverCommandLine ParseSaverCommandLine(const QStringList& args, const char* xscreensaverWindow);

}  // namespace zv
