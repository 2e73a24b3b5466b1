/*
 * Runs the save, pack and unpack commands through the view and judges them by the message boxes
 * shown, the file dialog requested and the files left on disk. Answers are queued before each
 * command that opens a file dialog. File names are relative, so the tests depend on the current
 * folder, which moves into out/ once the package there is chosen. Steps build on each other: a
 * scene must be saved, then hold an object, before packing succeeds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QDir>

#include "editor/commands/command_ids.h"
#include "editor/view/scene_view.h"
#include "scene/package.h"
#include "view_fixture.h"

namespace zv {
namespace {

using testing_support::ViewTest;
namespace fs = std::filesystem;

std::vector<std::string> EntryNames(const std::vector<PackEntry>& entries) {
    std::vector<std::string> names;
    for (const PackEntry& entry : entries) names.push_back(entry.Name());
    return names;
}

TEST_F(ViewTest, PackWritesThePackageBesideASceneKeptOutsideTheProgramFolder) {
    // The program folder is elsewhere and does not even exist.
    ASSERT_FALSE(fs::exists(ProgramDir()));
    m_view->OnCommand(cmd::kPack);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"File must be saved before it can be packaged."});

    // The name has two dots on purpose: my.scene.zvw gives my.zvp, so the package name keeps only
    // what stands before the first dot.
    m_files.Answer("my.scene.zvw");
    m_view->OnCommand(cmd::kFileSaveAs);
    m_view->OnCommand(cmd::kPack);
    EXPECT_EQ(m_boxes.Texts().back(), "No objects loaded.");
    EXPECT_FALSE(fs::exists("my.zvp"));

    CVisualObject* first = InsertCube();
    CVisualObject* second = InsertCube();  // the same mesh goes in once
    ASSERT_TRUE(first && second);
    second->SetPosition(m_view->Context().m_pScene.get(), 3.0f, 0.0f, 0.0f);
    // The scene must be dirty here, or the zero after packing would not prove that packing saved
    // it.
    ASSERT_EQ(m_view->State().m_bModified, 1);
    m_view->OnCommand(cmd::kPack);
    EXPECT_EQ(m_boxes.Texts().back(), "File Successfully Packed as my.zvp");
    EXPECT_EQ(m_view->State().m_bModified, 0);  // saved first
    const auto entries = ReadPackageDirectory("my.zvp");
    ASSERT_TRUE(entries);
    EXPECT_EQ(EntryNames(*entries), (std::vector<std::string>{"my.scene.zvw", "cube.x"}));
    // The recorded size must equal that of the scene file as it stands after the save.
    EXPECT_EQ((*entries)[0].m_nSize, fs::file_size("my.scene.zvw"));
    EXPECT_FALSE(fs::exists(ProgramDir()));

    // UnPack into another folder: the package's own, where the dialog leaves us.
    fs::create_directory("out");
    fs::copy_file("my.zvp", "out/my.zvp");
    // A stale mesh lies in the way, so finding the cube's text later proves that unpacking
    // overwrites.
    WriteFile("out/cube.x", "old");
    m_files.Answer("out/my.zvp");
    const std::size_t shown = m_boxes.Texts().size();
    m_view->OnCommand(cmd::kUnpack);
    EXPECT_EQ(m_boxes.Texts().size(), shown);  // success says nothing
    const FileDialogRequest& request = m_files.Requests().back();
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.defaultExt, "*.zvp");
    EXPECT_EQ(request.filter, "Zenvu Package Files (*.zvp)|*.zvp||");
    EXPECT_EQ(request.initialDir, ProgramDir());
    EXPECT_EQ(ReadFile("cube.x"), testing_support::kCubeX);  // now inside out/
    // The first scene file needs its full path, because the current folder is now out/.
    EXPECT_EQ(ReadFile(m_dir.path().toStdString() + "/my.scene.zvw"), ReadFile("my.scene.zvw"));
}

TEST_F(ViewTest, PackAndUnpackReportTheirFailures) {
    ASSERT_NE(InsertCube(), nullptr);
    m_files.Answer("scene.zvw");
    m_view->OnCommand(cmd::kFileSaveAs);
    // A mesh that is no longer there.
    fs::remove("cube.x");
    m_view->OnCommand(cmd::kPack);
    ASSERT_GE(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts().back(), "Error creating package");
    // A failed pack must leave no partial package behind.
    EXPECT_FALSE(fs::exists("scene.zvp"));

    WriteFile("broken.zvp", "not a package");
    m_boxes.Answer(IDOK);
    m_files.Answer("broken.zvp");
    m_view->OnCommand(cmd::kUnpack);
    EXPECT_EQ(m_boxes.Texts().back(), "Error unpacking");
    // A cancelled dialog ends the command silently, so the count of boxes stays the same.
    m_files.Cancel();
    const std::size_t shown = m_boxes.Texts().size();
    m_view->OnCommand(cmd::kUnpack);
    EXPECT_EQ(m_boxes.Texts().size(), shown);
}

}  // namespace
}  // namespace zv
