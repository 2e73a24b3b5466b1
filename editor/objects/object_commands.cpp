/*
 * Runs the object commands from start to finish against an ObjectCommandHost. A typical handler
 * asks the host for the selected object, returns if there is none, opens a dialog, returns on
 * anything but IDOK, changes the object and then calls MarkModified. Commands() ties the command
 * ids to the handlers and says how their menu state follows the selection. The selected object is
 * fetched anew on every call, and no pointer to it is kept between commands. The two report
 * functions only build text, so they work without a host or a dialog.
 */
#include "editor/objects/object_commands.h"

#include <charconv>

#include "editor/commands/command_ids.h"
#include "editor/objects/object_command_host.h"
#include "editor/objects/property_dialogs.h"
#include "platform/color_dialog.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/wait_cursor.h"
#include "scene/builtin_texture.h"
#include "scene/scene_document.h"
#include "scene/visual_object.h"

namespace zv {

namespace {

// Colour dialog bytes (0x00BBGGRR) to engine channels: the float nearest 1/255.
constexpr float kByteToChannel = 0.003921569f;
// Dialog angles are in degrees and Rotate takes radians: 90 becomes about 1.5708.
constexpr float kRadiansPerDegree = 0.017453287f;

// A label and a pattern separated by a bar, with two bars ending the list, as CFileDialog expects.
const char kTextureFilter[] = "Background Files (*.bmp)|*.bmp||";

// printf's "%.<decimals>f" in the C locale, whatever locale the desktop set:
// the reports read the same everywhere.
std::string Fixed(float value, int decimals) {
    // The largest float has 39 digits before the point. With a sign, the point and 3 decimals that
    // makes 44 characters, so the calls here fit and the error code is not looked at. Check the
    // size again before asking for many more decimals.
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                                      std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

// For example (1, -2.5, 0) gives "(1.000, -2.500, 0.000)". A small negative value keeps its sign
// after rounding: -0.0001 reads "-0.000".
std::string Triple(const rm::Vector3& v) {
    return "(" + Fixed(v.x, 3) + ", " + Fixed(v.y, 3) + ", " + Fixed(v.z, 3) + ")";
}

}  // namespace

const std::vector<CObjectCommands::Command>& CObjectCommands::Commands() {
    using C = CObjectCommands;
    // Built on the first call and then shared, so the returned reference stays good. Two ids run
    // OnToggleShadow and differ only in their update mode. Update::None leaves a command enabled
    // without a selection, which is why the handlers that need an object test for it themselves.
    static const std::vector<Command> commands = {
        {cmd::kObjectColor, &C::OnColor, Update::None},
        {cmd::kTextureSelect, &C::OnTextureSelect, Update::None},
        {cmd::kTextureRemove, &C::OnTextureRemove, Update::None},
        {cmd::kTextureTransparent, &C::OnTransparent, Update::Transparency},
        {cmd::kWrapSettings, &C::OnWrapSettings, Update::None},
        {cmd::kMaterial, &C::OnMaterial, Update::None},
        {cmd::kMotion, &C::OnMotion, Update::None},
        {cmd::kToggleShadow, &C::OnToggleShadow, Update::None},
        {cmd::kToolbarShadow, &C::OnToggleShadow, Update::NeedsSelection},
        {cmd::kShadowPlane, &C::OnShadowPlane, Update::None},
        {cmd::kManualPosition, &C::OnManualPosition, Update::NeedsSelection},
        {cmd::kManualRotation, &C::OnManualRotation, Update::NeedsSelection},
        {cmd::kManualScale, &C::OnManualScale, Update::NeedsSelection},
        {cmd::kRestoreOrientation, &C::OnRestoreOrientation, Update::NeedsSelection},
        {cmd::kRestoreAll, &C::OnRestoreAll, Update::None},
        {cmd::kProperties, &C::OnProperties, Update::None},
        {cmd::kDependencies, &C::OnDependencies, Update::None},
    };
    return commands;
}

void CObjectCommands::OnColor() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    // The dialog starts on black, not on the object's colour.
    CColorDialog dialog(0, CC_RGBINIT);
    if (dialog.DoModal() != IDOK) return;
    const COLORREF rgb = dialog.GetColor();
    // Each byte is scaled to 0 to 1: 255 becomes 1.0 and 128 about 0.502.
    object->SetColor(rm::CreateColorRGB(static_cast<float>(GetRValue(rgb)) * kByteToChannel,
                                        static_cast<float>(GetGValue(rgb)) * kByteToChannel,
                                        static_cast<float>(GetBValue(rgb)) * kByteToChannel));
    m_host->MarkModified();
}

void CObjectCommands::OnTextureSelect() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    CFileDialog dialog(true, "*.bmp", {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kTextureFilter,
                       m_host->DialogParent());
    dialog.SetInitialDir(ProgramDir());
    if (dialog.DoModal() != IDOK) return;
    // The bare name: the dialog made the file's folder current, and the scene
    // records textures by bare name.
    const std::string name = dialog.GetFileName();
    int loaded = 0;
    {
        // The inner block ends the wait cursor before the message box below can open.
        CWaitCursor wait;
        loaded = object->LoadTexture(name);
    }
    // The object keeps the texture it had; the scene counts as changed all the same.
    m_host->MarkModified();
    if (!loaded)
        AfxMessageBox("Unable to load the texture \"" + name + "\". The object keeps its previous texture.",
                      MB_ICONEXCLAMATION);
}

void CObjectCommands::OnTextureRemove() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    // Removing a texture means loading the built-in one in its place, so the object does not go
    // through a state set up here without any texture.
    object->LoadTextureResource(kBuiltinTextureId);
    m_host->MarkModified();
}

void CObjectCommands::OnTransparent() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    // ApplyTransparency gets no argument, so the flag has to be flipped before the call. It is
    // kept at exactly 0 or 1, which is also how PropertiesText prints it.
    object->m_bTransparent = object->m_bTransparent ? 0 : 1;
    object->ApplyTransparency();
    m_host->MarkModified();
}

void CObjectCommands::OnWrapSettings() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    // The dialog writes into the object itself when OK succeeds, before DoModal returns. After a
    // cancel there is nothing to undo.
    CWrapDlg dialog(*object, m_host->DialogParent());
    if (dialog.DoModal() != IDOK) return;
    // Without a texture the values wait for the next one.
    object->ApplyWrap();
    m_host->MarkModified();
}

void CObjectCommands::OnMaterial() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    CMaterialDlg dialog(*object, m_host->DialogParent());
    if (dialog.DoModal() != IDOK) return;
    // The entered values are already in the object at this point. The check box only decides
    // whether the mesh builder loses its material or ApplyMaterial is called.
    if (dialog.m_bDeleteCurrent) {
        // The stored values stay as entered.
        if (object->m_pMeshBuilder) object->m_pMeshBuilder->SetMaterial(nullptr);
    } else {
        object->ApplyMaterial();
    }
    m_host->MarkModified();
}

void CObjectCommands::OnMotion() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    CMotionDlg dialog(m_host->DialogParent());
    // This dialog knows no object, so its members are filled here and copied back after IDOK. A
    // behaviour that its list cannot show comes back unchanged unless the user picks another.
    dialog.m_nBehavior = object->m_nMotion;
    dialog.m_fVelocity = object->m_fVelocity;
    if (dialog.DoModal() != IDOK) return;
    object->m_nMotion = dialog.m_nBehavior;
    object->m_fVelocity = dialog.m_fVelocity;
    m_host->MarkModified();
}

void CObjectCommands::OnToggleShadow() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    object->SetShadow(object->m_bShadow ? 0 : 1);
    m_host->MarkModified();
}

void CObjectCommands::OnShadowPlane() {
    SceneDocument& document = m_host->ObjectDocument();
    CShadowPlaneDlg dialog(m_host->DialogParent());
    dialog.m_vPoint = document.m_vShadowPoint;
    dialog.m_vNormal = document.m_vShadowNormal;
    if (dialog.DoModal() != IDOK) return;
    document.m_vShadowPoint = dialog.m_vPoint;
    document.m_vShadowNormal = dialog.m_vNormal;
    // The plane belongs to the scene, so the shadows of all its objects are refreshed, not just
    // the selected one's, and only once both vectors are stored.
    for (const auto& object : document.m_objects) object->RefreshShadow();
    m_host->MarkModified();
}

void CObjectCommands::OnManualPosition() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    CManualDlg dialog(m_host->DialogParent());
    dialog.m_strCaption = "Manual Position";
    dialog.m_strPrompt = "Enter the new position.";
    // The boxes open on the present position. FloatText's form reads back as the same float, so a
    // coordinate the user leaves alone keeps its value.
    dialog.m_fX = object->m_vPosition.x;
    dialog.m_fY = object->m_vPosition.y;
    dialog.m_fZ = object->m_vPosition.z;
    if (dialog.DoModal() != IDOK) return;
    object->SetPosition(object->Context().m_pScene.get(), dialog.m_fX, dialog.m_fY, dialog.m_fZ);
    m_host->MarkModified();
}

void CObjectCommands::OnManualRotation() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    // The values stay at the dialog's zeros because they are turns to add, not the object's
    // present angles.
    CManualDlg dialog(m_host->DialogParent());
    dialog.m_strCaption = "Manual Rotation";
    dialog.m_strPrompt = "Enter desired rotation in degrees around an axis.";
    if (dialog.DoModal() != IDOK) return;
    // About the scene's axes through its origin, x first: an object away from
    // the origin moves on a circle, and Rotate keeps its stored position.
    if (dialog.m_fX != 0.0f) object->Rotate(1.0f, 0.0f, 0.0f, dialog.m_fX * kRadiansPerDegree);
    // Each turn acts on the result of the one before, so the order is part of the result: 90 about
    // x and then 90 about y ends differently from the reverse.
    if (dialog.m_fY != 0.0f) object->Rotate(0.0f, 1.0f, 0.0f, dialog.m_fY * kRadiansPerDegree);
    if (dialog.m_fZ != 0.0f) object->Rotate(0.0f, 0.0f, 1.0f, dialog.m_fZ * kRadiansPerDegree);
    // Reached after any OK, so three zeros turn nothing but still mark the scene modified.
    m_host->MarkModified();
}

void CObjectCommands::OnManualScale() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    CScaleDlg dialog(m_host->DialogParent());
    dialog.m_fScale = object->m_fScale;
    // Either flag outranks the typed factor, and Fit outranks Restore. If Restore was clicked with
    // a factor of 500, the dialog refused it but kept the flag; correcting the box to 2 and
    // pressing OK then sets the scale to 1, not 2.
    if (dialog.DoModal() != IDOK) return;
    // Fit acts only on a large mesh still at its loaded size.
    if (dialog.m_bFit)
        object->AutoFit();
    else if (dialog.m_bRestore)
        object->SetScale(1.0f);
    else
        object->SetScale(dialog.m_fScale);
    m_host->MarkModified();
}

void CObjectCommands::OnRestoreOrientation() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    object->ResetOrientation();
    m_host->MarkModified();
}

void CObjectCommands::OnRestoreAll() {
    // The selection is only a condition for running here; the loop below covers every object in
    // the document.
    if (!m_host->SelectedObject()) return;
    for (const auto& object : m_host->ObjectDocument().m_objects) object->ResetOrientation();
    m_host->MarkModified();
}

void CObjectCommands::OnProperties() {
    CVisualObject* object = m_host->SelectedObject();
    if (!object) return;
    // PropertiesText takes a const object and prints the stored direction and up vectors, so the
    // snapshot must be taken first or the report would show an older orientation.
    object->SaveOrientation();
    AfxMessageBox(PropertiesText(*object, m_host->CameraZoom()), MB_ICONINFORMATION);
}

void CObjectCommands::OnDependencies() {
    AfxMessageBox(DependenciesText(m_host->ObjectDocument()), MB_ICONINFORMATION);
}

std::string PropertiesText(const CVisualObject& o, float zoom) {
    std::string text;
    text += "Filename: " + o.m_szMeshFile + "\nTexture: " + o.m_szTextureFile + "\n";
    text += "Position: " + Triple(o.m_vPosition) + "\n";
    text += "Scale: " + Fixed(o.m_fScale, 3) + "\n";
    text += "Shadow: " + std::to_string(o.m_bShadow) + "\n";
    text += "Texture Transparency: " + std::to_string(o.m_bTransparent) + "\n";
    text += "Orientation:\n   Dir = " + Triple(o.m_vOrientDir) + "\n   Up = " + Triple(o.m_vOrientUp) + "\n";
    text += "Zoom: " + Fixed(zoom, 2) + "\n";
    return text;
}

std::string DependenciesText(const SceneDocument& document) {
    std::string text;
    // Each object's entry starts with its own line break, so the background needs none after it.
    // Without a background image the text begins with an empty line, and with no objects either it
    // is empty.
    if (!document.m_strBackgroundImage.empty()) text = "Background: " + document.m_strBackgroundImage;
    for (const auto& object : document.m_objects)
        text += "\nFilename: " + object->m_szMeshFile + "  -  Texture: " + object->m_szTextureFile;
    return text;
}

}  // namespace zv
