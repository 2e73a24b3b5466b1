/*
 * Hands an image to Qt's clipboard after checking that the running application is a GUI one, which
 * QGuiApplication::clipboard() needs.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace zv {

bool SetClipboardImage(const QImage& image) {
    if (image.isNull() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setImage(image);
    return true;
}

}  // namespace zv
