#include "platform/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace zv {

CWaitCursor::CWaitCursor() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_active = true;
}

CWaitCursor::~CWaitCursor() {
    if (m_active) QGuiApplication::restoreOverrideCursor();
}

}  // namespace zv
