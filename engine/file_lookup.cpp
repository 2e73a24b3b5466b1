/*
 * Turns names with foreign separators or other letter case into paths of files that exist.
 * FindFileForName resolves one name, folder by folder through MatchComponent; FindFileOnPath
 * repeats that for each search folder, and FindMeshTexture adds tries around the mesh file.
 * Nothing is cached, so each call reads the disk afresh.
 */
#include "engine/file_lookup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace rm {

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const fs::path& p) {
    std::error_code ec;
    // With an error code, a missing or unreadable path gives false instead of throwing.
    return fs::is_regular_file(p, ec);
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes must be compared first, as std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The entry of folder whose name matches component, exactly if it exists, else
// ignoring case (the first in name order, so the choice does not depend on the
// order the file system lists them in).
std::optional<std::string> MatchComponent(const fs::path& folder, const std::string& component) {
    std::error_code ec;
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    if (fs::exists(listed / component, ec)) return component;
    std::optional<std::string> best;
    fs::directory_iterator it(listed, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // Capitals sort before small letters in ASCII, so for "wood.tga" the entry "WOOD.TGA" wins
        // over "Wood.tga".
        if (EqualsIgnoringCase(entry, component) && (!best || entry < *best)) best = entry;
    }
    return best;
}

}  // namespace

std::string NormalizeSeparators(const std::string& name) {
    std::string out = name;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::optional<std::string> FindFileForName(const std::string& name) {
    const std::string normalized = NormalizeSeparators(name);
    if (normalized.empty()) return std::nullopt;
    if (IsRegularFile(normalized)) return normalized;

    const fs::path given(normalized);
    // Empty for a relative name, so the result stays relative too.
    fs::path found = given.root_path();
    for (const fs::path& part : given.relative_path()) {
        const std::string component = part.string();
        // A directory listing does not contain these, so they are taken over unmatched.
        if (component.empty() || component == "." || component == "..") {
            found /= part;
            continue;
        }
        const std::optional<std::string> match = MatchComponent(found, component);
        if (!match) return std::nullopt;
        found /= *match;
    }
    // The last component may have matched a folder.
    if (!IsRegularFile(found)) return std::nullopt;
    return found.string();
}

std::optional<std::string> FindFileOnPath(const std::string& name,
                                          const std::vector<std::string>& searchPath) {
    if (auto hit = FindFileForName(name)) return hit;
    const fs::path given(NormalizeSeparators(name));
    // Joining an absolute path to a folder gives the same path again, which has just failed.
    if (given.empty() || given.is_absolute()) return std::nullopt;
    for (const std::string& folder : searchPath) {
        if (folder.empty()) continue;
        if (auto hit = FindFileForName((fs::path(NormalizeSeparators(folder)) / given).string())) return hit;
    }
    return std::nullopt;
}

std::optional<std::string> FindMeshTexture(const std::string& name, const std::string& meshFolder,
                                           const std::vector<std::string>& searchPath) {
    if (auto hit = FindFileOnPath(name, searchPath)) return hit;
    const fs::path given(NormalizeSeparators(name));
    // "C:\\art\\wood.tga" gives "wood.tga"; a name ending in a separator gives nothing.
    const std::string last = given.filename().string();
    if (last.empty()) return std::nullopt;
    const fs::path folder(meshFolder.empty() ? std::string(".") : meshFolder);
    // A bare name skips this step, since the next one would try the same path.
    if (given.is_relative() && given != given.filename())
        if (auto hit = FindFileForName((folder / given).string())) return hit;
    if (auto hit = FindFileForName((folder / last).string())) return hit;
    return FindFileOnPath(last, searchPath);
}

}  // namespace rm
