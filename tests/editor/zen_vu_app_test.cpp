#include "editor/app/zen_vu_app.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include "editor/commands/command_ids.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "tests/editor/stand_in_view.h"

namespace zv {
namespace {

class AppTest : public testing::Test {
  protected:
    void SetUp() override {
        // Settings outlive the process, so they are cleared before the test as well as after it;
        // entries left by an interrupted run would otherwise show up here.
        QSettings("NQD", "ZenVu").clear();
        m_oldCwd = QDir::currentPath();
        ASSERT_TRUE(m_dir.isValid());
        QDir::setCurrent(m_dir.path());
    }
    void TearDown() override {
        QDir::setCurrent(m_oldCwd);
        QSettings("NQD", "ZenVu").clear();
    }

    // Starts the application with the stand-in view and the given arguments.
    std::unique_ptr<CZenVuApp> Start(const QStringList& arguments, int meshResult = 1,
                                     const std::string& loadError = {}) {
        // The results are captured by value and put on the view before it is handed over, because
        // InitInstance may open the argument at once and needs them by then.
        auto app = std::make_unique<CZenVuApp>(
            [this, meshResult, loadError](ViewHost& host, QWidget* parent) -> std::unique_ptr<SceneViewApi> {
                auto view = std::make_unique<StandInView>(host, parent);
                view->meshResult = meshResult;
                view->loadError = loadError;
                m_view = view.get();
                return view;
            });
        // The first entry takes the place of the program's name, as in argv, so the real arguments
        // start at index 1.
        app->InitInstance(QStringList{"zenvu"} + arguments);
        return app;
    }

    QTemporaryDir m_dir;
    QString m_oldCwd;
    // Borrowed from the application that owns the view: each Start replaces it, and it dangles
    // once that application is destroyed.
    StandInView* m_view = nullptr;
    ScriptedMessageBoxes m_boxes;
};

TEST_F(AppTest, StartWithoutArgumentShowsAnEmptyFrameInTheProgramFolder) {
    auto app = Start({});
    ASSERT_NE(app->MainFrame(), nullptr);
    EXPECT_EQ(CZenVuApp::Instance(), app.get());
    EXPECT_TRUE(app->MainFrame()->isVisible());
    EXPECT_EQ(app->MainFrame()->windowHandle()->title(), "ZenVu");
    EXPECT_TRUE(m_view->calls.empty());
    EXPECT_EQ(QCoreApplication::organizationName(), "NQD");

    const std::string documents =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    EXPECT_EQ(app->m_strProgramDir, documents + "/ZenVu/");
    EXPECT_EQ(ProgramDir(), app->m_strProgramDir);
    // QDir gives the path without a trailing slash while the program directory carries one, hence
    // the slash added for the comparison.
    EXPECT_EQ(QDir::currentPath().toStdString() + "/", app->m_strProgramDir);

    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    EXPECT_TRUE(QFile::exists(data + "/applications/zenvu.desktop"));
    EXPECT_TRUE(QFile::exists(data + "/mime/packages/zenvu.xml"));
    EXPECT_TRUE(QFile::exists(data + "/icons/hicolor/48x48/mimetypes/zenvu-scene.png"));
}

TEST_F(AppTest, TheSplashShowsOnlyWithoutAFileAndLeavesTheFrameAlone) {
    auto app = Start({});
    // QPointer turns null when the widget is destroyed, which lets the test see the splash go
    // after the application is reset.
    QPointer<CSplashWnd> splash = app->Splash();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(app->MainFrame()->isVisible());
    EXPECT_EQ(splash->grab().toImage().size(), QSize(318, 220));
    // The editor ending while it shows takes it along.
    app.reset();
    EXPECT_TRUE(splash.isNull());

    app = Start({"scene.zvw"});
    EXPECT_EQ(app->Splash(), nullptr);
}

TEST_F(AppTest, TheArgumentOpensASceneOrLoadsAMeshUnderItsOwnCase) {
    struct Case {
        const char* argument;
        int meshResult;
        const char* loadError;
        const char* call;  // on the stand-in: the bare name, as a file dialog gives it
        const char* message;
    };
    // The last three letters decide, in either case and without needing a dot: "scenezvw" opens as
    // a scene, while "ab", too short for that ending, goes to the mesh loader. A null message
    // means that no box may appear. With a mesh result of 0, a load error is added on a second
    // line, and an empty one leaves the first line alone.
    const Case cases[] = {
        {"Room.ZVW", 1, "", "OpenScene Room.ZVW", nullptr},
        {"scenezvw", 1, "", "OpenScene scenezvw", nullptr},
        {"Teapot.X", 1, "", "LoadMesh Teapot.X", nullptr},
        {"ab", 0, "", "LoadMesh ab", "Unable to load mesh"},
        {"bad.x", 0, "bad.x: file not found", "LoadMesh bad.x", "Unable to load mesh\nbad.x: file not found"},
    };
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("sub"));
    const std::string launch = QDir(m_dir.path()).canonicalPath().toStdString();
    for (const Case& c : cases) {
        // The previous round left "sub" current, so without this step "sub/bad.x" would be looked
        // for in sub/sub.
        QDir::setCurrent(m_dir.path());
        // The boxes pile up over the rounds, so each case is measured against the count before it:
        // "ab" takes it from 0 to 1, "bad.x" from 1 to 2.
        const size_t boxes = m_boxes.Shown().size();
        auto app = Start({QString("sub/") + c.argument}, c.meshResult, c.loadError);
        EXPECT_EQ(m_view->calls, std::vector<std::string>{c.call}) << c.argument;
        // The file's folder is current, as after a file dialog.
        EXPECT_EQ(QDir::current().canonicalPath().toStdString(), launch + "/sub") << c.argument;
        if (c.message) {
            ASSERT_EQ(m_boxes.Shown().size(), boxes + 1) << c.argument;
            EXPECT_EQ(m_boxes.Shown().back().text, c.message);
        } else {
            EXPECT_EQ(m_boxes.Shown().size(), boxes) << c.argument;
        }
    }
}

TEST_F(AppTest, IdlePassesFollowTheFramework) {
    auto app = Start({});
    m_view->renderResult = false;  // no scene yet
    // True asks for another idle pass. Without a scene the first pass ends the round; with one,
    // pass 0 asks for a second and pass 1 stops unless the view animates. Each of the four calls
    // renders once, the refused one included.
    EXPECT_FALSE(app->OnIdle(0));
    m_view->renderResult = true;
    EXPECT_TRUE(app->OnIdle(0));
    EXPECT_FALSE(app->OnIdle(1));
    m_view->animating = true;
    EXPECT_TRUE(app->OnIdle(1));
    EXPECT_EQ(m_view->renderPasses, 4);
}

TEST_F(AppTest, InputIsFollowedByTwoPassesAndAnimationKeepsStepping) {
    auto app = Start({});
    // A running loop, which waits for events between bursts as the program's does.
    auto settle = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // Runs the loop until the condition holds, for a few seconds at most, so a
    // busy machine slows the test down instead of failing it.
    auto waitFor = [&settle](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 5000) settle(5);
    };
    // Lets the passes left over from start-up run out before the counter is reset.
    settle(50);
    m_view->renderPasses = 0;
    settle(100);
    EXPECT_EQ(m_view->renderPasses, 0);  // nothing happened, nothing is rendered

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view->Widget(), &key);
    waitFor([&] { return m_view->renderPasses >= 2; });
    // The wait above ends at the second pass; this extra time gives an unwanted third one the
    // chance to show.
    settle(50);
    EXPECT_EQ(m_view->renderPasses, 2);

    m_view->animating = true;
    QCoreApplication::sendEvent(m_view->Widget(), &key);
    waitFor([&] { return m_view->renderPasses > 5; });
    const int animated = m_view->renderPasses;
    EXPECT_GT(animated, 5);  // beyond the two passes of the burst
    // Input while animating adds no steps: the display's pace alone drives them
    // (at most one step per frame of the offscreen screen's 60 Hz).
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::sendEvent(m_view->Widget(), &key);
        settle(4);
    }
    // If the 50 rounds take 200 ms, the limit is 200 / 16 + 2 = 14 steps, far below the 100 that
    // two passes for each key would add. Using the measured time keeps the limit fair on a slow
    // machine.
    EXPECT_LE(m_view->renderPasses - animated, clock.elapsed() / 16 + 2);
    m_view->animating = false;
    // A step already under way may still land here, so the count is taken only afterwards.
    settle(100);
    const int stopped = m_view->renderPasses;
    settle(100);
    EXPECT_EQ(m_view->renderPasses, stopped);
}

TEST_F(AppTest, WhatACommandDoesAfterItsDialogClosesIsDrawn) {
    auto app = Start({});
    auto settle = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    settle(50);
    int generation = 0;
    // Starts at -1 to tell "never rendered" from "rendered before the change", which would leave
    // 0.
    int drawn = -1;
    m_view->onRender = [&] { drawn = generation; };
    m_view->handled.insert(cmd::kFileNew);
    m_view->onCommand = [&](int) {
        // A question first, as New asks; the answer's click lands on a timer, as a
        // message box's buttons do, so no input follows the box's closing.
        QDialog question(app->MainFrame());
        // Set before exec, which blocks in a loop of its own; the timer fires inside that loop and
        // ends it.
        QTimer::singleShot(30, &question, &QDialog::accept);
        question.exec();
        ++generation;  // then the scene changes
    };
    // Started from a timer so that the key and the command run inside the loop of settle. Passes
    // owed to the key may be used up while the question is open, and they would draw generation 0;
    // only a pass after the command returns can draw 1.
    QTimer::singleShot(0, [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view->Widget(), &key);
        app->MainFrame()->DispatchCommand(cmd::kFileNew);
    });
    settle(200);
    EXPECT_EQ(generation, 1);
    EXPECT_EQ(drawn, 1);
}

TEST_F(AppTest, AboutAndRecentFilesGoThroughTheApplication) {
    auto app = Start({});
    CZenVuFrm& frame = *app->MainFrame();
    EXPECT_TRUE(frame.QueryCommandState(cmd::kAppAbout).enabled);
    QString title, caption;
    // The dialog blocks inside trigger, so its reader has to be scheduled first. If no About
    // dialog is up when it fires, both strings stay empty and the checks below fail.
    QTimer::singleShot(0, [&] {
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            title = about->TitleLabel()->text();
            caption = about->windowTitle();
            about->accept();
        }
    });
    frame.Action(cmd::kAppAbout)->trigger();
    EXPECT_EQ(title, "ZenVu 3.0");
    EXPECT_EQ(caption, "About ZenVu");
    EXPECT_TRUE(m_boxes.Shown().empty());

    frame.AddToRecentFiles("/gone/scene.zvw");
    // The open is made to fail, and the entry is still expected in the list afterwards.
    m_view->openResult = 0;
    frame.Action(cmd::kRecentFile)->trigger();
    EXPECT_EQ(m_view->calls, std::vector<std::string>{"OpenScene /gone/scene.zvw"});
    EXPECT_EQ(frame.RecentFiles().Entries(), std::vector<std::string>{"/gone/scene.zvw"});
}

}  // namespace
}  // namespace zv
