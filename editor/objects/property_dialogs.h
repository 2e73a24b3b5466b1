// The six property dialogs of the object commands: Material Properties (142),
// Wrap Settings (144), Manual (157), Shadow Plane (158), Motion Properties
// (161) and Scale Object (165). Each is a modal QDialog built from its
// Designer form in resources/editor/, whose controls carry the dialog's
// control ids as object names ("1000", "1" for OK, ...).
//
// The opening command fills the public members, calls DoModal (IDOK or
// IDCANCEL) and, after IDOK, reads them back. The material and wrap dialogs
// take the object instead: they start from its values and write their results
// straight into it on OK. OK reads every box first (box_exchange.h: a box
// without a number, or out of its range, is refused and the dialog stays
// open); Cancel, Escape and the close box change nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QDialog>
#include <QString>

#include "engine/rm_math.h"

class QLineEdit;

namespace Ui {
class CMaterialDlg;
class CWrapDlg;
class CManualDlg;
class CShadowPlaneDlg;
class CMotionDlg;
class CScaleDlg;
}  // namespace Ui

namespace zv {

class CVisualObject;

// Ids of the buttons and boxes that the commands and tests name.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdcMaterialPower = 1000;
inline constexpr int kIdcDeleteMaterial = 1001;
inline constexpr int kIdcWrapType = 1002;
inline constexpr int kIdcTransparent = 1016;
inline constexpr int kIdcManualPrompt = 1022;
inline constexpr int kIdManualOk = 1021;
inline constexpr int kIdShadowPlaneOk = 1030;
inline constexpr int kIdShadowPlaneDefault = 3;
inline constexpr int kIdcMotionList = 1034;
inline constexpr int kIdcVelocity = 1035;
inline constexpr int kIdcScaleFactor = 1044;
inline constexpr int kIdScaleRestore = 3;
inline constexpr int kIdScaleFit = 4;

inline constexpr float kMinScaleFactor = 0.01f;
inline constexpr float kMaxScaleFactor = 100.0f;
inline constexpr const char* kZeroNormalMessage =
    "The plane normal (0, 0, 0) gives the plane no direction. Enter a normal with at least one value that "
    "is not 0.";

// The power and the six colour components of one object. Values outside
// their ranges (a power below 0, a colour outside 0 to 1) are dropped without
// a word: the object keeps the value it had.
class CMaterialDlg : public QDialog {
  public:
    explicit CMaterialDlg(CVisualObject& object, QWidget* parent = nullptr);
    ~CMaterialDlg() override;
    int DoModal();
    void accept() override;

    CVisualObject* m_pObject;
    float m_fPower;
    float m_fEmissiveR, m_fEmissiveG, m_fEmissiveB;
    float m_fSpecularR, m_fSpecularG, m_fSpecularB;
    std::int32_t m_bDeleteCurrent = 0;

  private:
    std::unique_ptr<Ui::CMaterialDlg> m_ui;
};

// Wrap type, direction and up vectors and texture transparency of one object.
// The vectors are stored as entered.
class CWrapDlg : public QDialog {
  public:
    explicit CWrapDlg(CVisualObject& object, QWidget* parent = nullptr);
    ~CWrapDlg() override;
    int DoModal();
    void accept() override;

    CVisualObject* m_pObject;
    float m_fUpX, m_fUpY, m_fUpZ;
    float m_fDirX, m_fDirY, m_fDirZ;
    std::int32_t m_bTransparent = 0;

  private:
    std::unique_ptr<Ui::CWrapDlg> m_ui;
};

// Three values X, Y, Z under a prompt; the caption is the command's.
class CManualDlg : public QDialog {
  public:
    explicit CManualDlg(QWidget* parent = nullptr);
    ~CManualDlg() override;
    int DoModal();
    void accept() override;

    float m_fX = 0.0f, m_fY = 0.0f, m_fZ = 0.0f;
    std::string m_strPrompt;
    std::string m_strCaption = "Manual";

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::CManualDlg> m_ui;
};

// The point and the normal of the scene's shadow plane. "Default" fills in
// point (0, -12, 0) and normal (0, 1, 0) and leaves the dialog open. A normal
// of (0, 0, 0) is refused: it describes no plane.
class CShadowPlaneDlg : public QDialog {
  public:
    explicit CShadowPlaneDlg(QWidget* parent = nullptr);
    ~CShadowPlaneDlg() override;
    int DoModal();
    void accept() override;
    void OnDefault();

    rm::Vector3 m_vNormal{0.0f, 0.0f, 0.0f};
    rm::Vector3 m_vPoint{0.0f, 0.0f, 0.0f};

  private:
    void ShowValues();
    std::unique_ptr<Ui::CShadowPlaneDlg> m_ui;
};

// The motion behaviour (the list index is the MotionType) and its velocity.
class CMotionDlg : public QDialog {
  public:
    explicit CMotionDlg(QWidget* parent = nullptr);
    ~CMotionDlg() override;
    int DoModal();
    void accept() override;

    std::int32_t m_nBehavior = 1;
    float m_fVelocity = 0.0f;

  private:
    std::unique_ptr<Ui::CMotionDlg> m_ui;
};

// The scale factor (0.01 to 100) or one of the two actions. "&Restore
// Original" and "&Scale to Fit View" set their flag and then end the dialog
// like OK, so they need a valid factor too; a flag once set stays set for the
// rest of the run, also when the factor was refused, so a later OK carries it.
class CScaleDlg : public QDialog {
  public:
    explicit CScaleDlg(QWidget* parent = nullptr);
    ~CScaleDlg() override;
    int DoModal();
    void accept() override;
    void OnRestore();
    void OnFit();

    std::int32_t m_bRestore = 0;
    std::int32_t m_bFit = 0;
    float m_fScale = 1.0f;

  private:
    std::unique_ptr<Ui::CScaleDlg> m_ui;
};

// The control of a dialog by its id, or null.
template <typename Control>
Control* DialogControl(const QDialog& dialog, int id) {
    return dialog.findChild<Control*>(QString::number(id));
}

}  // namespace zv
