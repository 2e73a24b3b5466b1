/*
 * Carries the settings on a round trip: from the profile into the fields, from the fields into the
 * controls, and on OK back again. DoModal fills the controls before the modal loop starts. The
 * check box passes through UpdateData in both directions, while the combo box is filled by
 * AddSorted and SelectString and read directly on OK.
 */
#include "saver/settings_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>

#include "platform/message_box.h"
#include "platform/profile.h"
#include "saver/saver_about.h"
#include "saver/saver_texts.h"
#include "ui_settings_dialog.h"

namespace zv {

CSettingsDlg::CSettingsDlg(QWidget* parent, std::string windowsDir)
    : QDialog(parent), m_ui(std::make_unique<Ui::SettingsDialog>()), m_strWindowsDir(std::move(windowsDir)) {
    m_ui->setupUi(this);
    m_cbPackage = m_ui->comboPackage;
    connect(m_ui->okButton, &QPushButton::clicked, this, &CSettingsDlg::OnOK);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->aboutButton, &QPushButton::clicked, this, &CSettingsDlg::OnAbout);
}

// Defined here because the header only forward-declares Ui::SettingsDialog, and unique_ptr needs
// the complete type to delete it.
CSettingsDlg::~CSettingsDlg() = default;

QCheckBox* CSettingsDlg::RandomBox() const {
    return m_ui->checkRandom;
}

int CSettingsDlg::DoModal() {
    // The result is not looked at: the dialog also opens when no package was found, with an empty
    // list.
    OnInitDialog();
    return exec();
}

void CSettingsDlg::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        m_bRandom = m_ui->checkRandom->isChecked() ? 1 : 0;
    } else {
        m_ui->checkRandom->setChecked(m_bRandom != 0);
    }
}

void CSettingsDlg::AddSorted(const QString& name) {
    int at = 0;
    while (at < m_cbPackage->count()) {
        const QString item = m_cbPackage->itemText(at);
        const int order = item.compare(name, Qt::CaseInsensitive);
        // Names equal but for case are ordered by the case-sensitive comparison, so "A.zvp" stands
        // before "a.zvp" whichever was added first.
        if (order > 0 || (order == 0 && item.compare(name) > 0)) break;
        ++at;
    }
    m_cbPackage->insertItem(at, name);
}

void CSettingsDlg::SelectString(const QString& text) {
    for (int i = 0; i < m_cbPackage->count(); ++i) {
        if (m_cbPackage->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            m_cbPackage->setCurrentIndex(i);
            return;
        }
    }
    // Without a match nothing is selected, and OnOK then falls back to kDefaultPackage.
    m_cbPackage->setCurrentIndex(-1);
}

bool CSettingsDlg::OnInitDialog() {
    m_cbPackage->clear();
    m_ui->checkRandom->setChecked(false);
    if (m_strWindowsDir.empty()) {
        AfxMessageBox(kMsgNoWindowsDir, MB_OK);
        return true;
    }
    m_strPackage = GetProfileString(kSettingsSection, kPackageEntry, "");
    m_bRandom = GetProfileInt(kSettingsSection, kRandomEntry, 0);
    // Done before SelectString, because every item begins with an empty text and the first would
    // be taken.
    if (m_strPackage.empty()) m_strPackage = kDefaultPackage;

    const QStringList packages =
        QDir(QString::fromStdString(m_strWindowsDir)).entryList({QStringLiteral("*.zvp")}, QDir::Files);
    if (packages.isEmpty()) {
        AfxMessageBox("No package files found.", MB_OK);
        return false;
    }
    for (const QString& name : packages) AddSorted(name);
    SelectString(QString::fromStdString(m_strPackage));
    UpdateData(false);
    return true;
}

void CSettingsDlg::OnOK() {
    UpdateData(true);
    m_strPackage = m_cbPackage->currentText().toStdString();
    if (m_strPackage.empty()) m_strPackage = kDefaultPackage;
    WriteProfileString(kSettingsSection, kPackageEntry, m_strPackage);
    WriteProfileInt(kSettingsSection, kRandomEntry, m_bRandom);
    accept();
}

void CSettingsDlg::OnAbout() {
    ShowSaverAbout(this);
}

}  // namespace zv
