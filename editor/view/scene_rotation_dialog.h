// The Scene Rotation dialog (template 162): whether the camera pivot turns
// while the scene animates, and by how many radians per engine step. The
// dialog edits a copy of the two values; the caller takes them back after OK.
// OK refuses a speed that is not a number or lies outside -6.28 to 6.28 and
// keeps the dialog open.
#pragma once

#include <cstdint>

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace zv {

inline constexpr int kIdcEnableSceneRotation = 1033;
inline constexpr int kIdcRotationSpeed = 1031;
inline constexpr float kMaxRotationSpeed = 6.28f;
inline constexpr const char* kRotationSpeedMessage = "Please enter a number between -6.28 and 6.28.";

class CSceneRotationDlg : public QDialog {
  public:
    explicit CSceneRotationDlg(QWidget* parent = nullptr);

    // Shows the values, runs the dialog; IDOK or IDCANCEL.
    int DoModal();

    std::int32_t m_bSceneRotation = 1;
    float m_fRotationSpeed = 0.02f;

    QCheckBox* EnableBox() const { return m_enable; }
    QLineEdit* SpeedEdit() const { return m_speed; }

    void accept() override;

  private:
    QCheckBox* m_enable;
    QLineEdit* m_speed;
};

}  // namespace zv
