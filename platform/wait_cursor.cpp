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

CDialogCursor::CDialogCursor() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    // The override cursor covers every window, dialogs too; the user's turn is
    // no time for an hourglass.
    while (const QCursor* cursor = QGuiApplication::overrideCursor()) {
        m_lifted.push_back(*cursor);
        QGuiApplication::restoreOverrideCursor();
    }
}

CDialogCursor::~CDialogCursor() {
    for (auto it = m_lifted.rbegin(); it != m_lifted.rend(); ++it) QGuiApplication::setOverrideCursor(*it);
}

}  // namespace zv
