// The files a scene names beside itself, for saving it into a folder: which of
// them that folder lacks, and copying them there.
//
// A scene names its background image, meshes and textures by bare name, and
// they are looked for in the scene file's folder. A scene saved into another
// folder, or holding objects inserted from elsewhere, names files that are not
// beside it; each object remembers the file it was loaded from (and the
// document its background image's), so those can be copied over.
#pragma once

#include <string>
#include <vector>

namespace zv {

class SceneDocument;

struct SceneFileToCopy {
    std::string name;    // as the scene stores it
    std::string source;  // the existing file it was loaded from
};

// The names of the document that folder lacks (letter case and "\\" aside, as
// every lookup goes) and whose source file still exists, each once, in scene
// order: background image, then each object's mesh and texture. Names that
// are absolute or climb out of the folder ("..") never count as missing: a
// copy could not stand where they point.
std::vector<SceneFileToCopy> FilesMissingFrom(const SceneDocument& document, const std::string& folder);

// Copies the file to its name inside folder, making the subfolders a name has.
// Never replaces a file. False with a reason in *error.
bool CopySceneFile(const SceneFileToCopy& file, const std::string& folder, std::string* error);

}  // namespace zv
