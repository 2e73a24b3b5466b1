// Drives the modal dialog a command opens: once the dialog shows, a test's
// action runs on it (typing into boxes by control id, pressing buttons); a
// dialog still open afterwards is cancelled, so a refused entry cannot hang
// the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "editor/objects/property_dialogs.h"

namespace zv::testing_support {

// Runs start (which opens a dialog of type Dialog) and act on that dialog. False
// when no such dialog showed. The timer is the caller's, so one that never fired
// cannot reach a later test.
template <typename Dialog>
bool DriveDialog(const std::function<void()>& start, const std::function<void(Dialog&)>& act) {
    bool shown = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        shown = true;
        act(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    timer.start(0);
    start();
    return shown;
}

inline void Type(QDialog& dialog, int id, const char* text) {
    QLineEdit* box = DialogControl<QLineEdit>(dialog, id);
    ASSERT_NE(box, nullptr) << id;
    box->setText(QString::fromUtf8(text));
}

inline QString Text(const QDialog& dialog, int id) {
    const QLineEdit* box = DialogControl<QLineEdit>(dialog, id);
    return box ? box->text() : QStringLiteral("(no box %1)").arg(id);
}

inline void Press(QDialog& dialog, int id) {
    QPushButton* button = DialogControl<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

}  // namespace zv::testing_support
