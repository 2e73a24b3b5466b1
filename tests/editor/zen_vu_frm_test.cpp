#include "editor/app/zen_vu_frm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <QWindow>

#include "editor/app/gif_bar.h"
#include "editor/commands/command_ids.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/system_metrics.h"
#include "tests/editor/stand_in_view.h"

namespace zv {
namespace {

// One line per menu entry: "text id", "-" for a separator, "> text" opening a popup and "<" closing it.
std::vector<std::string> DescribeMenu(const QMenu* menu) {
    std::vector<std::string> lines;
    for (QAction* action : menu->actions()) {
        // The order of these cases decides the output. A hidden command adds no line at all, while
        // separators and popups are listed without asking whether they are visible, so positions
        // in the result can differ from positions in the menu.
        if (action->isSeparator()) {
            lines.push_back("-");
        } else if (action->menu()) {
            lines.push_back("> " + action->text().toStdString());
            // The popup's lines are flattened into the same list, between its "> " line and "<".
            // The Render popup in the View menu therefore adds six lines: the opening, four items
            // and the closing.
            for (const std::string& line : DescribeMenu(action->menu())) lines.push_back(line);
            lines.push_back("<");
        } else if (action->isVisible()) {
            lines.push_back(action->text().toStdString() + " " + std::to_string(action->data().toInt()));
        }
    }
    return lines;
}

// The window's position (its outer corner) and its own size, as the profile keeps them.
QRect Placement(const CZenVuFrm& frame) {
    // pos() and not geometry(): on a decorated window geometry() starts at the client area's
    // corner, which would shift the result by the thickness of the title bar and border.
    return QRect(frame.pos(), frame.size());
}

// A value missing from the profile comes back as -1. A width or height of -1 can't equal that of a
// shown window, so a placement that was never stored fails the comparison instead of matching by
// chance.
QRect ReadStoredPlacement() {
    return QRect(GetProfileInt("Postiton\\", "Left", -1), GetProfileInt("Postiton\\", "Top", -1),
                 GetProfileInt("Postiton\\", "Width", -1), GetProfileInt("Postiton\\", "Height", -1));
}

// The index counts from zero in menu bar order: 0 File, 1 Edit, 2 View, 3 Help. It must lie within
// that range, since at() doesn't tolerate a position past the end.
QMenu* TopMenu(CZenVuFrm& frame, int index) {
    return frame.menuBar()->actions().at(index)->menu();
}

class FrameTest : public testing::Test {
  protected:
    // Cleared before the test as well as after it, because a run that was aborted never reached
    // TearDown and would leave its placement behind for tests that expect a first start.
    void SetUp() override { QSettings("NQD", "ZenVu").clear(); }
    void TearDown() override { QSettings("NQD", "ZenVu").clear(); }

    std::unique_ptr<CZenVuFrm> MakeFrame() {
        auto frame = std::make_unique<CZenVuFrm>(StandInFactory(&m_view));
        return frame;
    }

    // Set anew by each MakeFrame, so in a test with two frames it refers to the view of the newer
    // one. The fixture never deletes it.
    StandInView* m_view = nullptr;
    // Gathers the texts of message boxes raised during the test, so a test can compare them
    // afterwards.
    ScriptedMessageBoxes m_boxes;
};

// The label of a command with a standard key: the desktop's first key for it.
std::string KeyLabel(int id) {
    // NativeText because the menu labels use the desktop's own notation for keys. first() needs a
    // non-empty list, so StandardKeysOf must give at least one key for each id passed here.
    return StandardKeysOf(id).first().toString(QKeySequence::NativeText).toStdString();
}

TEST_F(FrameTest, MenuBarFollowsTheMenuTable) {
    auto frame = MakeFrame();
    std::vector<std::string> titles;
    for (QAction* action : frame->menuBar()->actions()) titles.push_back(action->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&View", "&Help"}));

    // Labels of commands with standard keys are computed, since those keys differ between
    // desktops. Ctrl+B is written out because it is the same everywhere. The tab separates an
    // item's name from its key, and the trailing number is the command id kept in the action's
    // data.
    EXPECT_EQ(DescribeMenu(TopMenu(*frame, 0)),
              (std::vector<std::string>{
                  "&New\t" + KeyLabel(57600) + " 57600", "&Open...\t" + KeyLabel(57601) + " 57601",
                  "&Save\t" + KeyLabel(57603) + " 57603", "Save As...\t" + KeyLabel(32806) + " 32806", "-",
                  "Save &Bitmap...\tCtrl+B 32780", "Dependencies... 32854", "-", "&Pack 32860",
                  "&UnPack 32861", "-", "Recent File 57616", "-", "E&xit 57665"}));
    // Save As shows its own key, not Save's.
    EXPECT_NE(KeyLabel(32806), KeyLabel(57603));
    EXPECT_EQ(DescribeMenu(TopMenu(*frame, 1)),
              (std::vector<std::string>{
                  "&Undo\t" + KeyLabel(57643) + " 57643", "&Redo\t" + KeyLabel(57644) + " 57644", "-",
                  "&Copy Area 57634", "Scene Rotation... 32823", "Create Gif... 32831", "Reset Zoom 32864"}));
    EXPECT_EQ(DescribeMenu(TopMenu(*frame, 2)),
              (std::vector<std::string>{"&Toolbar 59392", "&Status Bar 59393", "> &Render", "&Flat 32856",
                                        "Flat &Unlit 32857", "&Gouraud 32859", "&Wireframe 32858", "<", "-",
                                        "Fit &All\tF 32865"}));
    EXPECT_EQ(DescribeMenu(TopMenu(*frame, 3)),
              (std::vector<std::string>{"&Quick Help 32853", "&About ZenVu... 57664"}));

    // The keys of the labels belong to window-wide actions (they work without
    // the menu bar too): no menu item has a key of its own.
    for (QAction* top : frame->menuBar()->actions()) {
        for (QAction* action : top->menu()->actions()) EXPECT_TRUE(action->shortcuts().isEmpty());
    }
}

TEST_F(FrameTest, ItemsWithoutAHandlerAreDisabledAndUpdateHandlersSetChecks) {
    auto frame = MakeFrame();
    // Commands in this set count as handled by the view. Those left out, such as Open and Rotate,
    // must come out disabled unless the frame handles them itself.
    m_view->handled = {cmd::kFileNew, cmd::kRenderFlat, cmd::kRenderGouraud, cmd::kModeMove};
    m_view->checkedId = cmd::kRenderGouraud;
    for (int i = 0; i < 4; ++i) emit TopMenu(*frame, i)->aboutToShow();
    // Position 2 is the third entry of the View menu, after Toolbar and Status Bar. The popup is a
    // menu with its own aboutToShow, and emitting the signal by hand on the View menu doesn't emit
    // it here, so it gets its own emit.
    QMenu* render = TopMenu(*frame, 2)->actions().at(2)->menu();
    emit render->aboutToShow();
    // Toolbar buttons and the buttons on the GIF bar have no menu that opens before they are used,
    // so their states are refreshed by this call instead.
    frame->UpdateToolbarState();

    EXPECT_TRUE(frame->Action(cmd::kFileNew)->isEnabled());
    EXPECT_FALSE(frame->Action(cmd::kFileOpen)->isEnabled());
    EXPECT_FALSE(frame->Action(cmd::kRecentFile)->isEnabled());      // the greyed "Recent File"
    EXPECT_FALSE(frame->Action(cmd::kAppAbout)->isEnabled());        // no application in this test
    EXPECT_TRUE(frame->Action(cmd::kCreateGifLayout)->isEnabled());  // the frame's own
    EXPECT_TRUE(frame->Action(cmd::kViewToolbar)->isChecked());
    EXPECT_TRUE(frame->Action(cmd::kViewStatusBar)->isChecked());
    EXPECT_TRUE(frame->Action(cmd::kRenderGouraud)->isChecked());
    EXPECT_FALSE(frame->Action(cmd::kRenderFlat)->isChecked());
    EXPECT_TRUE(frame->Action(cmd::kModeMove)->isEnabled());
    EXPECT_FALSE(frame->Action(cmd::kModeRotate)->isEnabled());
    EXPECT_FALSE(frame->GifBar()->Button(cmd::kGifPreview)->isEnabled());

    // Triggering goes to the view; the frame's View commands toggle the bars.
    frame->Action(cmd::kFileNew)->trigger();
    frame->Action(cmd::kViewToolbar)->trigger();
    EXPECT_EQ(m_view->commands, std::vector<int>{cmd::kFileNew});
    EXPECT_TRUE(frame->ToolBar()->isHidden());
    // The check mark is read after the menu has been announced again, because that is the moment
    // its update handlers run.
    emit TopMenu(*frame, 2)->aboutToShow();
    EXPECT_FALSE(frame->Action(cmd::kViewToolbar)->isChecked());
}

TEST_F(FrameTest, ToolbarFollowsTheButtonTable) {
    auto frame = MakeFrame();
    const std::vector<std::pair<int, const char*>> expected = {{57600, "New"},
                                                               {57601, "Open"},
                                                               {57603, "Save"},
                                                               {0, nullptr},
                                                               {32796, "Insert Object"},
                                                               {32789, "Move"},
                                                               {32790, "Rotate"},
                                                               {32791, "Scale"},
                                                               {32792, "Z Position"},
                                                               {32807, "Shadow"},
                                                               {0, nullptr},
                                                               {32771, "Pan"},
                                                               {32781, "Restore Front View"},
                                                               {32818, "Animate"},
                                                               {32819, "Stop"},
                                                               {32863, "Zoom"}};
    const QList<QAction*> actions = frame->ToolBar()->actions();
    // An assertion that stops the test, because the loop below uses the expected list's size to
    // index the actions.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        QAction* action = actions[static_cast<qsizetype>(i)];
        // An id of 0 marks a separator in the expected list. It has no id, tip or icon to compare,
        // so the rest of the checks are skipped.
        if (expected[i].first == 0) {
            EXPECT_TRUE(action->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(action->data().toInt(), expected[i].first);
        EXPECT_EQ(action->toolTip().toStdString(), expected[i].second);
        EXPECT_FALSE(action->icon().isNull()) << expected[i].first;
    }
    EXPECT_EQ(frame->ToolBar()->windowTitle(), "Zenvu");
    EXPECT_EQ(frame->ToolBar()->iconSize(), QSize(16, 15));
    // The tool tip is the short name and the status tip the longer prompt: the same Move button
    // has "Move" for one and "Move Object" for the other.
    EXPECT_EQ(frame->Action(cmd::kModeMove)->statusTip(), "Move Object");
    EXPECT_EQ(frame->Action(cmd::kPack)->statusTip(), "Create a Scene Package");
}

TEST_F(FrameTest, AcceleratorsAndMenuLabelsAreRealKeysOfWindowActions) {
    auto frame = MakeFrame();
    std::map<std::string, int> keys;
    // The map alone would hide a key bound twice, because the second assignment overwrites the
    // first. Counting bindings separately exposes it: one key on two actions makes this count one
    // higher than the number of map entries.
    int bound = 0;
    for (QAction* action : frame->actions()) {
        for (const QKeySequence& key : action->shortcuts()) {
            keys[key.toString().toStdString()] = action->data().toInt();
            ++bound;
        }
    }
    // Keys are compared in Qt's portable notation, so the fixed part of the table reads the same
    // on different desktops. Escape has the value 0 because its action carries no command id, and
    // toInt() of empty data gives 0.
    std::map<std::string, int> expected = {{"Ctrl+C", 57634},
                                           {"Ctrl+Ins", 57634},
                                           {"Ctrl+Alt+G", 32821},
                                           {"Ctrl+V", 57637},
                                           {"Shift+Ins", 57637},
                                           {"Ctrl+X", 57635},
                                           {"Shift+Del", 57635},
                                           {"Ctrl+Z", 57643},
                                           {"Alt+Backspace", 57643},
                                           {"F6", 57680},
                                           {"Shift+F6", 57681},
                                           {"Ctrl+B", 32780},
                                           {"F", 32865},
                                           {"Esc", 0}};
    // Every key of the commands with standard keys, the first of which their labels show.
    for (int id : {57600, 57601, 57603, 32806, 57643, 57644})
        for (const QKeySequence& key : StandardKeysOf(id)) expected.emplace(key.toString().toStdString(), id);
    // The standard keys were added with emplace, which leaves an existing entry alone. If the
    // desktop also lists Ctrl+Z for 57643, the entry from the table stays and the size still
    // counts distinct keys.
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(bound, static_cast<int>(expected.size()));  // no key twice: Qt would run neither
    EXPECT_EQ(keys.at(StandardKeysOf(32806).first().toString().toStdString()), 32806);

    // A key reaches the view when it handles the command, and does nothing otherwise.
    m_view->handled = {cmd::kCopyArea, cmd::kFileSaveAs};
    for (QAction* action : frame->actions()) action->trigger();
    // Each key has an action of its own, so triggering the window's actions one after another runs
    // a command once per key. Copy Area has Ctrl+C and Ctrl+Ins and is expected twice; Save As is
    // expected as often as it has standard keys.
    std::vector<int> saveAs(StandardKeysOf(32806).size(), cmd::kFileSaveAs);
    std::vector<int> expectedCommands = {cmd::kCopyArea, cmd::kCopyArea};
    std::vector<int> commands = m_view->commands;
    // Both lists are sorted because the order in which the window holds its actions is not part of
    // what is checked here.
    std::sort(commands.begin(), commands.end());
    expectedCommands.insert(expectedCommands.end(), saveAs.begin(), saveAs.end());
    std::sort(expectedCommands.begin(), expectedCommands.end());
    EXPECT_EQ(commands, expectedCommands);
}

// Every menu item's label, pressed as keys on the window, runs the item's command.
TEST_F(FrameTest, EveryShortcutPrintedInTheMenusRunsItsCommand) {
    auto frame = MakeFrame();
    // Qt matches a window's shortcuts only while that window is active, so the frame is shown,
    // made active and given its pending events before a key is sent.
    frame->show();
    frame->activateWindow();
    QApplication::setActiveWindow(frame.get());
    QCoreApplication::processEvents();
    std::vector<std::pair<QKeySequence, int>> labelled;
    // Held in a std::function so that the lambda can call itself for popups. A popup's own text is
    // looked at too, but without a tab in it nothing is recorded.
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu()) collect(action->menu());
            const QString text = action->text();
            // What follows the tab is read back as a key in the same native notation the label was
            // written in. For "Save &Bitmap...\tCtrl+B" that leaves "Ctrl+B", paired with 32780.
            const qsizetype tab = text.indexOf(QLatin1Char('\t'));
            if (tab >= 0)
                labelled.emplace_back(QKeySequence::fromString(text.mid(tab + 1), QKeySequence::NativeText),
                                      action->data().toInt());
        }
    };
    for (QAction* top : frame->menuBar()->actions()) collect(top->menu());
    // Guards the loops below, which would pass without checking anything if no label had been
    // collected.
    ASSERT_EQ(labelled.size(), 8u);  // New, Open, Save, Save As, Save Bitmap, Undo, Redo, Fit All
    for (const auto& [key, id] : labelled) m_view->handled.insert(id);

    // The same keys without the menu bar, in full screen.
    for (bool fullScreen : {false, true}) {
        if (fullScreen) frame->EnterFullScreen();
        m_view->commands.clear();
        std::vector<int> expected;
        for (const auto& [key, id] : labelled) {
            SCOPED_TRACE(key.toString().toStdString());
            QTest::keySequence(frame.get(), key);
            expected.push_back(id);
        }
        // The whole list is compared in the order the keys were sent, so a key that ran nothing,
        // ran twice or ran another item's command shows up here.
        EXPECT_EQ(m_view->commands, expected);
    }
    frame->LeaveSpecialLayout();

    // A command that is disabled ignores its key.
    m_view->handled.erase(cmd::kFileNew);
    m_view->commands.clear();
    QTest::keySequence(frame.get(), StandardKeysOf(cmd::kFileNew).first());
    EXPECT_TRUE(m_view->commands.empty());
}

TEST_F(FrameTest, EscapeLeavesFullScreenOnly) {
    auto frame = MakeFrame();
    frame->show();
    QAction* escape = nullptr;
    // The Escape action has no command id to look it up by, so it is found by its key.
    for (QAction* action : frame->actions())
        if (action->shortcut() == QKeySequence(Qt::Key_Escape)) escape = action;
    ASSERT_NE(escape, nullptr);
    EXPECT_FALSE(escape->isEnabled());  // Escape goes elsewhere in the normal layout
    frame->EnterFullScreen();
    ASSERT_TRUE(frame->IsFullScreen());
    ASSERT_TRUE(escape->isEnabled());
    escape->trigger();
    EXPECT_FALSE(frame->IsFullScreen());
    EXPECT_FALSE(frame->menuBar()->isHidden());
    EXPECT_FALSE(escape->isEnabled());
}

TEST_F(FrameTest, TheTitleMarksUnsavedChanges) {
    auto frame = MakeFrame();
    frame->show();
    // The native window behind windowHandle() exists only once the frame has been shown; before
    // that the pointer is null.
    QCoreApplication::processEvents();
    frame->SetTitle("ZenVu - scene.zvw");
    frame->UpdateToolbarState();
    // The native window's title is checked because Qt has resolved the "[*]" placeholder there.
    // windowTitle() would still return the raw text with the placeholder in it.
    EXPECT_EQ(frame->windowHandle()->title(), "ZenVu - scene.zvw");
    m_view->modified = true;
    // The frame learns of the view's modified flag during this refresh, so changing the flag alone
    // isn't expected to alter the title.
    frame->UpdateToolbarState();
    EXPECT_TRUE(frame->isWindowModified());
    EXPECT_EQ(frame->windowHandle()->title(), "ZenVu - scene.zvw*");
    m_view->modified = false;
    frame->UpdateToolbarState();
    EXPECT_EQ(frame->windowHandle()->title(), "ZenVu - scene.zvw");
}

TEST_F(FrameTest, DroppedFilesGoToTheViewInOrder) {
    auto frame = MakeFrame();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a.x"), QUrl::fromLocalFile("/tmp/b.zvw"),
                  QUrl(QStringLiteral("https://example.org/c.x"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.get(), &drop);
    // The frame hands the files over from the event loop, so the drop event returns before the
    // view begins loading. Running the pending events below is what delivers them.
    EXPECT_TRUE(m_view->dropped.empty());  // after the drop has finished
    QCoreApplication::processEvents();
    // Local files arrive as plain paths, while an address that isn't a local file keeps its full
    // form. The order is that of the dragged list.
    EXPECT_EQ(m_view->dropped,
              (std::vector<std::string>{"/tmp/a.x", "/tmp/b.zvw", "https://example.org/c.x"}));
}

TEST_F(FrameTest, StatusPanesShowPromptsWhileHovering) {
    auto frame = MakeFrame();
    EXPECT_EQ(frame->GetStatusText(0), "Right click for menu");
    EXPECT_EQ(frame->GetStatusText(1), "XXX Visual Objects");
    EXPECT_EQ(frame->GetStatusText(2), "Operation Mode");
    EXPECT_GE(frame->StatusPane(0)->minimumWidth(), 150);
    // Widths are whole pixels, so being greater than the text's width minus one means being at
    // least as wide as the text: for a text 120 wide, 120 passes and 119 fails.
    EXPECT_GT(frame->StatusPane(1)->minimumWidth(),
              frame->StatusPane(1)->fontMetrics().horizontalAdvance("XXX Visual Objects") - 1);

    // Sends the frame the same status tip event that hovering over the button would, without
    // moving a pointer.
    frame->Action(cmd::kModeRotate)->showStatusText(frame.get());
    EXPECT_EQ(frame->GetStatusText(0), "Rotate Object");
    // An empty tip is how Qt reports that the pointer has left an item, and the frame answers it
    // by bringing back the idle prompt.
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(frame.get(), &leave);
    EXPECT_EQ(frame->GetStatusText(0), "Right click for menu");

    frame->SetStatusText(1, "3 Visual Objects");
    frame->SetStatusText(2, "Pan");
    frame->SetTitle("ZenVu - room.zvw");
    EXPECT_EQ(frame->GetStatusText(1), "3 Visual Objects");
    EXPECT_EQ(frame->GetStatusText(2), "Pan");
    EXPECT_EQ(frame->windowTitle(), "ZenVu - room.zvw[*]");  // "[*]": where the unsaved mark goes
}

TEST_F(FrameTest, APromptLeftBehindByACommandGivesWayToTheIdlePrompt) {
    auto frame = MakeFrame();
    m_view->handled = {cmd::kFileNew};
    // Needed before the trigger below: New becomes enabled only once the frame has seen that the
    // view handles it, and a disabled action ignores trigger().
    frame->UpdateToolbarState();
    // Pressed from the toolbar, New asks its question in a box: the pointer
    // leaves the button without the button hearing of it.
    frame->Action(cmd::kFileNew)->showStatusText(frame.get());
    ASSERT_EQ(frame->GetStatusText(0), "Create a new scene");
    frame->Action(cmd::kFileNew)->trigger();
    EXPECT_EQ(frame->GetStatusText(0), "Right click for menu");

    // A read-out the view put there stays.
    m_view->onCommand = [&](int) { frame->SetStatusText(0, "Zoom = -49\n"); };
    // The view writes its read-out while the command is running, so it is already in the pane when
    // the frame clears up afterwards. The frame may replace the command's own prompt but must
    // leave this text alone.
    frame->Action(cmd::kFileNew)->trigger();
    EXPECT_EQ(frame->GetStatusText(0), "Zoom = -49\n");
}

TEST_F(FrameTest, AZoomReadOutWithItsLineBreakKeepsTheStatusBarOneLineHigh) {
    auto frame = MakeFrame();
    frame->resize(400, 350);
    frame->show();
    QCoreApplication::processEvents();
    // Measured before the text is set. A status bar that grew to two lines would take its extra
    // height from the view, so an unchanged view height shows that the bar stayed as it was.
    const int viewHeight = frame->View()->Widget()->height();
    frame->SetStatusText(0, "Zoom = -49\n");
    QCoreApplication::processEvents();
    // The label shows the text without its line break, while GetStatusText returns it exactly as
    // it was set.
    EXPECT_EQ(frame->StatusPane(0)->text(), "Zoom = -49");
    EXPECT_EQ(frame->GetStatusText(0), "Zoom = -49\n");
    EXPECT_EQ(frame->View()->Widget()->height(), viewHeight);
}

TEST_F(FrameTest, FirstStartIsCentredAndCloseStoresThePlacement) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(width, 0);
    {
        // The inner scope destroys this frame before the next one is built, so the placement can
        // reach the second frame only through the profile.
        auto frame = MakeFrame();
        frame->show();
        // Half the default size of 400 x 350 is taken off the screen's centre. On an 800 x 600
        // screen the corner would be 400 - 200 = 200 across and 300 - 175 = 125 down.
        EXPECT_EQ(Placement(*frame), QRect(width / 2 - 200, height / 2 - 175, 400, 350));
        frame->move(30, 40);
        frame->resize(500, 420);
        frame->close();
        EXPECT_EQ(m_view->calls, std::vector<std::string>{"SaveChangesPrompt"});
        EXPECT_EQ(GetProfileInt("Postiton\\", "Left", 0), 30);
        EXPECT_EQ(GetProfileInt("Postiton\\", "Top", 0), 40);
        EXPECT_EQ(GetProfileInt("Postiton\\", "Width", 0), 500);
        EXPECT_EQ(GetProfileInt("Postiton\\", "Height", 0), 420);
        EXPECT_FALSE(GetProfileBinary("Postiton\\Toolbar", "State").isEmpty());
        // Hidden ahead of the later closes, so that the toolbar is out of sight when its state is
        // stored. The next start must show it all the same.
        frame->ToolBar()->hide();
        frame->close();
        // A save the user asked for that did not happen keeps the window open.
        frame->show();
        // Makes the view answer that closing may not go on. The frame then refuses the close
        // event, which is why close() returns false.
        m_view->saveGoesOn = false;
        EXPECT_FALSE(frame->close());
        EXPECT_TRUE(frame->isVisible());
        m_view->saveGoesOn = true;
        EXPECT_TRUE(frame->close());
    }
    // The next start opens there, with the toolbar shown whatever was stored.
    auto frame = MakeFrame();
    frame->show();
    EXPECT_EQ(Placement(*frame), QRect(30, 40, 500, 420));
    EXPECT_FALSE(frame->ToolBar()->isHidden());
    EXPECT_FALSE(frame->statusBar()->isHidden());
    EXPECT_TRUE(frame->GifBar()->isHidden());
}

TEST_F(FrameTest, FullScreenTwiceReturnsToThePlacementWithMenuAndBars) {
    auto frame = MakeFrame();
    m_view->handled = {cmd::kToggleFullscreen};
    frame->show();
    frame->move(60, 70);
    frame->resize(450, 380);
    const QRect before = Placement(*frame);

    frame->EnterFullScreen();
    EXPECT_TRUE(frame->IsFullScreen());
    EXPECT_TRUE(frame->menuBar()->isHidden());
    EXPECT_TRUE(frame->ToolBar()->isHidden());
    EXPECT_TRUE(frame->statusBar()->isHidden());
    EXPECT_TRUE(frame->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(Placement(*frame), QRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    frame->EnterFullScreen();  // already on: nothing
    // The normal width is in the profile while full screen is on, and the second call has not
    // replaced it. Had that call been carried out, the screen's rectangle could have taken the
    // place of the one to return to.
    EXPECT_EQ(GetProfileInt("Postiton\\", "Width", 0), 450);

    // The same call leaves either special layout. Coming from full screen it switches GIF mode off
    // but restores no orientations, as none were saved on the way in.
    frame->LeaveSpecialLayout();
    EXPECT_FALSE(frame->IsFullScreen());
    EXPECT_EQ(Placement(*frame), before);
    EXPECT_FALSE(frame->menuBar()->isHidden());
    EXPECT_FALSE(frame->ToolBar()->isHidden());
    EXPECT_FALSE(frame->statusBar()->isHidden());
    EXPECT_FALSE(frame->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Leaving full screen does not touch the orientations.
    EXPECT_EQ(m_view->calls, std::vector<std::string>{"SetGifMode 0"});

    // Closing in full screen goes back to the normal layout first and
    // stores its placement, not the screen's rectangle.
    frame->EnterFullScreen();
    frame->close();
    EXPECT_FALSE(frame->IsFullScreen());
    EXPECT_EQ(GetProfileInt("Postiton\\", "Left", -1), before.left());
    EXPECT_EQ(GetProfileInt("Postiton\\", "Top", -1), before.top());
    EXPECT_EQ(GetProfileInt("Postiton\\", "Width", 0), before.width());
    EXPECT_EQ(GetProfileInt("Postiton\\", "Height", 0), before.height());
}

TEST_F(FrameTest, GifLayoutNeedsObjectsAndClosingTheBarLeavesIt) {
    auto frame = MakeFrame();
    frame->show();
    frame->move(80, 90);
    frame->resize(420, 360);
    const QRect before = Placement(*frame);

    // With no objects in the view the layout is refused: a box tells the user, and the view gets
    // no call. The list of calls compared further down would contain any made here.
    frame->Action(cmd::kCreateGifLayout)->trigger();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"No objects loaded."});
    EXPECT_FALSE(frame->IsGifLayout());
    EXPECT_FALSE(frame->menuBar()->isHidden());

    m_view->objects = 2;
    m_view->gifFrames = 12;
    frame->Action(cmd::kCreateGifLayout)->trigger();
    ASSERT_TRUE(frame->IsGifLayout());
    EXPECT_TRUE(frame->menuBar()->isHidden());
    EXPECT_TRUE(frame->ToolBar()->isHidden());
    EXPECT_TRUE(frame->statusBar()->isHidden());
    EXPECT_TRUE(frame->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(frame->size(), QSize(128, 128));
    // Without decorations the client area starts at the decorated window's corner.
    EXPECT_EQ(frame->geometry().topLeft(), before.topLeft());
    EXPECT_FALSE(frame->GifBar()->isHidden());
    EXPECT_TRUE(frame->GifBar()->isFloating());
    EXPECT_EQ(frame->GifBar()->pos(), QPoint(20, 20));
    EXPECT_EQ(frame->GifBar()->windowTitle(), "Gif Settings");
    // The boxes on the bar are read by control id. 1036 shows the frame count taken from the view,
    // here 12, while 1041 and 1042 show the width and height of the client area.
    EXPECT_EQ(frame->GetGifBarText(1036), "12");
    EXPECT_EQ(frame->GetGifBarText(1041), "128");
    EXPECT_EQ(frame->GetGifBarText(1042), "128");
    // The two snapshots are taken on the way in so that leaving can undo whatever turning the GIF
    // animation does to the objects and the pivot.
    EXPECT_EQ(m_view->calls,
              (std::vector<std::string>{"SetGifMode 1", "SaveAllOrientations", "SavePivotOrientation"}));

    // The bar's buttons go through the routing.
    m_view->handled = {cmd::kGifPreview};
    // Enables the Preview button now that the view handles its command; click() on a disabled
    // button does nothing.
    frame->UpdateToolbarState();
    frame->GifBar()->Button(cmd::kGifPreview)->click();
    EXPECT_EQ(m_view->commands, std::vector<int>{cmd::kGifPreview});

    // Emptied so that the comparison below sees only the calls made on leaving, where both
    // orientations are restored before GIF mode is switched off.
    m_view->calls.clear();
    frame->GifBar()->close();
    EXPECT_FALSE(frame->IsGifLayout());
    EXPECT_EQ(Placement(*frame), before);
    EXPECT_FALSE(frame->menuBar()->isHidden());
    EXPECT_TRUE(frame->GifBar()->isHidden());
    EXPECT_EQ(m_view->calls, (std::vector<std::string>{"RestoreAllOrientations", "RestorePivotOrientation",
                                                       "SetGifMode 0"}));

    // Closing the frame in the layout: back to the snapshot, then the save
    // question once, and the normal placement is what the next start finds.
    frame->Action(cmd::kCreateGifLayout)->trigger();
    ASSERT_TRUE(frame->IsGifLayout());
    m_view->calls.clear();
    frame->close();
    // Runs whatever the close left in the event queue, so that a late second question or restore
    // would appear in the calls compared next.
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->IsGifLayout());
    EXPECT_EQ(m_view->calls, (std::vector<std::string>{"RestoreAllOrientations", "RestorePivotOrientation",
                                                       "SetGifMode 0", "SaveChangesPrompt"}));
    EXPECT_EQ(GetProfileInt("Postiton\\", "Width", 0), before.width());
    EXPECT_EQ(GetProfileInt("Postiton\\", "Height", 0), before.height());
}

TEST_F(FrameTest, ClosingAsksOnceHoweverOftenTheCloseComes) {
    auto frame = MakeFrame();
    frame->show();
    frame->move(80, 90);
    frame->resize(420, 360);
    const QRect before = Placement(*frame);
    m_view->objects = 2;
    frame->Action(cmd::kCreateGifLayout)->trigger();
    ASSERT_TRUE(frame->IsGifLayout());

    // A close asked for again while the question is up, and the GIF bar's window
    // and the frame closed again as the program ends, ask nothing more.
    m_view->calls.clear();
    // Closes the frame again from inside its own save question. The nested close must not ask a
    // second time, and the outer one must still succeed.
    m_view->onPrompt = [&] { frame->close(); };
    EXPECT_TRUE(frame->close());
    m_view->onPrompt = nullptr;
    frame->GifBar()->close();
    frame->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(m_view->calls.begin(), m_view->calls.end(), "SaveChangesPrompt"), 1);
    EXPECT_EQ(std::count(m_view->calls.begin(), m_view->calls.end(), "RestoreAllOrientations"), 1);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(ReadStoredPlacement(), before);
    // Destroyed before the next frame is built, as at the end of a real run.
    frame.reset();

    // The next start opens in the normal placement, not at the GIF size.
    auto next = MakeFrame();
    next->show();
    EXPECT_EQ(Placement(*next), before);
    // Shown again, a frame asks again when closed.
    m_view->calls.clear();
    // Being shown again makes the frame ready to ask again. Two rounds of closing with a show
    // between them give two questions, whereas the repeated closes above gave one.
    next->close();
    next->show();
    next->close();
    EXPECT_EQ(std::count(m_view->calls.begin(), m_view->calls.end(), "SaveChangesPrompt"), 2);
}

TEST_F(FrameTest, GifSizeBoxesFollowResizesEvenWhileTheBarIsHidden) {
    auto frame = MakeFrame();
    frame->show();
    frame->resize(333, 300);
    EXPECT_TRUE(frame->GifBar()->isHidden());
    EXPECT_EQ(frame->GetGifBarText(1041), "333");
    const int height = std::stoi(frame->GetGifBarText(1042));
    EXPECT_GT(height, 200);  // the client area: the window without its menu bar
    EXPECT_LE(height, 300);

    // The size can be set while the bar is hidden and the layout is off. It is kept until
    // EnterGifLayout applies it to the window.
    frame->SetGifSize(100, 60);
    EXPECT_EQ(frame->GifWidth(), 100);
    // The GIF layout needs at least one object in the view.
    m_view->objects = 1;
    frame->EnterGifLayout();
    EXPECT_EQ(frame->size(), QSize(100, 60));
    EXPECT_EQ(frame->GetGifBarText(1041), "100");
    EXPECT_EQ(frame->GetGifBarText(1042), "60");
}

TEST_F(FrameTest, RecentFilesStandInPlaceOfTheItemAndOpenThroughTheView) {
    auto frame = MakeFrame();
    m_view->openResult = 0;  // the file has gone
    frame->AddToRecentFiles("/scenes/a.zvw");
    frame->AddToRecentFiles("/scenes/b&c.zvw");
    // Adding a file that is already listed moves it to the front instead of listing it twice. The
    // list goes from a, to b&c and a, to a and b&c.
    frame->AddToRecentFiles("/scenes/a.zvw");
    QMenu* file = TopMenu(*frame, 0);
    emit file->aboutToShow();
    const std::vector<std::string> lines = DescribeMenu(file);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 11, lines.begin() + 14),
              (std::vector<std::string>{"&1 /scenes/a.zvw 57616", "&2 /scenes/b&&c.zvw 57617", "-"}));

    // Ids count up from kRecentFile, so adding 1 picks the second entry. The view receives the
    // real path with its single ampersand, and the entry stays listed although the open fails.
    frame->Action(cmd::kRecentFile + 1)->trigger();
    EXPECT_EQ(m_view->calls, std::vector<std::string>{"OpenScene /scenes/b&c.zvw"});
    EXPECT_EQ(frame->RecentFiles().Entries().size(), 2u);

    // The list is kept in the profile for the next start.
    auto next = MakeFrame();
    // The first frame is still alive and was never closed, so the list must have been written when
    // the files were added and not at closing.
    EXPECT_EQ(next->RecentFiles().Entries(), (std::vector<std::string>{"/scenes/a.zvw", "/scenes/b&c.zvw"}));

    // An entry in another folder makes that folder current before the scene is
    // read, so that the files it names are found beside it.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString before = QDir::currentPath();
    // Built from the canonical path because the temporary folder may be reached through a symbolic
    // link, which would make equal folders compare as different.
    const std::string far = QDir(elsewhere.path()).canonicalPath().toStdString() + "/far.zvw";
    next->AddToRecentFiles(far);
    next->Action(cmd::kRecentFile)->trigger();
    EXPECT_EQ(m_view->calls, std::vector<std::string>{"OpenScene " + far});  // next's view
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(elsewhere.path()).canonicalPath());
    // The current folder belongs to the whole process. Left as it was, it would point later tests
    // with relative paths at a temporary folder that is removed when this test ends.
    QDir::setCurrent(before);
}

}  // namespace
}  // namespace zv
