// What a scene package holds and what it is called, from the names a scene
// stores; and packing a saved scene with the files it names.
//
// The file list is the scene file's own name (without folders), the
// background image name when there is one, then for each object in scene order
// its mesh file name and, when it has one, its texture file name (an empty
// name is the built-in texture). A name equal to an earlier one (exact,
// case-sensitive) is left out. The package is named after the scene file: its
// name without folders, cut before the first ".", followed by ".zvp"
// ("my.scene.zvw" gives "my.zvp").
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "scene/package.h"

namespace zv {

class SceneDocument;

// (mesh file name, texture file name) of one object, as the scene stores them.
using ScenePackageObject = std::pair<std::string, std::string>;

// The name without anything up to its last "/" or "\\".
std::string FileNameWithoutFolders(const std::string& path);
std::string PackageNameForScene(const std::string& sceneFileName);
std::vector<std::string> ScenePackageFileNames(const std::string& sceneFileName,
                                               const std::string& backgroundImage,
                                               const std::vector<ScenePackageObject>& objects);

// The file for a name a scene stores, inside folder: "\\" read as "/", and
// letter case ignored where the name is not there exactly. The path as
// composed when there is no such file.
std::string SceneFilePath(const std::string& folder, const std::string& name);

// Packs the saved scene file at scenePath and the files it names into
// PackageNameForScene in the scene's folder. Names are looked up there with
// SceneFilePath unless options.m_locate says otherwise. packagePath, when given,
// receives the package's path. 1 on success, 0 after a message.
int PackScene(const std::string& scenePath, const std::string& backgroundImage,
              const std::vector<ScenePackageObject>& objects, const PackageOptions& options = {},
              std::string* packagePath = nullptr);

// The same for a document saved as scenePath: its background image name and
// its objects' mesh and texture names.
int PackScene(const std::string& scenePath, const SceneDocument& document, const PackageOptions& options = {},
              std::string* packagePath = nullptr);

}  // namespace zv
