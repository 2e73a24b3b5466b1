/*
 * Builds the scene rotation dialog and carries its two values between the public fields and the
 * widgets. DoModal copies the fields into the widgets, and accept copies them back only after the
 * speed has passed its check, so Cancel or a refused entry leaves both fields untouched. A caller
 * sets the fields before DoModal and reads them after IDOK.
 */
#include "editor/view/scene_rotation_dialog.h"

#include <optional>
#include <string>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/objects/number_text.h"
#include "platform/message_box.h"

namespace zv {

CSceneRotationDlg::CSceneRotationDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Scene Rotation"));
    auto* group = new QGroupBox(QStringLiteral("Scene Rotation"));
    m_enable = new QCheckBox(QStringLiteral("Enable Scene Rotation"));
    m_enable->setObjectName(QString::number(kIdcEnableSceneRotation));
    auto* note =
        new QLabel(QStringLiteral("Rotation is in radians per frame. Use a negative value for CW rotation."));
    note->setWordWrap(true);
    m_speed = new QLineEdit;
    m_speed->setObjectName(QString::number(kIdcRotationSpeed));
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(new QLabel(QStringLiteral("Rotation Speed:")));
    speedRow->addWidget(m_speed);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_enable);
    groupLayout->addWidget(note);
    groupLayout->addLayout(speedRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    // OK, also reached by Enter as the default button, runs the override below, so the range check
    // comes before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &CSceneRotationDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSceneRotationDlg::reject);

    // The group and the button box were made without a parent; adding them to this layout makes
    // the dialog their owner.
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addWidget(buttons);
    // 186 x 95 dialog units at the 8-point font.
    resize(372, 190);
}

int CSceneRotationDlg::DoModal() {
    // Refilled on each run, so text left from a cancelled run does not reappear.
    m_enable->setChecked(m_bSceneRotation != 0);
    // Numbers read the same whatever the desktop's language (number_text.h).
    m_speed->setText(QString::fromStdString(FloatText(m_fRotationSpeed)));
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CSceneRotationDlg::accept() {
    const std::optional<float> typed = ParseFloatText(m_speed->text().toStdString());
    // The 0 only fills in for unreadable text, which !typed still refuses; both limits themselves
    // pass.
    const float speed = typed.value_or(0.0f);
    if (!typed || speed < -kMaxRotationSpeed || speed > kMaxRotationSpeed) {
        AfxMessageBox(kRotationSpeedMessage, MB_ICONEXCLAMATION);
        m_speed->setFocus();
        m_speed->selectAll();
        return;
    }
    m_bSceneRotation = m_enable->isChecked() ? 1 : 0;
    m_fRotationSpeed = speed;
    // Ends exec() in DoModal with Accepted, so the fields must be written before it.
    QDialog::accept();
}

}  // namespace zv
