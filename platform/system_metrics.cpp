/*
 * Answers the two screen size queries from Qt's primary screen, and gives 0 unless a
 * QGuiApplication exists, so a program without a GUI can call it.
 */
#include "platform/system_metrics.h"

#include <QGuiApplication>
#include <QScreen>

namespace zv {

int GetSystemMetrics(int index) {
    if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    const QRect geometry = screen->geometry();
    return index == SM_CXSCREEN ? geometry.width() : geometry.height();
}

}  // namespace zv
