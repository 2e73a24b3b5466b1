#include "saver/saver_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function of the global namespace.
static void InitSaverQrc() {
    Q_INIT_RESOURCE(saver);
}

namespace zv {

void InitSaverResources() {
    static const bool done = [] {
        InitSaverQrc();
        return true;
    }();
    (void)done;
}

QIcon SaverIcon() {
    InitSaverResources();
    QIcon icon;
    for (int size : {32, 48, 128}) icon.addFile(QStringLiteral(":/saver/icons/zvsaver_%1.png").arg(size));
    return icon;
}

}  // namespace zv
