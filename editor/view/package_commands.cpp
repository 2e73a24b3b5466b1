// Pack and UnPack. Pack saves the scene, then writes its package beside the
// scene file, holding the scene file and every file it names, which are looked
// up in the scene's folder too: a scene kept outside the program folder packs
// the same as one inside it. UnPack writes a package's files into the folder
// the package was chosen from.
#include <cstdint>
#include <cstdio>
#include <string>

#include "editor/commands/command_ids.h"
#include "editor/view/scene_view.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "scene/package.h"
#include "scene/scene_package.h"

namespace zv {

namespace {

PackageOptions MessageBoxOptions() {
    PackageOptions options;
    options.m_message = [](const std::string& text) { AfxMessageBox(text, MB_OK); };
    return options;
}

}  // namespace

void CZenVuWnd::RegisterPackageCommands() {
    RegisterCommand(cmd::kPack, [this] { OnPack(); });
    RegisterCommand(cmd::kUnpack, [this] { OnUnpack(); });
}

void CZenVuWnd::OnPack() {
    if (m_strFileName.empty()) {
        AfxMessageBox("File must be saved before it can be packaged.", MB_OK);
        return;
    }
    if (m_document.m_objects.empty()) {
        AfxMessageBox("No objects loaded.", MB_OK);
        return;
    }
    // The package must hold the scene as it is now. A save that fails (and
    // says so) leaves the flag set, and no package is made from an old file.
    const std::int32_t wasModified = m_state.m_bModified;
    m_state.m_bModified = 1;
    Save();
    if (m_state.m_bModified) {
        m_state.m_bModified = wasModified;
        AfxMessageBox("Error creating package", MB_OK);
        return;
    }
    std::string packagePath;
    // The scene file that was opened or saved, wherever the dialogs have moved
    // the current folder since.
    bool packed = false;
    WithSnapshotOrientations(
        [&] { packed = PackScene(ScenePath(), m_document, MessageBoxOptions(), &packagePath); });
    if (!packed) {
        AfxMessageBox("Error creating package", MB_OK);
        return;
    }
    const std::string name = PackageNameForScene(m_strFileName);
    char text[512];
    std::snprintf(text, sizeof text, "File Successfully Packed as %s", name.c_str());
    AfxMessageBox(text, MB_OK);
}

void CZenVuWnd::OnUnpack() {
    CFileDialog dialog(true, "*.zvp", {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Zenvu Package Files (*.zvp)|*.zvp||");
    dialog.SetInitialDir(ProgramDir());
    if (dialog.DoModal() != IDOK) return;
    // The dialog has made the package's folder current: the files land there.
    if (!UnpackFiles(dialog.GetPathName(), ".", MessageBoxOptions())) AfxMessageBox("Error unpacking", MB_OK);
}

}  // namespace zv
