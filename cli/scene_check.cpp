/*
 * Decides from a file's status and its records whether it can be loaded as a scene, and puts
 * messages into a form that fits on one line. Both hand back plain text for the caller to print.
 */
#include "cli/scene_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "scene/package.h"

namespace zv::cli {

// Only path is folded to lower case, so suffix must be given in lower case: ".PNG" as suffix would
// never match.
bool HasSuffix(const std::string& path, std::string_view suffix) {
    if (path.size() < suffix.size()) return false;
    const std::size_t at = path.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = path[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// The order matters: the file type is settled before the contents are read, and a file that is no
// scene is reported as such before one that merely ends early.
std::string NotLoadable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "cannot open " + path + ": " + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "cannot open " + path + ": a folder, not a scene file";
    // The file is read twice, here and into the scene: a pipe could not be.
    if (!S_ISREG(st.st_mode)) return "cannot open " + path + ": not a regular file";
    const SceneFileInfo info = ReadSceneFileInfo(path);
    if (!info.opened) return "cannot open " + info.error;
    if (std::string why = NotASceneFile(path, info); !why.empty()) return why;
    // A file cut short shows what was read, but something must have been.
    if (!info.headerComplete || (info.records.empty() && !info.complete)) return WhereItEnds(path, info);
    return {};
}

std::string OneLine(const std::string& text) {
    const std::size_t lineBreak = text.find('\n');
    if (lineBreak == std::string::npos) return PrintableName(text);
    std::string head = text.substr(0, lineBreak);
    // "Bad mesh\r\na.x" gives "Bad mesh: a.x".
    if (!head.empty() && head.back() == '\r') head.pop_back();
    const std::string detail = text.substr(lineBreak + 1);
    return detail.empty() ? PrintableName(head) : PrintableName(head) + ": " + PrintableName(detail);
}

}  // namespace zv::cli
