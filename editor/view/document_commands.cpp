// The scene view's document commands: New, Open, Save, Save As, Exit, the save
// question, Insert Object, Delete and the background colour and image. They
// are the only places besides the scene reader where objects enter and leave
// the object list, and where the modified flag is cleared.
#include <algorithm>

#include "editor/view/scene_view.h"
#include "platform/color_dialog.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/wait_cursor.h"
#include "scene/builtin_texture.h"
#include "scene/scene_file.h"

namespace zv {

namespace {

const char kSceneFilter[] = "ZenVu Files (*.zvw)|*.zvw||";
const char kMeshFilter[] = "Mesh Files (*.x)|*.x||";
const char kBackgroundFilter[] = "Background Files (*.bmp)|*.bmp||";

// Colour dialog bytes (0x00BBGGRR) to engine channels: the float nearest 1/255.
constexpr float kByteToChannel = 0.003921569f;

// The bare name of the file chosen (the current directory is now its folder).
std::optional<std::string> ChooseFile(bool open, const char* defaultExt, const char* filter) {
    CFileDialog dialog(open, defaultExt, {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
    dialog.SetInitialDir(ProgramDir());
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.GetFileName();
}

}  // namespace

void CZenVuWnd::SaveChangesPrompt() {
    if (m_state.m_bModified && AfxMessageBox("Save changes?", MB_YESNO | MB_ICONQUESTION) == IDYES) Save();
}

void CZenVuWnd::OnFileNew() {
    CWaitCursor wait;
    // There is no Cancel: whatever the answer and whatever Save does, New goes on.
    SaveChangesPrompt();
    m_state.m_pSelected = nullptr;
    if (Context().m_pScene) {
        m_document.Clear();
    } else {
        m_document.DeleteAllObjects();
        m_document.m_strBackgroundImage.clear();
    }
    m_document.m_nObjectCount = 0;
    ResetInteraction();
    UpdateTitle();
    ShowObjectCount();
}

void CZenVuWnd::OnFileOpen() {
    CWaitCursor wait;
    const std::optional<std::string> name = ChooseFile(true, "*.zvw", kSceneFilter);
    if (name) OpenScene(*name);
}

int CZenVuWnd::OpenScene(const std::string& path) {
    OnFileNew();
    ResetInteraction();
    const SceneReadResult result = ReadSceneFile(m_document, path);
    if (result.status == SceneReadStatus::CannotOpen) {
        AfxMessageBox("Unable to open file", MB_OK);
        return 0;
    }
    ShowObjectCount();
    SavePivotOrientation();
    if (result.status == SceneReadStatus::EndOfFile) {
        // The objects read so far stay; the scene stays untitled so that a
        // save does not replace the damaged file without being asked for a name.
        AfxMessageBox("The scene file ended early; the objects read so far were kept.", MB_OK);
        return 0;
    }
    m_strFileName = path;
    UpdateTitle();
    m_host->AddToRecentFiles(path);
    return 1;
}

void CZenVuWnd::Save() {
    CWaitCursor wait;
    if (m_strFileName.empty()) {
        const std::optional<std::string> name = ChooseFile(false, "*.zvw", kSceneFilter);
        if (!name) return;
        m_strFileName = *name;
    }
    WriteScene();
}

void CZenVuWnd::OnFileSaveAs() {
    const std::optional<std::string> name = ChooseFile(false, "*.zvw", kSceneFilter);
    if (!name) return;
    m_strFileName = *name;
    WriteScene();
}

void CZenVuWnd::WriteScene() {
    // The writer goes through a temporary file beside the target, so a failed
    // save leaves the old file as it was.
    if (!WriteSceneFile(m_document, m_strFileName)) {
        AfxMessageBox("Unable to save file", MB_OK);
        return;
    }
    m_state.m_bModified = 0;
    UpdateTitle();
}

void CZenVuWnd::OnAppExit() {
    m_host->PostClose();
}

void CZenVuWnd::PlaceNewObject(std::unique_ptr<CVisualObject> object) {
    object->LoadTextureResource(kBuiltinTextureId);
    CVisualObject& placed = m_document.AddObject(std::move(object));
    m_state.m_pSelected = &placed;
    placed.SetPosition(Context().m_pScene.get(), 0.0f, 0.0f, 0.0f);
    ShowObjectCount();
}

int CZenVuWnd::LoadMesh(const std::string& path) {
    CWaitCursor wait;
    auto object = std::make_unique<CVisualObject>(Context());
    if (!object->Load(path, "")) return 0;
    PlaceNewObject(std::move(object));
    m_state.m_bModified = 0;
    return 1;
}

void CZenVuWnd::OnInsertObject() {
    const std::optional<std::string> name = ChooseFile(true, "*.x", kMeshFilter);
    if (!name) return;
    CWaitCursor wait;
    auto object = std::make_unique<CVisualObject>(Context());
    if (!object->Load(*name, "")) {
        const std::string why = object->m_szError;
        object.reset();
        // A mesh the scene has no memory left for names the file and the need.
        AfxMessageBox(rm::IsNotEnoughMemoryText(why) ? why : "Unable to load file", MB_OK);
        return;
    }
    PlaceNewObject(std::move(object));
    m_state.m_bModified = 1;
}

void CZenVuWnd::OnDeleteObject() {
    auto& objects = m_document.m_objects;
    if (objects.empty()) return;
    const auto it = std::find_if(
        objects.begin(), objects.end(),
        [this](const std::unique_ptr<CVisualObject>& o) { return o.get() == m_state.m_pSelected; });
    if (!m_state.m_pSelected || it == objects.end()) return;
    if (AfxMessageBox("Delete visual?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
    (*it)->Unload();
    objects.erase(it);
    --m_document.m_nObjectCount;
    ShowObjectCount();
    m_state.m_pSelected = objects.empty() ? nullptr : objects.front().get();
    m_state.m_bModified = 1;
}

void CZenVuWnd::OnBackgroundColor() {
    // The dialog starts on black, not on the current background.
    CColorDialog dialog(0, CC_RGBINIT);
    if (dialog.DoModal() != IDOK) return;
    const COLORREF rgb = dialog.GetColor();
    const float red = static_cast<float>(GetRValue(rgb)) * kByteToChannel;
    const float green = static_cast<float>(GetGValue(rgb)) * kByteToChannel;
    const float blue = static_cast<float>(GetBValue(rgb)) * kByteToChannel;
    if (Context().m_pScene) Context().m_pScene->SetSceneBackground(rm::CreateColorRGB(red, green, blue));
    m_state.m_bModified = 1;
}

void CZenVuWnd::OnBackgroundImage() {
    const std::optional<std::string> name = ChooseFile(true, "*.bmp", kBackgroundFilter);
    if (!name) return;
    CWaitCursor wait;
    if (!Context().m_pScene || !ShowBackgroundImage(Context(), *name)) {
        AfxMessageBox("Unable to load background image", MB_OK);
        return;
    }
    m_document.m_strBackgroundImage = *name;
    m_state.m_bModified = 1;
}

void CZenVuWnd::OnRemoveBackgroundImage() {
    if (Context().m_pScene) Context().m_pScene->SetSceneBackgroundImage(nullptr);
    m_document.m_strBackgroundImage.clear();
    m_state.m_bModified = 1;
}

}  // namespace zv
