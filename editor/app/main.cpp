// The ZenVu editor.
#include <QApplication>

#include "editor/app/zen_vu_app.h"
#include "editor/view/create_scene_view.h"

int main(int argc, char** argv) {
    // Declared first so that it outlives app, whose destructor still deletes the main frame's
    // widgets.
    QApplication application(argc, argv);
    zv::CZenVuApp app(zv::CreateSceneView);
    app.InitInstance(QApplication::arguments());
    return QApplication::exec();
}
