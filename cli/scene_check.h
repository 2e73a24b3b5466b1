// What zvtool makes of a file it is given as a scene file, before it loads
// anything from it, and how it words what it found.
//
// A scene file of version 2, 3 or 4 says so in its first word; one of the old
// form has no version at all, so any file reads as one: a mesh, a package, a
// picture. zvtool takes a file without a version as a scene only when it reads
// as a whole one: the header and every announced record there, a count that
// is not negative, and no bytes after the last record (the program writes
// exactly that much). Anything else is refused with a line that says what the
// file seems to be. A file with a version that ends early is a scene file cut
// short: info prints what was read, render and gif show it with a warning as
// long as a record was read whole. These judgements are zvtool's own: the
// editor and the screensaver read scene files as they always have.
#pragma once

#include <string>
#include <string_view>

#include "scene/scene_file_info.h"

namespace zv::cli {

// True when path ends in suffix (".png"), in any letter case.
bool HasSuffix(const std::string& path, std::string_view suffix);

// Why the file that ReadSceneFileInfo read as info is not taken as a scene
// file, as one line naming path; empty when it is (whole, or a file with a
// version that ends early). info must be of an opened file.
std::string NotASceneFile(const std::string& path, const SceneFileInfo& info);

// Where a scene file that ends early stopped: "PATH ends early, at byte N, in
// the header" or "..., in object record K of M".
std::string WhereItEnds(const std::string& path, const SceneFileInfo& info);

// For render, gif and info --load, before anything is loaded: why the file is
// not read into a scene (cannot be opened, not a regular file, not a scene
// file, or one that ends before any record was read whole); empty when it is.
std::string NotLoadable(const std::string& path);

// A message of the scene core on one line: its headline, then ": " and the
// detail after the first line break. Bytes outside printable ASCII (names
// come from the scene file) are written as \xNN.
std::string OneLine(const std::string& text);

}  // namespace zv::cli
