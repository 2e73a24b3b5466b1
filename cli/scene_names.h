// The file names a scene file stores, read without loading anything: the
// background image and each object's mesh and texture. Knows the version 4,
// 3 and 2 forms and the legacy form without a version.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scene/scene_package.h"

namespace zv::cli {

struct SceneNames {
    std::string m_strBackgroundImage;
    std::vector<ScenePackageObject> m_objects;  // (mesh, texture) per record
};

// Nothing, with error set, when the file cannot be read or ends early.
std::optional<SceneNames> ReadSceneNames(const std::string& path, std::string& error);

// The file for a name a scene stores, inside folder: "\\" read as "/", and a
// component that is not there exactly is looked up ignoring letter case.
std::optional<std::string> FindNamedFile(const std::string& folder, const std::string& name);

}  // namespace zv::cli
