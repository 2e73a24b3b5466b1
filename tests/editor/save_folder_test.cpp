// Saving where the scene belongs: Save and Pack write the scene file that was
// opened or last saved, whatever folder the dialogs have made current since;
// a save into a folder that lacks the files the scene names offers to copy
// them; reading and writing a scene show the wait cursor.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <QDir>
#include <QGuiApplication>

#include "editor/commands/command_ids.h"
#include "editor/view/scene_view.h"
#include "scene/builtin_texture.h"
#include "view_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing_support::ViewTest;
using Log = std::vector<std::string>;

class SaveFolderTest : public ViewTest {
  protected:
    // a/ holds cube.x, tex.bmp and sky.bmp.
    void SetUp() override {
        ViewTest::SetUp();
        fs::create_directories("a");
        fs::rename("cube.x", "a/cube.x");
        const std::vector<std::uint8_t> bmp = BuiltinTextureBmp();
        for (const char* name : {"a/tex.bmp", "a/sky.bmp"})
            WriteFile(name, std::string(bmp.begin(), bmp.end()));
    }
    std::string At(const std::string& relative) const {
        return QDir(m_dir.path()).absoluteFilePath(QString::fromStdString(relative)).toStdString();
    }
    static std::set<std::string> FilesIn(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    // In a/: the cube with tex.bmp on it and sky.bmp behind, saved as a/scene.zvw.
    void MakeSceneInA() {
        QDir::setCurrent(QString::fromStdString(At("a")));
        CVisualObject* cube = InsertCube();
        ASSERT_NE(cube, nullptr);
        ASSERT_EQ(cube->LoadTexture("tex.bmp"), 1);
        m_files.Answer("sky.bmp");
        m_view->OnCommand(cmd::kBackgroundImage);
        m_files.Answer("scene.zvw");
        m_view->OnCommand(cmd::kFileSave);
        ASSERT_TRUE(fs::exists(At("a/scene.zvw")));
        ASSERT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts()[0];
    }
};

TEST_F(SaveFolderTest, SaveAndPackWriteTheOpenedSceneWhereverTheFolderMoved) {
    MakeSceneInA();
    QDir::setCurrent(m_dir.path());
    m_files.Answer(At("a/scene.zvw"));
    m_view->OnCommand(cmd::kFileOpen);
    ASSERT_EQ(m_view->Document().m_objects.size(), 1u);
    EXPECT_EQ(m_host.m_title, "ZenVu - scene.zvw");
    const std::string opened = ReadFile(At("a/scene.zvw"));

    // Another dialog moves the current folder to b/ (its file is no picture).
    fs::create_directories(At("b"));
    WriteFile(At("b/junk.bmp"), "not a picture");
    m_files.Answer(At("b/junk.bmp"));
    m_view->OnCommand(cmd::kBackgroundImage);
    ASSERT_EQ(QDir::current().dirName(), "b");
    EXPECT_EQ(m_boxes.Texts(), Log{"Unable to load background image"});

    m_view->Document().m_objects[0]->MoveBy(m_view->Context().m_pScene.get(), 1.0f, 0.0f, 0.0f);
    m_view->State().m_bModified = 1;
    m_view->OnCommand(cmd::kFileSave);
    EXPECT_NE(ReadFile(At("a/scene.zvw")), opened);  // the file opened took the change
    EXPECT_EQ(m_view->State().m_bModified, 0);
    EXPECT_EQ(m_host.m_title, "ZenVu - scene.zvw");

    m_view->OnCommand(cmd::kPack);
    EXPECT_EQ(m_boxes.Texts(),
              (Log{"Unable to load background image", "File Successfully Packed as scene.zvp"}));
    EXPECT_TRUE(fs::exists(At("a/scene.zvp")));
    EXPECT_EQ(FilesIn(At("b")), std::set<std::string>{"junk.bmp"});  // nothing else written there
}

TEST_F(SaveFolderTest, SaveAsIntoAnotherFolderOffersToCopyTheFilesTheSceneNames) {
    MakeSceneInA();
    const std::string list = "sky.bmp\ncube.x\ntex.bmp";

    // Yes: the files are copied beside the scene, and it reopens whole.
    fs::create_directories(At("copy"));
    m_boxes.Answer(IDYES);
    m_files.Answer(At("copy/scene.zvw"));
    m_view->OnCommand(cmd::kFileSaveAs);
    ASSERT_EQ(m_boxes.Texts(), Log{"These files of the scene are not in the folder it is saved to:\n\n" +
                                   list + "\n\nCopy them there?"});
    EXPECT_EQ(m_boxes.Shown()[0].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(FilesIn(At("copy")), (std::set<std::string>{"scene.zvw", "cube.x", "tex.bmp", "sky.bmp"}));
    EXPECT_EQ(ReadFile(At("copy/cube.x")), ReadFile(At("a/cube.x")));
    // A save into the same folder again asks nothing.
    m_view->State().m_bModified = 1;
    m_view->OnCommand(cmd::kFileSave);
    EXPECT_EQ(m_boxes.Texts().size(), 1u);

    m_view->OnCommand(cmd::kFileNew);
    QDir::setCurrent(m_dir.path());
    ASSERT_EQ(m_view->OpenScene(At("copy/scene.zvw")), 1);
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    ASSERT_EQ(m_view->Document().m_objects.size(), 1u);
    const CVisualObject& cube = *m_view->Document().m_objects[0];
    EXPECT_EQ(cube.m_szTextureFile, "tex.bmp");
    EXPECT_TRUE(cube.m_pTexture);
    EXPECT_EQ(m_view->Document().m_strBackgroundImage, "sky.bmp");
    EXPECT_TRUE(m_view->Context().m_pScene->GetSceneBackgroundImage());

    // No: the scene is saved alone, with a warning that names what it lacks.
    m_log.clear();
    fs::create_directories(At("alone"));
    m_boxes.Answer(IDNO);
    m_files.Answer(At("alone/scene.zvw"));
    m_view->OnCommand(cmd::kFileSaveAs);
    ASSERT_EQ(m_boxes.Texts().size(), 3u);
    EXPECT_EQ(m_boxes.Texts()[2],
              "The scene was saved without these files; it will not find them when it is opened:\n\n" + list);
    EXPECT_EQ(FilesIn(At("alone")), std::set<std::string>{"scene.zvw"});
    EXPECT_EQ(m_view->State().m_bModified, 0);
}

TEST_F(SaveFolderTest, ASceneThatCannotBeWrittenIsNamedAndNothingIsAskedOrCopied) {
    MakeSceneInA();
    // A folder no file can be made in: no copy question, and the box names the file and why.
    const std::string target = "/proc/zenvu_save_test.zvw";
    m_boxes.Answer(IDYES);
    m_files.Answer(target);
    m_view->OnCommand(cmd::kFileSaveAs);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    const std::string text = m_boxes.Texts()[0];
    EXPECT_EQ(text.rfind("Unable to save file\n\n" + target + ": ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("Unable to save file\n\n" + target + ": ").size()) << text;
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(SaveFolderTest, FilesThatCannotBeCopiedAreNamed) {
    MakeSceneInA();
    // A folder stands where the mesh would go; the other files are copied.
    fs::create_directories(At("copy/cube.x/inside"));
    m_boxes.Answer(IDYES);
    m_files.Answer(At("copy/scene.zvw"));
    m_view->OnCommand(cmd::kFileSaveAs);
    ASSERT_EQ(m_boxes.Texts().size(), 2u);
    EXPECT_EQ(m_boxes.Texts()[1].rfind("These files could not be copied beside the scene:\n\ncube.x: ", 0),
              0u)
        << m_boxes.Texts()[1];
    EXPECT_EQ(FilesIn(At("copy")), (std::set<std::string>{"scene.zvw", "cube.x", "tex.bmp", "sky.bmp"}));
    EXPECT_TRUE(fs::is_directory(At("copy/cube.x")));
    EXPECT_EQ(m_view->State().m_bModified, 0);  // the scene itself was saved
}

// Records whether the wait cursor is up when each box shows.
class CursorBoxes : public ScriptedMessageBoxes {
  public:
    int Show(const MessageBoxRequest& request) override {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        m_waiting.push_back(cursor && cursor->shape() == Qt::WaitCursor);
        return ScriptedMessageBoxes::Show(request);
    }
    std::vector<bool> m_waiting;
};

TEST_F(SaveFolderTest, ScenesAreReadAndWrittenUnderTheWaitCursor) {
    MakeSceneInA();
    CursorBoxes boxes;
    // Written by Save As: the copy question comes while the save is under way.
    fs::create_directories(At("elsewhere"));
    boxes.Answer(IDNO);
    m_files.Answer(At("elsewhere/scene.zvw"));
    m_view->OnCommand(cmd::kFileSaveAs);
    // Read as a recent file or the start-up argument is: the missing mesh is
    // reported while the scene is being read.
    fs::remove(At("a/cube.x"));
    m_view->OnCommand(cmd::kFileNew);
    m_view->OpenScene(At("a/scene.zvw"));
    ASSERT_EQ(boxes.Texts().size(), 3u);
    EXPECT_EQ(boxes.Texts()[2], "Unable to Load Mesh\ncube.x: file not found");
    EXPECT_EQ(boxes.m_waiting, (std::vector<bool>{true, true, true}));
}

}  // namespace
}  // namespace zv
