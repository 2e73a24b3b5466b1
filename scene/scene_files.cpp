/*
 * Finds the files a scene names that a folder lacks, and copies them there one at a time.
 * FilesMissingFrom pairs each stored name with the path it was loaded from, and such a pair is
 * what CopySceneFile takes. CopySceneFile tests the name and the target itself, so it does not
 * depend on the list being fresh. Both go through NameInsideFolder.
 */
#include "scene/scene_files.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "engine/file_lookup.h"
#include "scene/scene_document.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

// A name that stays inside the folder it is looked up in.
bool NameInsideFolder(const std::string& name) {
    const fs::path path(rm::NormalizeSeparators(name));
    if (path.empty() || path.has_root_path()) return false;
    // One ".." part is enough to refuse a name, even where the path would end up inside:
    // "a/../b.x" is refused.
    for (const fs::path& part : path)
        if (part == "..") return false;
    return true;
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

std::vector<SceneFileToCopy> FilesMissingFrom(const SceneDocument& document, const std::string& folder) {
    std::vector<SceneFileToCopy> missing;
    std::unordered_set<std::string> seen;
    auto consider = [&](const std::string& name, const std::string& source) {
        // The name enters seen before the later tests, so its first use in scene order settles
        // which source counts.
        if (name.empty() || !seen.insert(name).second || !NameInsideFolder(name)) return;
        if (rm::FindFileForName((fs::path(folder) / rm::NormalizeSeparators(name)).string())) return;
        if (IsRegularFile(source)) missing.push_back({name, source});
    };
    consider(document.m_strBackgroundImage, document.m_strBackgroundImagePath);
    for (const auto& object : document.m_objects) {
        consider(object->m_szMeshFile, object->m_strMeshPath);
        consider(object->m_szTextureFile, object->m_strTexturePath);
    }
    return missing;
}

bool CopySceneFile(const SceneFileToCopy& file, const std::string& folder, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!NameInsideFolder(file.name)) return fail("the name points outside the folder");
    const fs::path target = fs::path(folder) / rm::NormalizeSeparators(file.name);
    std::error_code ec;
    // symlink_status does not follow links, so a link that points nowhere also counts as a file in
    // the way.
    if (fs::exists(fs::symlink_status(target, ec))) return fail("a file of that name is already there");
    // create_directories returns false when the folders exist already, so ec is tested and not the
    // result.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(ec.message());
    // Written under a temporary name and renamed when whole, so that a copy cut
    // short never stands under the name the scene reads.
    const fs::path temp = target.string() + ".copying";
    // A temporary file left by an interrupted copy blocks this name until it is removed.
    if (fs::exists(fs::symlink_status(temp, ec))) return fail("a file of the temporary name is in the way");
    std::error_code ignored;
    if (!fs::copy_file(file.source, temp, fs::copy_options::none, ec)) {
        fs::remove(temp, ignored);
        return fail(ec ? ec.message() : "the copy failed");
    }
    // fs::rename can replace an existing file, so the target is looked at again once the copy is
    // done.
    if (fs::exists(fs::symlink_status(target, ignored))) {
        fs::remove(temp, ignored);
        return fail("a file of that name is already there");
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ignored);
        return fail(ec.message());
    }
    return true;
}

}  // namespace zv
