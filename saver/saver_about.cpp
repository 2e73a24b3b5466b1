#include "saver/saver_about.h"

#include "platform/message_box.h"

namespace zv {

void ShowSaverAbout(QWidget*) {
    MessageBoxWithCaption("ZVSaver Version 3.0\n\nPlays ZenVu scene packages as a screensaver.",
                          "About ZVSaver", MB_OK | MB_ICONINFORMATION);
}

}  // namespace zv
