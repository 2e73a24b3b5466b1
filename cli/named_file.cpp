/*
 * Resolves a stored name one component at a time from the folder, or from the root for an absolute
 * name, taking the spelling found on disk wherever the stored one does not exist.
 */
#include "cli/named_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace zv::cli {

std::optional<std::string> FindNamedFile(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::string normal = name;
    for (char& c : normal)
        if (c == '\\') c = '/';
    std::error_code ec;
    fs::path at = folder.empty() ? fs::path(".") : fs::path(folder);
    if (fs::path(normal).is_absolute()) at = "/";
    for (const auto& part : fs::path(normal).relative_path()) {
        if (part.empty()) continue;
        fs::path next = at / part;
        // The exact spelling wins, so the folder is scanned only when it is missing. If several
        // entries differ only in case, the first one listed is taken.
        if (!fs::exists(next, ec)) {
            const std::string want = part.string();
            bool found = false;
            for (const auto& e : fs::directory_iterator(at, ec)) {
                const std::string have = e.path().filename().string();
                if (have.size() == want.size() &&
                    std::equal(have.begin(), have.end(), want.begin(), [](unsigned char a, unsigned char b) {
                        return std::tolower(a) == std::tolower(b);
                    })) {
                    next = e.path();
                    found = true;
                    break;
                }
            }
            if (!found) return std::nullopt;
        }
        at = next;
    }
    // The path may have led to a folder, which does not count as found.
    if (!fs::is_regular_file(at, ec)) return std::nullopt;
    return at.string();
}

}  // namespace zv::cli
