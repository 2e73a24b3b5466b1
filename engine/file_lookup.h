// Finding files named by scene and mesh files made on other systems: names may
// use "\\" as a separator and any letter case. The name as stored is never
// changed; only the lookup is forgiving.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rm {

// "\\" read as "/".
std::string NormalizeSeparators(const std::string& name);
// The path of an existing regular file for name: as given (separators
// normalised), else the same folder searched for a name that differs only in
// letter case (each folder component too). Relative names are relative to the
// current directory. Nothing when no such file exists.
std::optional<std::string> FindFileForName(const std::string& name);
// As FindFileForName, trying name itself first, then name inside each folder of searchPath.
std::optional<std::string> FindFileOnPath(const std::string& name,
                                          const std::vector<std::string>& searchPath);
// A texture named inside a mesh file. Files made elsewhere name them relative
// to the mesh or with another system's full path ("C:\\art\\wood.tga"), so
// after the name itself (current folder, then searchPath) come the name
// inside meshFolder, and then its last path component alone in meshFolder,
// the current folder and searchPath.
std::optional<std::string> FindMeshTexture(const std::string& name, const std::string& meshFolder,
                                           const std::vector<std::string>& searchPath);

}  // namespace rm
