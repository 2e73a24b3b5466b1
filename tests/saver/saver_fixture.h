// Shared set-up of the screensaver tests: a data folder and a cache folder of
// their own, the settings cleared, message boxes scripted; packages and scene
// files made with the scene core's own writer and packer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "platform/message_box.h"
#include "platform/program_title.h"
#include "scene/package.h"
#include "scene/scene_document.h"
#include "scene/scene_file.h"
#include "scene/standard_scene.h"
#include "scene/visual_object.h"

namespace zv::test {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as given, and the stream is closed on return, so the content
// is there for the next reader. The folder must exist already.
inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Packs the given (name, content) files into packagePath.
inline void MakePackage(const fs::path& packagePath,
                        const std::vector<std::pair<std::string, std::string>>& files) {
    // Holds the loose files until PackFiles has read them, and is deleted on return.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    std::vector<PackEntry> entries;
    for (const auto& [name, content] : files) {
        WriteBytes(fs::path(scratch.path().toStdString()) / name, content);
        PackEntry entry;
        // The ASSERT macros leave only the function they stand in and need it to return void, so a
        // failure here ends the helper and not the calling test.
        ASSERT_TRUE(entry.SetName(name));
        entries.push_back(entry);
    }
    PackageOptions options;
    const std::string folder = scratch.path().toStdString();
    // Tells the packer where the content for each entry lies, so the entries keep their bare names
    // while the files are read from the scratch folder.
    options.m_locate = [folder](const std::string& name) { return folder + "/" + name; };
    ASSERT_EQ(PackFiles(packagePath.string(), entries, options), 1);
}

// A scene file of objectCount boxes (the mesh copied beside it, named by bare
// name) written by the scene core's writer.
inline void WriteBoxScene(const fs::path& folder, const std::string& sceneName, int objectCount,
                          float rotationSpeed = 0.02f) {
    fs::copy_file(fs::path(ZV_FIXTURES_DIR) / "mesh" / "box_materials.x", folder / "box.x",
                  fs::copy_options::overwrite_existing);
    const QString before = QDir::currentPath();
    // The mesh is loaded and the scene is written by bare name, so both depend on the working
    // folder, which is put back at the end.
    QDir::setCurrent(QString::fromStdString(folder.string()));
    SceneContext context;
    ASSERT_TRUE(CreateSceneRoot(context));
    ASSERT_TRUE(SetUpStandardScene(context, context.m_pD3DRM->CreateDevice(16, 16)));
    SceneDocument document(context);
    for (int i = 0; i < objectCount; ++i) {
        auto object = std::make_unique<CVisualObject>(context);
        ASSERT_TRUE(object->Load("box.x", ""));
        // The boxes stand 3 units apart along x, beginning at -6: with three of them at -6, -3 and
        // 0.
        object->SetPosition(context.m_pScene.get(), static_cast<float>(i * 3 - 6), 0.0f, 0.0f);
        document.AddObject(std::move(object));
    }
    document.m_fRotationSpeed = rotationSpeed;
    // Pure blue; the window tests look for it as QColor(0, 0, 255) to see that the header was
    // read.
    context.m_pScene->SetSceneBackgroundRGB(0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(WriteSceneFile(document, sceneName));
    QDir::setCurrent(before);
}

// Open descriptors of this process that lead to path.
inline int OpenDescriptorsOf(const fs::path& path) {
    int count = 0;
    std::error_code error;
    // The links in /proc/self/fd hold resolved paths, so the path asked for is resolved as well
    // before they are compared.
    const fs::path target = fs::weakly_canonical(path, error);
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code e;
        // A descriptor that vanishes during the loop gives an error and an empty path, which does
        // not match and is not counted.
        if (fs::read_symlink(fd.path(), e) == target) ++count;
    }
    return count;
}

// Gives each test fresh folders and empty settings, and leaves neither behind for the next one.
class SaverTestBase : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_data = fs::path(m_root.path().toStdString()) / "data";
        m_cache = fs::path(m_root.path().toStdString()) / "cache";
        // Only the data folder is made; m_cache is just a path until a test or the application
        // creates it.
        fs::create_directories(m_data);
        SetProgramTitle("ZVSaver");
        // Cleared before the test as well as after it, since a run that was cut short may have
        // left settings behind.
        QSettings("NQD", "ZVSaver").remove("Settings");
        m_launchDir = QDir::currentPath();
    }
    void TearDown() override {
        QSettings("NQD", "ZVSaver").remove("Settings");
        // Tests and the application move into folders below m_root, so the working folder is moved
        // out before that tree is deleted.
        QDir::setCurrent(m_launchDir);
    }

    static void Store(const char* entry, const QVariant& value) {
        QSettings settings("NQD", "ZVSaver");
        settings.setValue(QStringLiteral("Settings/") + entry, value);
        // Writes the value out at once, so other QSettings objects find it.
        settings.sync();
    }
    static QVariant Stored(const char* entry) {
        return QSettings("NQD", "ZVSaver").value(QStringLiteral("Settings/") + entry);
    }

    QTemporaryDir m_root;
    fs::path m_data;
    fs::path m_cache;
    QString m_launchDir;
    // Answers message boxes in place of the user, so none blocks the test, and keeps their texts
    // for checking.
    ScriptedMessageBoxes m_boxes;
};

}  // namespace zv::test
