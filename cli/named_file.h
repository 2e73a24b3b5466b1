// Finding the file for a name a scene stores, in the scene's folder: "\\" is
// read as "/", and a component that is not there exactly is looked up ignoring
// letter case. The stored name itself is never changed.
#pragma once

#include <optional>
#include <string>

namespace zv::cli {

std::optional<std::string> FindNamedFile(const std::string& folder, const std::string& name);

}  // namespace zv::cli
