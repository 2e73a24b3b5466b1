// The clipboard: a bitmap put on it is an image here. Under X11 the clipboard
// empties when the program that owns it exits.
#pragma once

class QImage;

namespace zv {

// False without a GUI application or with a null image.
bool SetClipboardImage(const QImage& image);

}  // namespace zv
