// make_demo_package: packs the demo scene into the screensaver's demo package
// with the scene core's own packer. The screensaver finds the scene in a
// package by the package's name, and gives a new user this package as
// "default.zvp", so the scene inside is called default.zvw: the demo folder is
// copied into a scratch folder, demo.zvw renamed there, and that scene packed.
//
//   make_demo_package <examples/demo folder> <examples/saver folder>
//
// The output is deterministic, so the committed package can be regenerated and
// compared.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/message_sink.h"
#include "scene/package.h"
#include "scene/scene_file_info.h"
#include "scene/scene_package.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_demo_package <examples/demo folder> <examples/saver folder>\n");
        return 2;
    }
    const fs::path demo = argv[1];
    const fs::path out = argv[2];
    std::error_code error;

    std::string pattern = (fs::temp_directory_path() / "make_demo_package-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "make_demo_package: no scratch folder\n");
        return 1;
    }
    const fs::path scratch = pattern;
    int status = 1;
    do {
        fs::copy(demo, scratch, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        if (error) break;
        fs::rename(scratch / "demo.zvw", scratch / "default.zvw", error);
        if (error) break;

        const std::string scene = (scratch / "default.zvw").string();
        const zv::SceneFileInfo info = zv::ReadSceneFileInfo(scene);
        if (!info.complete) {
            std::fprintf(stderr, "make_demo_package: %s is not a whole scene file\n", scene.c_str());
            break;
        }
        std::vector<zv::ScenePackageObject> objects;
        for (const auto& r : info.records) objects.emplace_back(r.record.meshFile, r.record.textureFile);

        zv::StderrMessageSink messages;
        std::string packagePath;
        if (!zv::PackScene(scene, info.header.backgroundImage, objects, zv::PackageOptionsFor(messages),
                           &packagePath))
            break;
        fs::create_directories(out, error);
        fs::copy_file(packagePath, out / "default.zvp", fs::copy_options::overwrite_existing, error);
        if (error) break;
        std::printf("wrote %s with %zu objects\n", (out / "default.zvp").c_str(), objects.size());
        status = 0;
    } while (false);
    if (status != 0 && error) std::fprintf(stderr, "make_demo_package: %s\n", error.message().c_str());
    fs::remove_all(scratch, error);
    return status;
}
