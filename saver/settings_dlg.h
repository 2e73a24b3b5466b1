// CSettingsDlg: dialog 132, the screensaver's settings. It lists the packages of
// the data folder in a sorted drop-down list, selects the stored one (the first
// item that begins with the stored name, letter case ignored), shows the
// Random setting, and on OK writes both ("Settings"/"Package", an empty choice
// as "default.zvp", and "Settings"/"Random"). Cancel and the close box write
// nothing. About opens the screensaver's About box over it.
#pragma once

#include <memory>
#include <string>

#include <QDialog>

class QCheckBox;
class QComboBox;

namespace Ui {
class SettingsDialog;
}

namespace zv {

class CSettingsDlg : public QDialog {
  public:
    // windowsDir: the data folder holding the packages; empty when it could not
    // be had.
    CSettingsDlg(QWidget* parent, std::string windowsDir);
    ~CSettingsDlg() override;

    // Fills the controls; false when no package was found (after its message).
    bool OnInitDialog();
    void OnOK();
    void OnAbout();

    // The combo box (1005) and the Random check box (1006).
    QComboBox* m_cbPackage = nullptr;
    QCheckBox* RandomBox() const;

    std::string m_strPackage;
    int m_bRandom = 0;

    // OnInitDialog, then the modal run; the dialog's result.
    int DoModal();

  private:
    // UpdateData: false moves the fields into the controls, true the other way.
    void UpdateData(bool saveAndValidate);
    // Adds name keeping the items sorted, letter case ignored.
    void AddSorted(const QString& name);
    // CB_SELECTSTRING: the first item beginning with text, case ignored.
    void SelectString(const QString& text);

    std::unique_ptr<Ui::SettingsDialog> m_ui;
    std::string m_strWindowsDir;
};

}  // namespace zv
