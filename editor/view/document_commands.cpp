// The scene view's document commands: New, Open, Save, Save As, Exit, the save
// question, Insert Object, Delete and the background colour and image. They
// are the only places besides the scene reader where objects enter and leave
// the object list, and where the modified flag is cleared.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "editor/commands/string_table.h"
#include "editor/view/scene_view.h"
#include "platform/color_dialog.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/wait_cursor.h"
#include "scene/builtin_texture.h"
#include "scene/scene_file.h"
#include "scene/scene_file_check.h"
#include "scene/scene_file_info.h"
#include "scene/scene_files.h"

namespace zv {

namespace {

const char kSceneFilter[] = "ZenVu Files (*.zvw)|*.zvw||";
const char kMeshFilter[] = "Mesh Files (*.x)|*.x||";
const char kBackgroundFilter[] = "Background Files (*.bmp)|*.bmp||";

// Colour dialog bytes (0x00BBGGRR) to engine channels: the float nearest 1/255.
constexpr float kByteToChannel = 0.003921569f;

namespace fs = std::filesystem;

// The absolute folder of a scene file and its bare name.
struct ScenePlace {
    std::string folder, name;
};
ScenePlace PlaceOf(const std::string& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (ec) full = path;
    full = full.lexically_normal();
    return {full.parent_path().string(), full.filename().string()};
}

// Names one per line; a long list ends with how many more there are.
std::string NameList(const std::vector<std::string>& names) {
    constexpr std::size_t kShown = 12;
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i) list += (i ? "\n" : "") + names[i];
    if (names.size() > kShown) list += "\n(and " + std::to_string(names.size() - kShown) + " more)";
    return list;
}

// A string of the table with its %s replaced by text.
std::string FormatString(int id, const std::string& text) {
    std::string message = LoadStringResource(id);
    const std::size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, text);
    return message;
}

// The bare name of the file chosen (the current directory is now its folder).
std::optional<std::string> ChooseFile(bool open, const char* defaultExt, const char* filter) {
    CFileDialog dialog(open, defaultExt, {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
    dialog.SetInitialDir(ProgramDir());
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.GetFileName();
}

}  // namespace

bool CZenVuWnd::SaveChangesPrompt() {
    if (!m_state.m_bModified || AfxMessageBox("Save changes?", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return true;
    // Asked to save, a save that did not happen (a cancelled name dialog, a
    // failed write) must not let the scene be dropped: the flag is still set.
    Save();
    return !m_state.m_bModified;
}

void CZenVuWnd::OnFileNew() {
    NewScene();
}

bool CZenVuWnd::NewScene() {
    CWaitCursor wait;
    if (!SaveChangesPrompt()) return false;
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
    m_history->Clear();
    return true;
}

void CZenVuWnd::OnFileOpen() {
    CWaitCursor wait;
    const std::optional<std::string> name = ChooseFile(true, "*.zvw", kSceneFilter);
    if (name) OpenScene(*name);
}

int CZenVuWnd::OpenScene(const std::string& path) {
    if (!NewScene()) return 0;
    ResetInteraction();
    // The scene's folder becomes current, as the Open dialog leaves it, so that
    // the files the scene names by bare name are found beside it.
    const ScenePlace place = PlaceOf(path);
    std::error_code ec;
    if (fs::is_directory(place.folder, ec)) fs::current_path(place.folder, ec);
    const std::string file = (fs::path(place.folder) / place.name).string();
    // A file that plainly is no scene (a mesh, a package, anything else chosen
    // by mistake) is refused before anything of it is loaded: read as a scene of
    // the old form, without a version, any bytes would pass for one.
    if (const SceneFileInfo info = ReadSceneFileInfo(file); info.opened && PlainlyNotASceneFile(info)) {
        std::string why = NotASceneFile(place.name, info);
        if (why.empty()) why = place.name + " is not a ZenVu scene file";
        AfxMessageBox("Unable to open file\n" + why, MB_OK);
        return 0;
    }
    SceneReadResult result;
    {
        CWaitCursor wait;
        result = ReadSceneFile(m_document, file);
    }
    if (result.status == SceneReadStatus::CannotOpen) {
        // The reader names the file by the path it opened; the box by the name.
        const std::string opened = file + ": ";
        const std::string why = result.message.compare(0, opened.size(), opened) == 0
                                    ? result.message.substr(opened.size())
                                    : std::string();
        AfxMessageBox(why.empty() ? "Unable to open file" : "Unable to open file\n" + place.name + ": " + why,
                      MB_OK);
        return 0;
    }
    ShowObjectCount();
    SavePivotOrientation();
    m_history->Clear();
    if (result.status == SceneReadStatus::EndOfFile) {
        // The objects read so far stay; the scene stays untitled so that a
        // save does not replace the damaged file without being asked for a name.
        AfxMessageBox("The scene file ended early; the objects read so far were kept.", MB_OK);
        return 0;
    }
    SetSceneFile(place.folder + "/" + place.name);
    UpdateTitle();
    m_host->AddToRecentFiles(ScenePath());
    return 1;
}

void CZenVuWnd::SetSceneFile(const std::string& path) {
    const ScenePlace place = PlaceOf(path);
    m_strFileName = place.name;
    m_strFileFolder = place.folder;
}

std::string CZenVuWnd::ScenePath() const {
    if (m_strFileName.empty()) return {};
    return (fs::path(m_strFileFolder.empty() ? "." : m_strFileFolder) / m_strFileName).string();
}

void CZenVuWnd::Save() {
    CWaitCursor wait;
    if (m_strFileName.empty()) {
        const std::optional<std::string> name = ChooseFile(false, "*.zvw", kSceneFilter);
        if (!name) return;
        SetSceneFile(*name);
    }
    WriteScene();
}

void CZenVuWnd::OnFileSaveAs() {
    const std::optional<std::string> name = ChooseFile(false, "*.zvw", kSceneFilter);
    if (!name) return;
    SetSceneFile(*name);
    WriteScene();
}

void CZenVuWnd::WriteScene() {
    CWaitCursor wait;
    // The scene is written first: the writer goes through a temporary file
    // beside the target, so a failed save leaves the old file as it was, and
    // nothing else is asked or copied for a scene that could not be written.
    // A failure names the file and the reason.
    std::string error;
    bool written = false;
    WithSnapshotOrientations([&] { written = WriteSceneFile(m_document, ScenePath(), &error); });
    if (!written) {
        AfxMessageBox(error.empty() ? "Unable to save file" : "Unable to save file\n\n" + error, MB_OK);
        return;
    }
    m_state.m_bModified = 0;
    m_history->MarkClean();
    UpdateTitle();
    // The scene names its files by bare name, to be found beside it: those its
    // folder lacks are offered for copying.
    const std::string folder = m_strFileFolder.empty() ? std::string(".") : m_strFileFolder;
    const std::vector<SceneFileToCopy> missing = FilesMissingFrom(m_document, folder);
    if (missing.empty()) return;
    std::vector<std::string> missingNames;
    for (const SceneFileToCopy& file : missing) missingNames.push_back(file.name);
    if (AfxMessageBox(FormatString(kIdsCopySceneFiles, NameList(missingNames)), MB_YESNO | MB_ICONQUESTION) !=
        IDYES) {
        AfxMessageBox(FormatString(kIdsSavedWithoutFiles, NameList(missingNames)), MB_ICONEXCLAMATION);
        return;
    }
    std::vector<std::string> failed;
    for (const SceneFileToCopy& file : missing) {
        std::string why;
        if (!CopySceneFile(file, folder, &why)) failed.push_back(file.name + ": " + why);
    }
    if (!failed.empty())
        AfxMessageBox(FormatString(kIdsFilesNotCopied, NameList(failed)), MB_ICONEXCLAMATION);
}

void CZenVuWnd::OnAppExit() {
    m_host->PostClose();
}

void CZenVuWnd::PlaceNewObject(std::unique_ptr<CVisualObject> object) {
    // A mesh that brings textures of its own keeps them, as it shows when the
    // saved scene is read back (its texture name stays empty); only a mesh
    // without any gets the built-in texture.
    const auto& faces = object->m_pMeshBuilder->Faces();
    if (std::none_of(faces.begin(), faces.end(),
                     [](const rm::MeshFace& face) { return face.texture != nullptr; }))
        object->LoadTextureResource(kBuiltinTextureId);
    CVisualObject& placed = m_document.AddObject(std::move(object));
    m_state.m_pSelected = &placed;
    placed.SetPosition(Context().m_pScene.get(), 0.0f, 0.0f, 0.0f);
    ShowObjectCount();
}

int CZenVuWnd::LoadMesh(const std::string& path) {
    CWaitCursor wait;
    auto object = std::make_unique<CVisualObject>(Context());
    if (!object->Load(path, "")) {
        m_strLoadError = object->m_strErrorDetail;
        return 0;
    }
    m_strLoadError.clear();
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
        const std::string detail = object->m_strErrorDetail;
        object.reset();
        AfxMessageBox(detail.empty() ? "Unable to load file" : "Unable to load file\n" + detail, MB_OK);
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
    if (!Context().m_pScene || !ShowBackgroundImage(Context(), *name, &m_document.m_strBackgroundImagePath)) {
        AfxMessageBox("Unable to load background image", MB_OK);
        return;
    }
    m_document.m_strBackgroundImage = *name;
    m_state.m_bModified = 1;
}

void CZenVuWnd::OnRemoveBackgroundImage() {
    if (Context().m_pScene) Context().m_pScene->SetSceneBackgroundImage(nullptr);
    m_document.m_strBackgroundImage.clear();
    m_document.m_strBackgroundImagePath.clear();
    m_state.m_bModified = 1;
}

}  // namespace zv
