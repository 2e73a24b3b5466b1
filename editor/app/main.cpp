// The ZenVu editor.
#include <QApplication>

#include "editor/app/scene_view_factory.h"
#include "editor/app/zen_vu_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    zv::CZenVuApp app(zv::SceneViewFactory());
    app.InitInstance(QApplication::arguments());
    return QApplication::exec();
}
