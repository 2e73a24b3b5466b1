// The screensaver's About box: the shared About box on the screensaver's own
// layout, titled "ZVSaver 3.0".
#pragma once

#include "ui/about_dlg.h"

class QWidget;

namespace zv {

// Its texts and icon.
AboutBoxInfo SaverAboutInfo();
// Shows the About box modally over parent (which may be null), so that it stays
// above the settings dialog that opened it.
void ShowSaverAbout(QWidget* parent);

}  // namespace zv
