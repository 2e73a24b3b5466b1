#include "editor/view/scene_rotation_dialog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/message_box.h"

namespace zv {

namespace {

// A float as the edit box shows it: six significant digits.
QString FloatText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return QString::fromLatin1(text);
}

// The whole text as a number, blanks around it allowed.
bool ParseFloat(const QString& text, float& value) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return false;
    char* end = nullptr;
    const double parsed = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(parsed)) return false;
    value = static_cast<float>(parsed);
    return true;
}

}  // namespace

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
    connect(buttons, &QDialogButtonBox::accepted, this, &CSceneRotationDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSceneRotationDlg::reject);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addWidget(buttons);
    // 186 x 95 dialog units at the 8-point font.
    resize(372, 190);
}

int CSceneRotationDlg::DoModal() {
    m_enable->setChecked(m_bSceneRotation != 0);
    m_speed->setText(FloatText(m_fRotationSpeed));
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CSceneRotationDlg::accept() {
    float speed = 0.0f;
    if (!ParseFloat(m_speed->text(), speed) || speed < -kMaxRotationSpeed || speed > kMaxRotationSpeed) {
        AfxMessageBox(kRotationSpeedMessage, MB_ICONEXCLAMATION);
        m_speed->setFocus();
        m_speed->selectAll();
        return;
    }
    m_bSceneRotation = m_enable->isChecked() ? 1 : 0;
    m_fRotationSpeed = speed;
    QDialog::accept();
}

}  // namespace zv
