// The screensaver's About box.
#pragma once

class QWidget;

namespace zv {

// Shows the About box modally over parent (which may be null).
void ShowSaverAbout(QWidget* parent);

}  // namespace zv
