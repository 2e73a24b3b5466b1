// The package file type for the desktop, written at every start of the
// screensaver (files rewritten only when they differ): a shared-mime-info
// package naming ".zvp" files "Zenvu Package File" (type "Zenvu Package",
// application/x-zenvu-package) with the screensaver's icon. As on Windows, no
// program is named to open packages: the type is named and given its icon only.
#pragma once

#include <string>
#include <vector>

#include "platform/shell_registration.h"

namespace zv {

inline constexpr const char* kPackageMimeType = "application/x-zenvu-package";

std::vector<ShellFile> SaverShellFiles();

}  // namespace zv
