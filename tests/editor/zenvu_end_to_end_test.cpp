// The real editor on a real X display: started with the demo scene, it shows
// the scene's sky and objects. Runs only where a display is given (for
// example under xvfb-run) and ImageMagick's import can take a screenshot.
#include <gtest/gtest.h>

#include <filesystem>

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/x_session.h"

namespace {

namespace fs = std::filesystem;
using zv::test::ProgramEnvironment;
using zv::test::Screenshot;

TEST(ZenVuEndToEnd, ShowsTheDemoSceneOnTheDisplay) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    const QString importTool = QStandardPaths::findExecutable("import");
    if (importTool.isEmpty()) GTEST_SKIP() << "no import";
    const fs::path editor = fs::path(ZV_BINARY_DIR) / "editor" / "zenvu";
    ASSERT_TRUE(fs::exists(editor));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path demo = fs::path(dir.path().toStdString()) / "demo";
    fs::copy(fs::path(ZV_SOURCE_DIR) / "examples" / "demo", demo);

    const QProcessEnvironment env = ProgramEnvironment({}, fs::path(dir.path().toStdString()) / "home");

    // The sky image of the demo scene is mostly blue; an empty display is not.
    auto bluePart = [](const QImage& shot) {
        int blue = 0;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4) {
                const QColor c = shot.pixelColor(x, y);
                if (c.blue() > c.red() + 40 && c.blue() > 120) ++blue;
            }
        return static_cast<double>(blue) / ((shot.width() / 4) * (shot.height() / 4));
    };
    const QImage before = Screenshot(importTool, env);
    ASSERT_FALSE(before.isNull());

    QProcess zenvu;
    zenvu.setProcessEnvironment(env);
    zenvu.setWorkingDirectory(QString::fromStdString(demo.string()));
    zenvu.start(QString::fromStdString(editor.string()), {"demo.zvw"});
    ASSERT_TRUE(zenvu.waitForStarted(10000));

    double shown = 0.0;
    for (int attempt = 0; attempt < 20 && shown < bluePart(before) + 0.05; ++attempt) {
        QThread::msleep(500);
        shown = bluePart(Screenshot(importTool, env));
    }
    EXPECT_GT(shown, bluePart(before) + 0.05);
    EXPECT_EQ(zenvu.state(), QProcess::Running);

    zenvu.terminate();
    if (!zenvu.waitForFinished(5000)) {
        zenvu.kill();
        zenvu.waitForFinished(5000);
    }
}

}  // namespace
