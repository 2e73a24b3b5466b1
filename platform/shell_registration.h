// Shell integration on a freedesktop desktop: what Windows keeps as file-type keys
// becomes files in the user's data folder (XDG_DATA_HOME, else ~/.local/share): a
// ".desktop" entry under applications/, a shared-mime-info package under
// mime/packages/ and icons under icons/hicolor/. A program writes its files at every
// start; a file is only rewritten when its content differs, and update-mime-database
// only runs when a mime package changed. Failures are ignored, as a user who may not
// write there should see nothing.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zv {

// One file of the registration, relative to the data folder ("mime/packages/zenvu.xml").
struct ShellFile {
    std::string relativePath;
    std::string content;  // bytes; icons are binary
};

struct MimeTypeInfo {
    MimeTypeInfo() = default;
    MimeTypeInfo(std::string type_, std::string comment_, std::vector<std::string> globs_, std::string icon_,
                 std::vector<std::string> magic_ = {})
        : type(std::move(type_)),
          comment(std::move(comment_)),
          globs(std::move(globs_)),
          icon(std::move(icon_)),
          magic(std::move(magic_)) {}

    std::string type;                // "application/x-zenvu"
    std::string comment;             // "ZenVu file"
    std::vector<std::string> globs;  // "*.zvw"
    std::string icon;                // icon name, or empty
    std::vector<std::string> magic;  // signatures at offset 0 ("xof "), or none
};

struct DesktopEntryInfo {
    std::string name;
    std::string comment;
    std::string executable;  // full path of the program
    std::string icon;
    std::vector<std::string> mimeTypes;
    std::string categories;  // "Graphics;3DGraphics;"
};

// XDG_DATA_HOME, else ~/.local/share; no trailing slash.
std::string UserDataDir();

// A shared-mime-info package holding the given types.
std::string MimePackageXml(const std::vector<MimeTypeInfo>& types);
// A desktop entry (Desktop Entry format 1.4) whose Exec line opens one file
// ("%f"), the program path quoted when it needs quoting.
std::string DesktopEntryText(const DesktopEntryInfo& info);

// Writes path with content unless it already holds exactly that; makes the folders.
// True when the file was (re)written.
bool WriteFileIfDifferent(const std::string& path, const std::string& content);

// Runs "update-mime-database <folder>"; an absent or failing program is ignored.
void RunUpdateMimeDatabase(const std::string& mimeDir);

// Writes every file that differs under dataDir and refreshes the mime database when a
// mime package changed (through updateMime, which tests replace). Returns the number
// of files written.
int RegisterShellFiles(const std::vector<ShellFile>& files, const std::string& dataDir = UserDataDir(),
                       const std::function<void(const std::string&)>& updateMime = RunUpdateMimeDatabase);

}  // namespace zv
