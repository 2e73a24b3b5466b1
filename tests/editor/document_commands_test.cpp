/*
 * Checks the view's file, object and background commands from the prompt to the result. Each test
 * scripts the answers of the file, colour and message boxes first, then sends the command, since
 * the prompts come up inside that call. The shared log keeps the order of the prompts, while the
 * host records the pane texts, the title, the recent files and the close requests. Scenes and
 * meshes are real files in the current folder, which starts out holding cube.x. The modified flag
 * decides whether New and Open ask to save, so many tests set or clear it between steps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <unistd.h>

#include "editor/commands/command_ids.h"
#include "editor/view/scene_view.h"
#include "scene/builtin_texture.h"
#include "tests/scene/scene_bytes.h"
#include "tests/support/file_size_limit.h"
#include "view_fixture.h"

namespace zv {
namespace {

using testing_support::ViewTest;
using Log = std::vector<std::string>;

TEST_F(ViewTest, NewAsksToSaveAModifiedSceneAndAlwaysClearsIt) {
    // No: the changes go.
    InsertCube();
    // The insert has marked the scene modified, so New will ask.
    m_boxes.Answer(IDNO);
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileNew));
    EXPECT_EQ(m_boxes.Texts(), Log{"Save changes?"});
    // There is no MB_DEFBUTTON2 here, so Yes is the default button, unlike in the delete question.
    EXPECT_EQ(m_boxes.Shown().back().flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(m_view->Document().m_objects.empty());
    EXPECT_EQ(m_view->ObjectCount(), 0);
    EXPECT_EQ(m_view->State().m_pSelected, nullptr);
    EXPECT_EQ(m_view->State().m_bModified, 0);
    EXPECT_EQ(m_host.m_panes[1], "0 Visual Objects");
    EXPECT_EQ(m_host.m_title, "ZenVu");

    // Yes on an untitled scene runs the Save dialog; cancelling it keeps the
    // scene (the user asked for it to be saved), and No then clears it.
    InsertCube();
    // Blue serves as a marker: it must survive the cancelled save and turn back to white once New
    // really clears the scene.
    m_view->Context().m_pScene->SetSceneBackgroundRGB(0.0f, 0.0f, 1.0f);
    m_log.clear();
    m_boxes.Answer(IDYES);
    m_view->OnCommand(cmd::kFileNew);
    EXPECT_EQ(m_log, (Log{"box:Save changes?", "file:*.zvw"}));
    // Two mesh choosers from the two inserts, then the Save dialog.
    ASSERT_EQ(m_files.Requests().size(), 3u);
    const FileDialogRequest& save = m_files.Requests().back();
    EXPECT_FALSE(save.open);
    EXPECT_EQ(save.filter, "ZenVu Files (*.zvw)|*.zvw||");
    EXPECT_EQ(save.initialDir, "/opt/zenvu/");
    EXPECT_FALSE(m_view->Document().m_objects.empty());
    // Colours are stored as alpha, red, green, blue from the top byte down, so opaque blue is
    // 0xFF0000FF.
    EXPECT_EQ(m_view->Context().m_pScene->GetSceneBackground(), 0xFF0000FFu);
    // The cancelled save left the scene modified, so the question comes up again.
    m_boxes.Answer(IDNO);
    m_view->OnCommand(cmd::kFileNew);
    EXPECT_TRUE(m_view->Document().m_objects.empty());
    EXPECT_EQ(m_view->Context().m_pScene->GetSceneBackground(), 0xFFFFFFFFu);

    // A clean scene is cleared without a question.
    m_log.clear();
    m_view->OnCommand(cmd::kFileNew);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(ViewTest, OpenAsksTheSaveQuestionAfterTheDialogAndBeforeReading) {
    InsertCube();
    InsertCube();
    m_files.Answer("two.zvw");
    // Writes the scene with two cubes and clears the flag; the third cube then exists only in
    // memory.
    m_view->OnCommand(cmd::kFileSaveAs);
    ASSERT_EQ(m_view->State().m_bModified, 0);
    InsertCube();  // three objects, modified

    m_log.clear();
    // The file is picked before the save question, so cancelling the dialog would leave nothing to
    // ask about.
    m_files.Answer("two.zvw");
    m_boxes.Answer(IDNO);
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileOpen));
    EXPECT_EQ(m_log, (Log{"file:*.zvw", "box:Save changes?"}));
    const FileDialogRequest& open = m_files.Requests().back();
    EXPECT_TRUE(open.open);
    EXPECT_EQ(open.filter, "ZenVu Files (*.zvw)|*.zvw||");
    // The file as saved, not the three objects of the discarded changes.
    EXPECT_EQ(m_view->ObjectCount(), 2);
    EXPECT_EQ(m_view->Document().m_objects.size(), 2u);
    EXPECT_EQ(m_host.m_panes[1], "2 Visual Objects");
    EXPECT_EQ(m_view->State().m_bModified, 0);
    EXPECT_EQ(m_view->State().m_pSelected, nullptr);
    // The view keeps the bare file name, while the recent list below holds the absolute path,
    // once, although the scene was both saved and opened.
    EXPECT_EQ(m_view->m_strFileName, "two.zvw");
    EXPECT_EQ(m_host.m_recent, Log{QDir(m_dir.path()).absoluteFilePath("two.zvw").toStdString()});
}

TEST_F(ViewTest, OpeningASceneFromAnotherFolderFindsItsMeshesThere) {
    std::filesystem::create_directory("sub");
    // With the mesh gone from the outer folder, "cube.x" can be found only if loading looks in
    // sub.
    std::filesystem::rename("cube.x", "sub/cube.x");
    // Inserting from inside sub makes the object store its mesh as plain "cube.x", with no folder
    // part.
    QDir::setCurrent(m_dir.path() + "/sub");
    InsertCube();
    m_files.Answer("in_sub.zvw");
    m_view->OnCommand(cmd::kFileSaveAs);
    // Back outside, so that opening the scene has to change the folder by itself.
    QDir::setCurrent(m_dir.path());

    m_files.Answer("sub/in_sub.zvw");
    m_view->OnCommand(cmd::kFileOpen);
    // A mesh that could not be found would have put up a box.
    EXPECT_TRUE(m_boxes.Texts().empty());
    // The current folder stays changed after the open, so relative names used from here on would
    // resolve inside sub.
    EXPECT_EQ(QDir::current().dirName(), "sub");
    ASSERT_EQ(m_view->Document().m_objects.size(), 1u);
    EXPECT_EQ(m_view->Document().m_objects[0]->m_szMeshFile, "cube.x");
    EXPECT_EQ(m_host.m_title, "ZenVu - in_sub.zvw");
}

TEST_F(ViewTest, OpenOfAMissingFileLeavesAnEmptyUntitledScene) {
    InsertCube();
    m_boxes.Answer(IDNO);
    // Called directly, so no file dialog comes up; 0 means the scene was not read in full.
    EXPECT_EQ(m_view->OpenScene("missing.zvw"), 0);
    EXPECT_EQ(m_boxes.Texts(),
              (Log{"Save changes?", "Unable to open file\nmissing.zvw: No such file or directory"}));
    // The answer No has already given up the old scene, so a failed open does not bring the cube
    // back.
    EXPECT_TRUE(m_view->Document().m_objects.empty());
    EXPECT_TRUE(m_view->m_strFileName.empty());
    EXPECT_TRUE(m_host.m_recent.empty());
}

TEST_F(ViewTest, TruncatedSceneKeepsTheObjectsReadAndStaysUntitled) {
    InsertCube();
    InsertCube();
    m_files.Answer("cut.zvw");
    // An untitled scene has no name to save under, so Save asks for one just as Save As does.
    m_view->OnCommand(cmd::kFileSave);
    const std::string whole = ReadFile("cut.zvw");
    // Guards the subtraction below: with fewer than 8 bytes the unsigned length would wrap round
    // and substr would return the whole text, uncut.
    ASSERT_GT(whole.size(), 20u);
    // Dropping the last 8 bytes cuts into the second cube's record and leaves the first one whole,
    // hence one object below.
    WriteFile("cut.zvw", whole.substr(0, whole.size() - 8));

    // The scene was just saved, so New clears it without asking. It also drops the name, so an
    // empty name later shows that the open did not set one.
    m_view->OnCommand(cmd::kFileNew);
    m_log.clear();
    EXPECT_EQ(m_view->OpenScene("cut.zvw"), 0);
    EXPECT_EQ(m_boxes.Texts(), Log{"The scene file ended early; the objects read so far were kept."});
    EXPECT_EQ(m_view->Document().m_objects.size(), 1u);
    EXPECT_EQ(m_view->ObjectCount(), 1);
    EXPECT_EQ(m_host.m_panes[1], "1 Visual Objects");
    // Left untitled, the partial scene cannot overwrite the cut file by a plain Save, which will
    // ask for a name first.
    EXPECT_TRUE(m_view->m_strFileName.empty());
    EXPECT_TRUE(m_host.m_recent.empty());
}

TEST_F(ViewTest, OpenRefusesAFileThatIsNoSceneAndReadsEveryFormOfScene) {
    // Copies by iterator range rather than as a C string, so zero bytes inside the scene data are
    // kept.
    auto text = [](const test::Bytes& bytes) {
        return std::string(bytes.Data().begin(), bytes.Data().end());
    };
    // Files chosen by mistake: without a version any bytes would read as a
    // scene of the old form, so they are judged before anything is loaded.
    struct Refused {
        const char* name;
        std::string bytes;
        std::string reason;  // what the box says after the file's name
    };
    // The row with 1000000 objects begins exactly like the valid old.zvw below and differs in its
    // count, so it is the count, set against the few bytes that follow, that gets it refused. The
    // mesh and package rows are recognised by how their content starts, not by the file name.
    const Refused refused[] = {
        {"garbage.zvw", "garbage\n",
         " is not a scene file: read as one of the old form (no version), it ends early"},
        {"mesh.zvw", testing_support::kCubeX, " is a DirectX mesh file, not a scene file"},
        {"package.zvw", text(test::Bytes().U8(0x78).U8(0x9C).Raw("compressed bytes of a package")),
         " is a scene package, not a scene file"},
        {"many.zvw", text(test::Bytes().U32(0xFFFFFFFF).Str("").I32(1000000).Raw("\x40no record")),
         " is not a scene file: read as one of the old form (no version), it announces 1000000 objects"},
        {"empty.zvw", "", " is not a ZenVu scene file"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        WriteFile(c.name, c.bytes);
        // The list of texts grows over the whole test, so each pass compares with the count it
        // started from.
        const std::size_t before = m_boxes.Texts().size();
        EXPECT_EQ(m_view->OpenScene(c.name), 0);
        ASSERT_EQ(m_boxes.Texts().size(), before + 1);
        const std::string box = m_boxes.Texts().back();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; whatever follows the reason is left open but printed on failure.
        EXPECT_EQ(box.rfind(std::string("Unable to open file\n") + c.name + c.reason, 0), 0u) << box;
        EXPECT_TRUE(m_view->Document().m_objects.empty());
        EXPECT_TRUE(m_view->m_strFileName.empty());
    }
    // Refused files do not enter the recent list.
    EXPECT_TRUE(m_host.m_recent.empty());

    // Scenes of the old form and of a version read as before: whole, or cut
    // short inside a record with the objects before it kept.
    struct Read {
        const char* name;
        std::string bytes;
        std::size_t objects;
        bool whole;
    };
    // The cut row announces two objects but holds one whole record and two floats of the next, so
    // one object is kept and the result is 0. The last row has a version header, and its record is
    // written in the form of that same version.
    const Read read[] = {
        {"old.zvw", text(test::Bytes().U32(0xFFFFFFFF).Str("").I32(1).Record(-1, "cube.x")), 1, true},
        {"old_cut.zvw",
         text(test::Bytes().U32(0xFFFFFFFF).Str("").I32(2).Record(-1, "cube.x").F({1.0f, 2.0f})), 1, false},
        {"two.zvw", text(test::Bytes().Header(2, "", 1).Record(2, "cube.x")), 1, true},
    };
    for (const Read& c : read) {
        SCOPED_TRACE(c.name);
        WriteFile(c.name, c.bytes);
        // A copy of the earlier texts; a whole scene must add nothing to it and a cut one exactly
        // one message. This also shows that no save question comes up between the files.
        const std::vector<std::string> before = m_boxes.Texts();
        EXPECT_EQ(m_view->OpenScene(c.name), c.whole ? 1 : 0);
        std::vector<std::string> expected = before;
        if (!c.whole) expected.push_back("The scene file ended early; the objects read so far were kept.");
        EXPECT_EQ(m_boxes.Texts(), expected);
        EXPECT_EQ(m_view->Document().m_objects.size(), c.objects);
    }
}

TEST_F(ViewTest, AnObjectWhoseMeshIsMissingIsReportedAndLeftOut) {
    InsertCube();
    m_files.Answer("lost.zvw");
    m_view->OnCommand(cmd::kFileSave);
    // The scene file holds the mesh's name and not its geometry, so removing the mesh breaks the
    // object but not the scene file.
    std::filesystem::remove("cube.x");
    m_view->OnCommand(cmd::kFileNew);
    m_log.clear();
    // The result is still 1: the file itself was read to its end, and a missing mesh costs only
    // its own object.
    EXPECT_EQ(m_view->OpenScene("lost.zvw"), 1);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    // The object's own error text, then the name and the loader's reason.
    EXPECT_EQ(m_boxes.Texts()[0], "Unable to Load Mesh\ncube.x: file not found");
    EXPECT_TRUE(m_view->Document().m_objects.empty());
}

TEST_F(ViewTest, CancelledSaveDialogWritesNothing) {
    InsertCube();
    m_files.Cancel();
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileSave));
    EXPECT_EQ(m_view->State().m_bModified, 1);
    EXPECT_TRUE(m_view->m_strFileName.empty());
    EXPECT_TRUE(m_boxes.Texts().empty());
    // The mesh must be the only file in the folder: neither a scene nor a temporary may be left by
    // the cancelled save.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename(), "cube.x");

    // Save As cancelled changes nothing either.
    m_files.Cancel();
    m_view->OnCommand(cmd::kFileSaveAs);
    EXPECT_EQ(m_view->State().m_bModified, 1);
}

TEST_F(ViewTest, FailedSaveKeepsTheOldFileAndTheModifiedFlag) {
    InsertCube();
    m_files.Answer("old.zvw");
    m_view->OnCommand(cmd::kFileSave);
    const std::string saved = ReadFile("old.zvw");
    ASSERT_FALSE(saved.empty());
    // Counts the folder's entries; a default-constructed directory_iterator is the end position.
    // Only the number is compared later, so the temporary's name need not be known.
    const auto filesBefore =
        std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());

    // Makes the scene differ from the file and sets the flag again; without it the last save would
    // write the same bytes as before.
    InsertCube();
    {
        // The disk is full: nothing beyond a few bytes can be written.
        test::FileSizeLimit full(16);
        // The scene has a name by now, so no dialog comes up and the write runs straight into the
        // 16-byte limit. The limit must end with this block, or the later save would fail as well.
        m_view->OnCommand(cmd::kFileSave);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()),
              filesBefore)
        << "the temporary stays behind";

    // The text, then the file and the reason.
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0].rfind("Unable to save file\n\n", 0), 0u) << m_boxes.Texts()[0];
    EXPECT_NE(m_boxes.Texts()[0].find("old.zvw: "), std::string::npos) << m_boxes.Texts()[0];
    // The old file is intact byte for byte, which a save writing straight into it could not
    // promise.
    EXPECT_EQ(ReadFile("old.zvw"), saved);
    EXPECT_EQ(m_view->State().m_bModified, 1);
    EXPECT_EQ(m_view->m_strFileName, "old.zvw");

    // Once it can be written, Save writes and clears the flag.
    m_view->OnCommand(cmd::kFileSave);
    EXPECT_NE(ReadFile("old.zvw"), saved);
    EXPECT_EQ(m_view->State().m_bModified, 0);
}

// Asked to save, a save that does not happen (the name dialog cancelled, the
// write failing) stops New and Open: the scene, its name and its flag stay.
TEST_F(ViewTest, ASaveThatDoesNotHappenStopsNewAndOpen) {
    // Prepares other.zvw with a single cube. It is the file the Open cases choose, and its one
    // object tells it apart from the scenes of two or three built below.
    InsertCube();
    m_files.Answer("other.zvw");
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileSave));
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileNew));
    struct Case {
        const char* name;
        int command;
        bool titled;  // else the save asks for a name, which is cancelled
    };
    const Case cases[] = {
        {"New, name cancelled", cmd::kFileNew, false},
        {"Open, name cancelled", cmd::kFileOpen, false},
        {"New, write failing", cmd::kFileNew, true},
        {"Open, write failing", cmd::kFileOpen, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before leaves the scene modified; clearing the flag lets this New empty it
        // without a question that would use up an answer.
        m_view->State().m_bModified = 0;
        ASSERT_TRUE(m_view->OnCommand(cmd::kFileNew));
        InsertCube();
        InsertCube();
        // A titled case is saved with two cubes and then gets a third, so it has a name and an
        // unsaved change. An untitled one just keeps its two unsaved cubes.
        if (c.titled) {
            m_files.Answer("mine.zvw");
            ASSERT_TRUE(m_view->OnCommand(cmd::kFileSave));
            InsertCube();
        }
        ASSERT_EQ(m_view->State().m_bModified, 1);
        // Taken just before the command, to be compared once the save has failed: three objects in
        // the titled cases, two in the others.
        const int objects = m_view->ObjectCount();
        const std::string name = m_view->m_strFileName;
        // Open shows its own file dialog before the save question, so its answer has to be
        // scripted ahead of the cancelled name dialog.
        if (c.command == cmd::kFileOpen) m_files.Answer("other.zvw");
        if (!c.titled) m_files.Cancel();
        m_boxes.Answer(IDYES);
        {
            // The optional lets the same block run with or without the limit, and lifts it at the
            // closing brace before the next case saves its scene.
            std::optional<test::FileSizeLimit> full;
            if (c.titled) full.emplace(16);  // the disk is full
            ASSERT_TRUE(m_view->OnCommand(c.command));
        }
        // A failing write adds its error as the last box. A cancelled name dialog adds none, so
        // there the question itself is the last.
        EXPECT_EQ(m_boxes.Texts().back().rfind(c.titled ? "Unable to save file" : "Save changes?", 0), 0u);
        EXPECT_EQ(m_view->ObjectCount(), objects);
        EXPECT_EQ(m_view->m_strFileName, name);
        EXPECT_EQ(m_view->State().m_bModified, 1);
    }
    // A save that works lets Open go on.
    m_files.Answer("other.zvw");
    // The last case left a modified scene already named mine.zvw, so Yes saves it without a name
    // dialog and the one scripted file name goes to Open.
    m_boxes.Answer(IDYES);
    ASSERT_TRUE(m_view->OnCommand(cmd::kFileOpen));
    EXPECT_EQ(m_view->m_strFileName, "other.zvw");
    EXPECT_EQ(m_view->ObjectCount(), 1);
    EXPECT_EQ(m_view->State().m_bModified, 0);
}

TEST_F(ViewTest, InsertObjectPlacesTheMeshAtTheOriginWithTheBuiltInTexture) {
    // On black, any light in the middle of the picture has to come from the cube.
    m_view->Context().m_pScene->SetSceneBackgroundRGB(0.0f, 0.0f, 0.0f);
    CVisualObject* cube = InsertCube();
    ASSERT_NE(cube, nullptr);
    const FileDialogRequest& request = m_files.Requests().back();
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.defaultExt, "*.x");
    EXPECT_EQ(request.filter, "Mesh Files (*.x)|*.x||");
    EXPECT_EQ(request.initialDir, "/opt/zenvu/");

    ASSERT_EQ(m_view->Document().m_objects.size(), 1u);
    // The document owns the object; the pointer InsertCube returned only refers to it and must not
    // be used once the object is deleted or the scene cleared.
    EXPECT_EQ(m_view->Document().m_objects[0].get(), cube);
    EXPECT_EQ(cube->m_szMeshFile, "cube.x");
    EXPECT_TRUE(cube->m_pTexture);
    // The built-in texture is attached without a file name.
    EXPECT_TRUE(cube->m_szTextureFile.empty());
    const rm::Vector3 p = cube->m_pFrame->GetPosition(m_view->Context().m_pScene.get());
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(m_view->State().m_bModified, 1);
    EXPECT_EQ(m_host.m_panes[1], "1 Visual Objects");

    // The grey texture shows in the middle of the picture.
    ASSERT_TRUE(m_view->RenderPass());
    const QImage shot = m_view->grab().toImage();
    const QColor middle = shot.pixelColor(200, 150);
    EXPECT_GT(middle.red(), 40);
    // Equal red, green and blue mean grey, and the bound of 40 above rules out the black
    // background.
    EXPECT_EQ(middle.red(), middle.green());
    EXPECT_EQ(middle.green(), middle.blue());
}

TEST_F(ViewTest, InsertObjectOfABadFileChangesNothing) {
    WriteFile("bad.x", "not a mesh");
    // One file exists but is not a mesh, the other does not exist; both must fail without adding
    // an object or setting the flag.
    for (const char* name : {"bad.x", "missing.x"}) {
        m_files.Answer(name);
        m_view->OnCommand(cmd::kInsertObject);
    }
    // The command's own text, then the name and the loader's reason.
    EXPECT_EQ(m_boxes.Texts(), (Log{"Unable to load file\nbad.x: not a DirectX file (no \"xof\" header)",
                                    "Unable to load file\nmissing.x: file not found"}));
    EXPECT_TRUE(m_view->Document().m_objects.empty());
    EXPECT_EQ(m_view->State().m_bModified, 0);
    m_files.Cancel();
    m_view->OnCommand(cmd::kInsertObject);
    // Still the two earlier messages: cancelling the chooser is not reported as an error.
    EXPECT_EQ(m_boxes.Texts().size(), 2u);
}

TEST_F(ViewTest, LoadMeshPlacesTheObjectButLeavesTheSceneClean) {
    EXPECT_EQ(m_view->LoadMesh("cube.x"), 1);
    ASSERT_NE(m_view->State().m_pSelected, nullptr);
    EXPECT_TRUE(m_view->State().m_pSelected->m_pTexture);
    // Loading by name leaves the flag alone, whereas the Insert Object command sets it.
    EXPECT_EQ(m_view->State().m_bModified, 0);
    EXPECT_EQ(m_host.m_panes[1], "1 Visual Objects");
    EXPECT_EQ(m_view->LoadMesh("missing.x"), 0);
    EXPECT_EQ(m_view->ObjectCount(), 1);
    // A failed LoadMesh reports only through its result of 0; it puts up no box of its own.
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(ViewTest, DeleteAsksOnlyForASelectedObjectOfTheList) {
    // Empty list, then a selection that is not in the list: nothing is asked.
    m_view->OnCommand(cmd::kDeleteObject);
    CVisualObject* first = InsertCube();
    CVisualObject* second = InsertCube();
    // A valid object that was never added to the document, so a check for a null selection alone
    // would not be enough to hold the question back.
    CVisualObject stranger(m_view->Context());
    m_view->State().m_pSelected = &stranger;
    m_view->OnCommand(cmd::kDeleteObject);
    // Covers the case of no selection, and also drops the pointer to the local object, which must
    // not stay selected after this test ends.
    m_view->State().m_pSelected = nullptr;
    m_view->OnCommand(cmd::kDeleteObject);
    EXPECT_TRUE(m_boxes.Texts().empty());

    // No keeps it.
    m_view->State().m_pSelected = second;
    // The inserts set the flag; cleared here, it can show that the answer No changes nothing.
    m_view->State().m_bModified = 0;
    m_boxes.Answer(IDNO);
    m_view->OnCommand(cmd::kDeleteObject);
    EXPECT_EQ(m_boxes.Texts(), Log{"Delete visual?"});
    // MB_DEFBUTTON2 makes No the default button, so pressing Enter by habit does not delete.
    EXPECT_EQ(m_boxes.Shown().back().flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(m_view->ObjectCount(), 2);
    EXPECT_EQ(m_view->State().m_bModified, 0);

    // Yes removes it and selects the first object left.
    const auto visuals = second->m_pFrame->GetVisuals().size();
    // Without visuals beforehand, finding the frame empty after the delete would prove nothing.
    ASSERT_GT(visuals, 0u);
    // Shares ownership of the frame so that it outlives the deletion and can be examined without
    // touching second.
    std::shared_ptr<rm::Frame> secondFrame = second->m_pFrame;
    m_boxes.Answer(IDYES);
    m_view->OnCommand(cmd::kDeleteObject);
    EXPECT_EQ(m_view->ObjectCount(), 1);
    ASSERT_EQ(m_view->Document().m_objects.size(), 1u);
    EXPECT_EQ(m_view->Document().m_objects[0].get(), first);
    // The selection moves on to an object that still exists and does not keep pointing at the
    // deleted one.
    EXPECT_EQ(m_view->State().m_pSelected, first);
    EXPECT_EQ(m_view->State().m_bModified, 1);
    EXPECT_EQ(m_host.m_panes[1], "1 Visual Objects");
    EXPECT_TRUE(secondFrame->GetVisuals().empty());  // unloaded from the scene

    // Deleting the only object leaves no selection.
    m_boxes.Answer(IDYES);
    m_view->OnCommand(cmd::kDeleteObject);
    EXPECT_TRUE(m_view->Document().m_objects.empty());
    EXPECT_EQ(m_view->State().m_pSelected, nullptr);
    EXPECT_EQ(m_host.m_panes[1], "0 Visual Objects");
}

TEST_F(ViewTest, BackgroundColourComesFromTheDialogStartingOnBlack) {
    const rm::Frame& scene = *m_view->Context().m_pScene;
    m_colors.Cancel();
    m_view->OnCommand(cmd::kBackgroundColor);
    // The dialog starts on black even though the scene's background is white at this point.
    EXPECT_EQ(m_colors.Initials().back(), 0u);
    EXPECT_EQ(scene.GetSceneBackground(), 0xFFFFFFFFu);
    EXPECT_EQ(m_view->State().m_bModified, 0);

    // The dialog's colour has red in its lowest byte, where the scene's colour has blue. Copied
    // across unchanged, this value would come out blue, so the checks on each channel prove that
    // the bytes are swapped.
    m_colors.Answer(0x000000FFu);  // pure red as the dialog gives it
    m_view->OnCommand(cmd::kBackgroundColor);
    EXPECT_EQ(rm::ColorGetRed(scene.GetSceneBackground()), 1.0f);
    EXPECT_EQ(rm::ColorGetGreen(scene.GetSceneBackground()), 0.0f);
    EXPECT_EQ(rm::ColorGetBlue(scene.GetSceneBackground()), 0.0f);
    EXPECT_EQ(m_view->State().m_bModified, 1);
    EXPECT_EQ(m_view->BackgroundColor(), QColor(255, 0, 0));
}

TEST_F(ViewTest, BackgroundImageLoadsShowsAndIsRemoved) {
    // The built-in texture's bytes double as a valid bitmap file, so the test needs no image of
    // its own.
    const std::vector<std::uint8_t> bmp = BuiltinTextureBmp();
    WriteFile("sky.bmp", std::string(bmp.begin(), bmp.end()));
    // Just the two signature letters of a bitmap, with no header behind them, so loading has to
    // fail.
    WriteFile("broken.bmp", "BM");
    const rm::Frame& scene = *m_view->Context().m_pScene;

    // The bad file goes first, while no image is set, so the checks below can see that a failure
    // attaches nothing and leaves the flag at 0.
    m_files.Answer("broken.bmp");
    m_view->OnCommand(cmd::kBackgroundImage);
    EXPECT_EQ(m_boxes.Texts(), Log{"Unable to load background image"});
    EXPECT_FALSE(scene.GetSceneBackgroundImage());
    EXPECT_EQ(m_view->State().m_bModified, 0);
    EXPECT_EQ(m_files.Requests().back().filter, "Background Files (*.bmp)|*.bmp||");
    EXPECT_EQ(m_files.Requests().back().defaultExt, "*.bmp");

    m_files.Answer("sky.bmp");
    m_view->OnCommand(cmd::kBackgroundImage);
    EXPECT_TRUE(scene.GetSceneBackgroundImage());
    EXPECT_EQ(m_view->Document().m_strBackgroundImage, "sky.bmp");
    EXPECT_EQ(m_view->State().m_bModified, 1);

    // Loading the image set the flag; clearing it shows that the removal sets it by itself.
    m_view->State().m_bModified = 0;
    m_view->OnCommand(cmd::kRemoveBackgroundImage);
    EXPECT_FALSE(scene.GetSceneBackgroundImage());
    EXPECT_TRUE(m_view->Document().m_strBackgroundImage.empty());
    EXPECT_EQ(m_view->State().m_bModified, 1);

    // Removing when there is no image still marks the scene modified.
    m_view->State().m_bModified = 0;
    m_view->OnCommand(cmd::kRemoveBackgroundImage);
    EXPECT_EQ(m_view->State().m_bModified, 1);
}

TEST_F(ViewTest, ExitClosesTheMainWindow) {
    ASSERT_TRUE(m_view->OnCommand(cmd::kAppExit));
    // The view asks its host to close exactly once and puts up no prompt itself.
    EXPECT_EQ(m_host.m_closes, 1);
    EXPECT_TRUE(m_log.empty());  // the frame asks the save question
}

}  // namespace
}  // namespace zv
