// The screensaver's compiled-in resources (":/saver/..."): its icon and the
// preview picture 131. They live in a static library, so code that reads them
// first calls this; calling it again does no harm.
#pragma once

namespace zv {

void InitSaverResources();

}  // namespace zv
