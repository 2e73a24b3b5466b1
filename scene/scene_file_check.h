// Whether a file read by ReadSceneFileInfo is a scene file at all, judged
// before anything is loaded from it, and how to say what was found.
//
// A scene file of version 2, 3 or 4 says so in its first word; one of the old
// form has no version at all, so any file reads as one: a mesh, a package, a
// picture. A file without a version is taken as a scene only when it reads as
// a whole one: the header and every announced record there, a count that is
// not negative, and no bytes after the last record (the writer writes exactly
// that much). Anything else is refused with a line that says what the file
// seems to be. A file with a version that ends early is a scene file cut
// short; what to make of it is the caller's choice.
#pragma once

#include <string>

#include "scene/scene_file_info.h"

namespace zv {

// Why the file that ReadSceneFileInfo read as info is not taken as a scene
// file, as one line naming path ("cube.x is a DirectX mesh file, not a scene
// file"); empty when it is (whole, or a file with a version that ends early).
// info must be of an opened file.
std::string NotASceneFile(const std::string& path, const SceneFileInfo& info);

// Whether the file is plainly no scene file at all, rather than one cut short
// or followed by bytes of something else: a file without a version whose header
// is not all there (a string longer than the file, too short for a header), whose
// object count is negative, or more than its bytes could hold while not one record
// reads whole, or that opens as a DirectX file or a package does and is not a whole
// scene. Such a file is refused
// before anything is loaded; a scene of either form is read as it always was.
// info must be of an opened file.
bool PlainlyNotASceneFile(const SceneFileInfo& info);

// Where a scene file that ends early stopped: "PATH ends early, at byte N, in
// the header" or "..., in object record K of M".
std::string WhereItEnds(const std::string& path, const SceneFileInfo& info);

}  // namespace zv
