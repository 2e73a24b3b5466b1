// The screensaver's settings names and the texts more than one of its parts shows.
#pragma once

namespace zv {

inline constexpr const char* kSaverTitle = "ZVSaver";           // string 57344
inline constexpr const char* kSaverAboutTitle = "ZVSaver 3.0";  // string 61204, the About box's title
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kPackageEntry = "Package";
inline constexpr const char* kRandomEntry = "Random";
inline constexpr const char* kDefaultPackage = "default.zvp";

inline constexpr const char* kMsgNoWindowsDir = "Unhable to find windows directory";

}  // namespace zv
