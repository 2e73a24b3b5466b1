#include "editor/app/editor_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function of the global namespace.
static void InitEditorQrc() {
    Q_INIT_RESOURCE(editor);
}

namespace zv {

void InitEditorResources() {
    static const bool done = [] {
        InitEditorQrc();
        return true;
    }();
    (void)done;
}

}  // namespace zv
