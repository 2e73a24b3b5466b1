/*
 * Runs the six property dialogs on one pattern. A constructor builds the form and connects its
 * buttons; DoModal writes the starting values into the controls and ends in RunModal, which fixes
 * the layout and blocks until the dialog closes. OK arrives at the overridden accept(), which
 * reads the boxes through a BoxReader into locals and returns early when one is refused, leaving
 * the dialog open. Only a complete read reaches the members and QDialog::accept(). The material
 * and wrap dialogs also write to their object there, so that object must outlive them.
 */
#include "editor/objects/property_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "editor/objects/box_exchange.h"
#include "platform/message_box.h"
#include "scene/visual_object.h"
#include "ui_manual_dialog.h"
#include "ui_material_dialog.h"
#include "ui_motion_dialog.h"
#include "ui_scale_dialog.h"
#include "ui_shadow_plane_dialog.h"
#include "ui_wrap_dialog.h"

namespace zv {

namespace {

// Call this last in DoModal, after the controls are filled: the selection made below covers the
// text the boxes hold at that moment.
int RunModal(QDialog& dialog) {
    // Number boxes as wide as a number with a few decimals at the dialog's
    // font (a line edit's own hint fits 17 characters).
    const QFontMetrics metrics = dialog.fontMetrics();
    // Room for a sign, five digits, the point and four decimals, plus two average characters to
    // spare for the frame and margins.
    const int boxWidth =
        metrics.horizontalAdvance(QStringLiteral("-00000.0000")) + 2 * metrics.averageCharWidth();
    for (QLineEdit* box : dialog.findChildren<QLineEdit*>()) box->setFixedWidth(boxWidth);
    // Laid out at the size the form asks for at today's font.
    dialog.adjustSize();
    // The order matters: the box widths feed into adjustSize, and its result is then frozen so
    // that the user cannot resize the dialog.
    dialog.setFixedSize(dialog.size());
    // Each box holds its text selected, so the first opens ready to be typed
    // over (a box reached by Tab selects its text anyway).
    for (QLineEdit* box : dialog.findChildren<QLineEdit*>()) box->selectAll();
    // Everything but Accepted counts as a cancel, which takes in Escape and the close box.
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void ConnectOkCancel(QDialog* dialog, QPushButton* ok, QPushButton* cancel) {
    // accept() is virtual, so naming QDialog's version here still calls the override of the dialog
    // at hand, and its checks run before anything closes.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// Both ends belong to the range: 0 and 1 pass, 1.01 does not.
bool InUnitRange(float value) {
    return value >= 0.0f && value <= 1.0f;
}

// The wrap type list is sorted: "Chrome", "Cylinder", "Flat", "Sphere".
// Entries are wrap types as the engine counts them, by list position.
constexpr std::int32_t kWrapTypeOfItem[] = {3, 1, 0, 2};

// Looks the list position up by type: type 0 is found at position 2, "Flat". An unknown type such
// as 7 gives -1, which setCurrentIndex takes as no selection. The count of 4 here and in
// CWrapDlg::accept must follow the table's length.
int WrapItemOfType(std::int32_t type) {
    for (int item = 0; item < 4; ++item)
        if (kWrapTypeOfItem[item] == type) return item;
    return -1;
}

}  // namespace

// ---- Material Properties ----

CMaterialDlg::CMaterialDlg(CVisualObject& object, QWidget* parent)
    : QDialog(parent),
      m_pObject(&object),
      m_fPower(object.m_fPower),
      m_fEmissiveR(object.m_fEmissiveR),
      m_fEmissiveG(object.m_fEmissiveG),
      m_fEmissiveB(object.m_fEmissiveB),
      m_fSpecularR(object.m_fSpecularR),
      m_fSpecularG(object.m_fSpecularG),
      m_fSpecularB(object.m_fSpecularB),
      m_ui(std::make_unique<Ui::CMaterialDlg>()) {
    m_ui->setupUi(this);
    // The button pointers exist only after setupUi, so connecting comes second.
    ConnectOkCancel(this, m_ui->okButton, m_ui->cancelButton);
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it. The other dialogs do the same.
CMaterialDlg::~CMaterialDlg() = default;

int CMaterialDlg::DoModal() {
    Ui::CMaterialDlg& ui = *m_ui;
    // The boxes show the members copied at construction, not the object's values at this moment.
    ShowFloat(ui.edit1000, m_fPower);
    ShowFloat(ui.edit1010, m_fEmissiveR);
    ShowFloat(ui.edit1011, m_fEmissiveG);
    ShowFloat(ui.edit1012, m_fEmissiveB);
    ShowFloat(ui.edit1013, m_fSpecularR);
    ShowFloat(ui.edit1014, m_fSpecularG);
    ShowFloat(ui.edit1015, m_fSpecularB);
    ui.deleteCurrentBox->setChecked(m_bDeleteCurrent != 0);
    return RunModal(*this);
}

void CMaterialDlg::accept() {
    Ui::CMaterialDlg& ui = *m_ui;
    float power = 0, er = 0, eg = 0, eb = 0, sr = 0, sg = 0, sb = 0;
    // The result of each Read can be ignored: after a refusal the remaining calls do nothing, and
    // the one Ok() test below stands for all seven. Locals that were not filled are then never
    // used.
    BoxReader reader;
    reader.Read(ui.edit1000, power);
    reader.Read(ui.edit1010, er);
    reader.Read(ui.edit1011, eg);
    reader.Read(ui.edit1012, eb);
    reader.Read(ui.edit1013, sr);
    reader.Read(ui.edit1014, sg);
    reader.Read(ui.edit1015, sb);
    if (!reader.Ok()) return;
    m_fPower = power;
    m_fEmissiveR = er, m_fEmissiveG = eg, m_fEmissiveB = eb;
    m_fSpecularR = sr, m_fSpecularG = sg, m_fSpecularB = sb;
    m_bDeleteCurrent = ui.deleteCurrentBox->isChecked() ? 1 : 0;

    // Each value is judged on its own. An emissive entry of 0.5, 1.2, 0 stores red and blue and
    // leaves the object's green as it was, while the dialog's members hold all three as typed.
    CVisualObject& o = *m_pObject;
    if (m_fPower >= 0.0f) o.m_fPower = m_fPower;
    if (InUnitRange(m_fEmissiveR)) o.m_fEmissiveR = m_fEmissiveR;
    if (InUnitRange(m_fEmissiveG)) o.m_fEmissiveG = m_fEmissiveG;
    if (InUnitRange(m_fEmissiveB)) o.m_fEmissiveB = m_fEmissiveB;
    if (InUnitRange(m_fSpecularR)) o.m_fSpecularR = m_fSpecularR;
    if (InUnitRange(m_fSpecularG)) o.m_fSpecularG = m_fSpecularG;
    if (InUnitRange(m_fSpecularB)) o.m_fSpecularB = m_fSpecularB;
    QDialog::accept();
}

// ---- Wrap Settings ----

CWrapDlg::CWrapDlg(CVisualObject& object, QWidget* parent)
    : QDialog(parent),
      m_pObject(&object),
      m_fUpX(object.m_vWrapUp.x),
      m_fUpY(object.m_vWrapUp.y),
      m_fUpZ(object.m_vWrapUp.z),
      m_fDirX(object.m_vWrapDir.x),
      m_fDirY(object.m_vWrapDir.y),
      m_fDirZ(object.m_vWrapDir.z),
      m_ui(std::make_unique<Ui::CWrapDlg>()) {
    m_ui->setupUi(this);
    ConnectOkCancel(this, m_ui->okButton, m_ui->cancelButton);
}

CWrapDlg::~CWrapDlg() = default;

int CWrapDlg::DoModal() {
    Ui::CWrapDlg& ui = *m_ui;
    // Transparency and wrap type are taken from the object when the dialog opens, whereas the
    // vectors were copied by the constructor.
    m_bTransparent = m_pObject->m_bTransparent;
    // A type the engine does not know selects nothing.
    ui.typeList->setCurrentIndex(WrapItemOfType(m_pObject->m_nWrapType));
    ShowFloat(ui.edit1004, m_fUpX);
    ShowFloat(ui.edit1005, m_fUpY);
    ShowFloat(ui.edit1006, m_fUpZ);
    ShowFloat(ui.edit1007, m_fDirX);
    ShowFloat(ui.edit1008, m_fDirY);
    ShowFloat(ui.edit1009, m_fDirZ);
    ui.transparentBox->setChecked(m_bTransparent != 0);
    return RunModal(*this);
}

void CWrapDlg::accept() {
    Ui::CWrapDlg& ui = *m_ui;
    float ux = 0, uy = 0, uz = 0, dx = 0, dy = 0, dz = 0;
    BoxReader reader;
    reader.Read(ui.edit1004, ux);
    reader.Read(ui.edit1005, uy);
    reader.Read(ui.edit1006, uz);
    reader.Read(ui.edit1007, dx);
    reader.Read(ui.edit1008, dy);
    reader.Read(ui.edit1009, dz);
    if (!reader.Ok()) return;
    m_fUpX = ux, m_fUpY = uy, m_fUpZ = uz;
    m_fDirX = dx, m_fDirY = dy, m_fDirZ = dz;
    m_bTransparent = ui.transparentBox->isChecked() ? 1 : 0;

    CVisualObject& o = *m_pObject;
    o.m_vWrapUp = {m_fUpX, m_fUpY, m_fUpZ};
    o.m_vWrapDir = {m_fDirX, m_fDirY, m_fDirZ};
    // Translates the list position back to an engine type, so position 0, "Chrome", stores 3. With
    // nothing selected the index is -1 and the object keeps its type, even one the list cannot
    // show.
    const int item = ui.typeList->currentIndex();
    if (item >= 0 && item < 4) o.m_nWrapType = kWrapTypeOfItem[item];
    o.m_bTransparent = m_bTransparent;
    QDialog::accept();
}

// ---- Manual ----

CManualDlg::CManualDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CManualDlg>()) {
    m_ui->setupUi(this);
    ConnectOkCancel(this, m_ui->okButton, m_ui->cancelButton);
}

CManualDlg::~CManualDlg() = default;

int CManualDlg::DoModal() {
    Ui::CManualDlg& ui = *m_ui;
    ui.promptText->setText(QString::fromStdString(m_strPrompt));
    ShowFloat(ui.edit1018, m_fX);
    ShowFloat(ui.edit1019, m_fY);
    ShowFloat(ui.edit1020, m_fZ);
    return RunModal(*this);
}

// The title is set as the dialog appears, after the form's own title, so the opening command may
// assign m_strCaption at any time before DoModal.
void CManualDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowTitle(QString::fromStdString(m_strCaption));
}

void CManualDlg::accept() {
    Ui::CManualDlg& ui = *m_ui;
    float x = 0, y = 0, z = 0;
    BoxReader reader;
    reader.Read(ui.edit1018, x);
    reader.Read(ui.edit1019, y);
    reader.Read(ui.edit1020, z);
    if (!reader.Ok()) return;
    m_fX = x, m_fY = y, m_fZ = z;
    QDialog::accept();
}

// ---- Shadow Plane ----

CShadowPlaneDlg::CShadowPlaneDlg(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CShadowPlaneDlg>()) {
    m_ui->setupUi(this);
    ConnectOkCancel(this, m_ui->okButton, m_ui->cancelButton);
    // Default goes to its own handler instead of accept(), so the dialog stays open and the user
    // can still edit the values or cancel.
    connect(m_ui->defaultButton, &QPushButton::clicked, this, &CShadowPlaneDlg::OnDefault);
}

CShadowPlaneDlg::~CShadowPlaneDlg() = default;

// Used both for opening and by OnDefault; it overwrites whatever has been typed in the six boxes.
void CShadowPlaneDlg::ShowValues() {
    Ui::CShadowPlaneDlg& ui = *m_ui;
    ShowFloat(ui.edit1024, m_vPoint.x);
    ShowFloat(ui.edit1025, m_vPoint.y);
    ShowFloat(ui.edit1026, m_vPoint.z);
    ShowFloat(ui.edit1027, m_vNormal.x);
    ShowFloat(ui.edit1028, m_vNormal.y);
    ShowFloat(ui.edit1029, m_vNormal.z);
}

int CShadowPlaneDlg::DoModal() {
    ShowValues();
    return RunModal(*this);
}

void CShadowPlaneDlg::OnDefault() {
    // Not the plane a new scene starts with (0, -15, 0): the default of this dialog.
    m_vPoint = {0.0f, -12.0f, 0.0f};
    // This changes the members at once, before any OK. That is harmless on Cancel because
    // OnShadowPlane copies them only after IDOK.
    m_vNormal = {0.0f, 1.0f, 0.0f};
    ShowValues();
}

void CShadowPlaneDlg::accept() {
    Ui::CShadowPlaneDlg& ui = *m_ui;
    rm::Vector3 point, normal;
    BoxReader reader;
    reader.Read(ui.edit1024, point.x);
    reader.Read(ui.edit1025, point.y);
    reader.Read(ui.edit1026, point.z);
    reader.Read(ui.edit1027, normal.x);
    reader.Read(ui.edit1028, normal.y);
    reader.Read(ui.edit1029, normal.z);
    if (!reader.Ok()) return;
    // Only an exact zero vector is refused. A short normal such as (0, 0.001, 0) passes and is
    // stored as typed, without being scaled to length 1. The return comes before the copies below,
    // so the members keep their former values.
    if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f) {
        AfxMessageBox(kZeroNormalMessage, MB_ICONEXCLAMATION);
        ui.edit1027->setFocus();
        ui.edit1027->selectAll();
        return;
    }
    m_vPoint = point;
    m_vNormal = normal;
    QDialog::accept();
}

// ---- Motion Properties ----

CMotionDlg::CMotionDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CMotionDlg>()) {
    m_ui->setupUi(this);
    ConnectOkCancel(this, m_ui->okButton, m_ui->cancelButton);
}

CMotionDlg::~CMotionDlg() = default;

int CMotionDlg::DoModal() {
    Ui::CMotionDlg& ui = *m_ui;
    // A behaviour the list does not have (from a damaged file) selects nothing.
    ui.behaviorList->setCurrentIndex(m_nBehavior >= 0 && m_nBehavior < ui.behaviorList->count() ? m_nBehavior
                                                                                                : -1);
    ShowFloat(ui.edit1035, m_fVelocity);
    return RunModal(*this);
}

void CMotionDlg::accept() {
    Ui::CMotionDlg& ui = *m_ui;
    float velocity = 0;
    BoxReader reader;
    // A refused velocity returns before either member is touched, so the behaviour from the list
    // is not taken over alone.
    if (!reader.Read(ui.edit1035, velocity)) return;
    // With nothing selected the behaviour stays as it was.
    if (ui.behaviorList->currentIndex() >= 0) m_nBehavior = ui.behaviorList->currentIndex();
    m_fVelocity = velocity;
    QDialog::accept();
}

// ---- Scale Object ----

CScaleDlg::CScaleDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CScaleDlg>()) {
    m_ui->setupUi(this);
    ConnectOkCancel(this, m_ui->okButton, m_ui->cancelButton);
    connect(m_ui->restoreButton, &QPushButton::clicked, this, &CScaleDlg::OnRestore);
    connect(m_ui->fitButton, &QPushButton::clicked, this, &CScaleDlg::OnFit);
}

CScaleDlg::~CScaleDlg() = default;

int CScaleDlg::DoModal() {
    ShowFloat(m_ui->edit1044, m_fScale);
    return RunModal(*this);
}

void CScaleDlg::OnRestore() {
    // The flag must be set before accept(), which ends the modal run when the factor is valid; the
    // command reads the flag right after that.
    m_bRestore = 1;
    accept();
}

void CScaleDlg::OnFit() {
    m_bFit = 1;
    accept();
}

void CScaleDlg::accept() {
    float factor = 0;
    BoxReader reader;
    // Both limits are allowed: "0.01" parses to the same float as kMinScaleFactor and passes,
    // while 0 and 250 are refused. This check also runs for Restore and Fit, although neither uses
    // the factor.
    if (!reader.ReadInRange(m_ui->edit1044, factor, kMinScaleFactor, kMaxScaleFactor)) return;
    m_fScale = factor;
    QDialog::accept();
}

}  // namespace zv
