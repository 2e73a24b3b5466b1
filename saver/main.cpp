// ZVSaver, the screensaver.
#include <QApplication>

#include "saver/saver_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The run ends with its main window (or by the settings dialog closing),
    // never merely because a message box was the last window to close.
    QApplication::setQuitOnLastWindowClosed(false);
    zv::CSaverApp app;
    if (!app.InitInstance(QApplication::arguments())) return app.ExitCode();
    return QApplication::exec();
}
