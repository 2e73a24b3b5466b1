// zvtool pack, unpack and list: scene packages from the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/commands.h"
#include "cli/scene_check.h"
#include "scene/package.h"
#include "scene/scene_file_info.h"
#include "scene/scene_package.h"

namespace zv::cli {

namespace {

// Collects the package code's messages so that a failure prints one line.
struct Messages {
    // Messages are joined with "; ": "a" followed by "b" gives "a; b".
    std::string m_text;
    // The callback keeps a pointer to this object, so it must stay in place for as long as the
    // options or a copy of them are used. The commands declare it before their options for that
    // reason.
    PackageOptions Options() {
        PackageOptions o;
        o.m_message = [this](const std::string& t) { m_text += (m_text.empty() ? "" : "; ") + t; };
        return o;
    }
};

// The payload limit from ZV_MAX_PAYLOAD, if set; false after an error line.
bool ApplyPayloadLimit(const char* command, PackageOptions& options) {
    // An empty error with no limit means the variable is not set, and the options then keep the
    // limit they came with. The callers return 2 on false without printing, as the line is already
    // out.
    std::string error;
    const auto limit = MaxPayloadFromEnvironment(&error);
    if (!error.empty()) {
        Fail(command, error);
        return false;
    }
    if (limit) options.m_nMaxPayload = *limit;
    return true;
}

// The package code says "Unable to open file" or "Unable to create file" and
// no more; these name the path and the reason before it runs.
std::string PackageUnreadable(const std::string& path) {
    // Returns an empty string when nothing stands in the way, otherwise the finished error text.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "cannot open " + path + ": " + std::strerror(errno);
    // Tested before the permission, because a folder can be readable too and would pass the access
    // check.
    if (S_ISDIR(st.st_mode)) return "cannot open " + path + ": a folder, not a package";
    if (::access(path.c_str(), R_OK) != 0) return "cannot open " + path + ": " + std::strerror(errno);
    return {};
}

std::string FolderUnwritable(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return "cannot unpack into " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "cannot unpack into " + folder + ": not a folder";
    // Creating a file in a folder takes both write and search permission on it; either one alone
    // is not enough.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot unpack into " + folder + ": " + std::strerror(errno);
    return {};
}

// After "Unable to create file": a folder standing under the name of one of
// the package's files, which the unpack cannot replace; empty if none is.
std::string FolderInTheWay(const std::string& package, const std::string& folder, PackageOptions options) {
    // The options came by value, so this silences only the second reading of the directory.
    // Otherwise its messages would be added to the text the caller is about to print.
    options.m_message = nullptr;
    const auto entries = ReadPackageDirectory(package, options);
    // Without a readable directory there are no names to look for, and the caller's message stands
    // without a hint.
    if (!entries) return {};
    for (const auto& e : *entries) {
        const std::filesystem::path path = std::filesystem::path(folder) / e.Name();
        std::error_code ec;
        // symlink_status looks at the name itself, so a link that points to a folder does not
        // count as one. A name that does not exist is no folder either, and the loop goes on. The
        // first match ends the search.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
            return " (" + PrintableName(path.string()) + " is a folder)";
    }
    return {};
}

}  // namespace

// Everything that can be checked is checked before PackScene runs: the scene must be whole, hold
// at least one object, and have each file it names in place.
int RunPack(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::printf(
            "usage: zvtool pack SCENE.zvw\n"
            "Packs the scene file and every mesh, texture and background image it names\n"
            "(found in the scene's folder, ignoring letter case) into a scene package beside\n"
            "it, named after the scene up to its first \".\": my.scene.zvw gives my.zvp.\n");
        return 0;
    }
    // The count includes the command's own name. There are no options besides help, so an argument
    // with a leading dash is taken as a file name.
    if (argc != 2) return Fail("pack", "expects one scene file (zvtool pack --help)", 2);
    const std::string scenePath = argv[1];
    const SceneFileInfo info = ReadSceneFileInfo(scenePath);
    if (!info.opened) return Fail("pack", "cannot open " + info.error);
    if (const std::string why = NotASceneFile(scenePath, info); !why.empty()) return Fail("pack", why);
    // Stricter than info, which prints a file that ends early: names in the records that were cut
    // off would be missing from the package.
    if (!info.complete) return Fail("pack", "not a whole scene file: " + info.error);
    std::vector<ScenePackageObject> objects;
    for (const auto& r : info.records) objects.emplace_back(r.record.meshFile, r.record.textureFile);
    if (objects.empty()) return Fail("pack", "No objects loaded.");
    const std::string& background = info.header.backgroundImage;

    // For a bare name such as room.zvw this is empty, meaning the current directory; the message
    // below then shows it as ".".
    const std::string folder = std::filesystem::path(scenePath).parent_path().string();
    const std::string sceneName = FileNameWithoutFolders(scenePath);
    for (const std::string& name : ScenePackageFileNames(scenePath, background, objects)) {
        std::error_code ec;
        // The scene itself is in the list but was read above, so only the others are looked up. A
        // folder under a wanted name is not a regular file and counts as not found.
        if (name != sceneName && !std::filesystem::is_regular_file(SceneFilePath(folder, name), ec))
            return Fail("pack", "cannot find \"" + name + "\", named by " + scenePath + ", in " +
                                    (folder.empty() ? std::string(".") : folder));
    }

    Messages msgs;
    PackageOptions options = msgs.Options();
    std::string packagePath;
    if (!PackScene(scenePath, background, objects, options, &packagePath))
        return Fail("pack", "Error creating package: " + msgs.m_text);
    std::printf("File Successfully Packed as %s\n", packagePath.c_str());
    return 0;
}

int RunUnpack(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::printf(
            "usage: zvtool unpack PACKAGE.zvp [-C DIR]\n"
            "Writes every file of the package into DIR (default: the current directory),\n"
            "replacing files of the same names. A package with a damaged directory or a name\n"
            "that is not a plain file name writes nothing. The environment variable\n"
            "%s sets the largest payload accepted, in bytes (K, M or G suffix;\n"
            "default 1G).\n",
            kMaxPayloadEnv);
        return 0;
    }
    std::string package, target = ".";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-C")) {
            // Steps on to the value: in "unpack a.zvp -C" the index becomes 3, equal to argc, and
            // the folder is missing. When -C is repeated, the last one counts.
            if (++i == argc) return Fail("unpack", "-C needs a folder", 2);
            target = argv[i];
        } else if (package.empty()) {
            package = argv[i];
        } else {
            return Fail("unpack", std::string("unexpected argument \"") + argv[i] + "\"", 2);
        }
    }
    if (package.empty()) return Fail("unpack", "expects a package (zvtool unpack --help)", 2);
    Messages msgs;
    PackageOptions options = msgs.Options();
    // Must come before the package is read, since the limit travels in the options, also to the
    // second reading in FolderInTheWay.
    if (!ApplyPayloadLimit("unpack", options)) return 2;
    if (std::string why = PackageUnreadable(package); !why.empty()) return Fail("unpack", why);
    if (std::string why = FolderUnwritable(target); !why.empty()) return Fail("unpack", why);
    if (!UnpackFiles(package, target, options)) {
        std::string text = "Error unpacking " + package + ": " + msgs.m_text;
        // Compares the whole collected text, so the hint is added only when this was the sole
        // message; two messages joined by "; " do not match.
        if (msgs.m_text == kMsgUnableToCreate) text += FolderInTheWay(package, target, options);
        return Fail("unpack", text);
    }
    return 0;
}

int RunList(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::printf(
            "usage: zvtool list PACKAGE.zvp\n"
            "Prints each file of the package in order as its size in bytes, a tab and its name\n"
            "(bytes outside printable ASCII as \\xNN).\n"
            "The package is checked as for unpack; %s applies as well.\n",
            kMaxPayloadEnv);
        return 0;
    }
    if (argc != 2) return Fail("list", "expects one package (zvtool list --help)", 2);
    Messages msgs;
    PackageOptions options = msgs.Options();
    if (!ApplyPayloadLimit("list", options)) return 2;
    if (std::string why = PackageUnreadable(argv[1]); !why.empty()) return Fail("list", why);
    const auto entries = ReadPackageDirectory(argv[1], options);
    // The whole directory has been read by now, so a package that is refused prints no part of its
    // list on stdout.
    if (!entries) return Fail("list", std::string(argv[1]) + ": " + msgs.m_text);
    // The name is escaped, so a tab or line break inside it cannot be mistaken for the separator
    // or the end of a line.
    for (const auto& e : *entries)
        std::printf("%u\t%s\n", static_cast<unsigned>(e.m_nSize), PrintableName(e.Name()).c_str());
    return 0;
}

}  // namespace zv::cli
