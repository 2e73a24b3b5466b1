// The screensaver's compiled-in resources (":/saver/..."): its icon and the
// preview picture 131. They live in a static library, so code that reads them
// first calls this; calling it again does no harm.
#pragma once

#include <QIcon>

namespace zv {

void InitSaverResources();

// The program's icon in its three sizes: the title bar of every window of the
// screensaver (its settings dialog, About box and message boxes) carries it.
QIcon SaverIcon();

}  // namespace zv
