/*
 * Works out what a scene package holds and what it is called, then leaves the packing to
 * PackFiles. The PackScene overload for a SceneDocument gathers the object names and calls the
 * other one, which builds the entries from ScenePackageFileNames, chooses how names are found on
 * disk and puts the package beside the scene. Entries carry names as the scene stores them, and
 * SceneFilePath maps them to real files.
 */
#include "scene/scene_package.h"

#include <unordered_set>

#include "engine/file_lookup.h"
#include "scene/scene_document.h"

namespace zv {

std::string FileNameWithoutFolders(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string PackageNameForScene(const std::string& sceneFileName) {
    const std::string name = FileNameWithoutFolders(sceneFileName);
    // Without a "." find gives npos and substr keeps the whole name: "cube" becomes "cube.zvp".
    return name.substr(0, name.find('.')) + ".zvp";
}

std::vector<std::string> ScenePackageFileNames(const std::string& sceneFileName,
                                               const std::string& backgroundImage,
                                               const std::vector<ScenePackageObject>& objects) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    // The set answers whether a name is new while the vector keeps the order. Objects (a.x, t.bmp)
    // and (a.x, empty) in s.zvw give s.zvw, a.x, t.bmp.
    auto add = [&](const std::string& name) {
        if (seen.insert(name).second) names.push_back(name);
    };
    add(FileNameWithoutFolders(sceneFileName));
    if (!backgroundImage.empty()) add(backgroundImage);
    for (const auto& [mesh, texture] : objects) {
        add(mesh);
        if (!texture.empty()) add(texture);
    }
    return names;
}

std::string SceneFilePath(const std::string& folder, const std::string& name) {
    // An empty folder adds no "/", which would otherwise turn a relative name into one at the
    // root.
    const std::string path = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    return rm::FindFileForName(path).value_or(path);
}

int PackScene(const std::string& scenePath, const std::string& backgroundImage,
              const std::vector<ScenePackageObject>& objects, const PackageOptions& options,
              std::string* packagePath) {
    const auto cut = scenePath.find_last_of('/');
    // The slash stays on the folder, so the package name can be appended directly.
    const std::string folder = cut == std::string::npos ? std::string() : scenePath.substr(0, cut + 1);

    std::vector<PackEntry> entries;
    for (const std::string& name : ScenePackageFileNames(scenePath, backgroundImage, objects)) {
        PackEntry entry;
        // A name that does not fit ends the work here, before PackFiles is called and before
        // packagePath is set.
        if (!entry.SetName(name)) {
            if (options.m_message) options.m_message("File name too long for a package: " + name);
            return 0;
        }
        entries.push_back(entry);
    }
    // The options are const, so the default lookup goes into a copy. Its lambda refers to the
    // local folder and must not be used after this function returns.
    PackageOptions located = options;
    if (!located.m_locate)
        located.m_locate = [&folder](const std::string& name) { return SceneFilePath(folder, name); };
    const std::string package = folder + PackageNameForScene(scenePath);
    // Set before packing, so the caller has the path even when PackFiles fails.
    if (packagePath) *packagePath = package;
    return PackFiles(package, entries, located);
}

int PackScene(const std::string& scenePath, const SceneDocument& document, const PackageOptions& options,
              std::string* packagePath) {
    std::vector<ScenePackageObject> objects;
    for (const auto& object : document.m_objects)
        objects.emplace_back(object->m_szMeshFile, object->m_szTextureFile);
    return PackScene(scenePath, document.m_strBackgroundImage, objects, options, packagePath);
}

}  // namespace zv
