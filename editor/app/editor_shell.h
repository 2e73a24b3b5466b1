// The editor's file types for the desktop: a "zenvu" application entry opening one
// scene or mesh file, the mime types of scene files (".zvw", "ZenVu file") and mesh
// files (".x", "Mesh file"), and the icons (program 128, scene 149, mesh 153).
#pragma once

#include <string>
#include <vector>

#include "platform/shell_registration.h"

namespace zv {

inline constexpr const char* kSceneMimeType = "application/x-zenvu";
inline constexpr const char* kMeshMimeType = "model/x-directx";

// The files to register for the executable at exePath.
std::vector<ShellFile> EditorShellFiles(const std::string& exePath);

}  // namespace zv
