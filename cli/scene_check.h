// What zvtool makes of a file it is given as a scene file, before it loads
// anything from it (scene/scene_file_check.h judges whether it is one), and
// how it words what it found. A file with a version that ends early is a
// scene file cut short: info prints what was read, render and gif show it
// with a warning as long as a record was read whole.
#pragma once

#include <string>
#include <string_view>

#include "scene/scene_file_check.h"
#include "scene/scene_file_info.h"

namespace zv::cli {

// True when path ends in suffix (".png"), in any letter case.
bool HasSuffix(const std::string& path, std::string_view suffix);

// For render, gif and info --load, before anything is loaded: why the file is
// not read into a scene (cannot be opened, not a regular file, not a scene
// file, or one that ends before any record was read whole); empty when it is.
std::string NotLoadable(const std::string& path);

// A message of the scene core on one line: its headline, then ": " and the
// detail after the first line break. Bytes outside printable ASCII (names
// come from the scene file) are written as \xNN.
std::string OneLine(const std::string& text);

}  // namespace zv::cli
