// The editor's compiled-in resources (":/editor/..."): icons, toolbar images,
// cursors and the built-in texture 141. They live in a static library, so code that
// reads them before the main frame exists (tests, the start-up) calls this first;
// calling it again does no harm.
#pragma once

namespace zv {

void InitEditorResources();

}  // namespace zv
