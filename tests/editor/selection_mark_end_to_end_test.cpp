// The real editor on a real X display: the selected object's outline is on
// the screen, and a Save Bitmap made through the keyboard has the object but
// not the outline. The test starts an X server of its own, so that the keys it
// presses reach no other test's windows (and theirs none of its); it runs
// where Xvfb, ImageMagick's import and xdotool are installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
using zv::test::PrivateDisplay;
using zv::test::ProgramEnvironment;
using zv::test::RunTool;
using zv::test::Screenshot;

// A cube of side 10 at the origin: about 80 pixels wide in a fresh editor.
const char kBigCube[] = R"(xof 0303txt 0032
Mesh cube {
 8;
 -5.0;-5.0;-5.0;, 5.0;-5.0;-5.0;, 5.0;5.0;-5.0;, -5.0;5.0;-5.0;,
 -5.0;-5.0;5.0;, 5.0;-5.0;5.0;, 5.0;5.0;5.0;, -5.0;5.0;5.0;;
 6;
 4;0,3,2,1;, 4;4,5,6,7;, 4;0,1,5,4;, 4;2,3,7,6;, 4;0,4,7,3;, 4;1,2,6,5;;
}
)";

// The outline's orange, allowing for a display of few colours.
int OrangePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 90 && c.green() < 190 && c.blue() < 90) ++count;
        }
    return count;
}

// Pixels of the grey cube (neither the white background nor the outline).
int GreyPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 230 && c.red() > 20 && std::abs(c.red() - c.blue()) < 30) ++count;
        }
    return count;
}

TEST(ZenVuEndToEnd, TheSelectionMarkIsOnScreenAndNotInASavedBitmap) {
    const QString importTool = QStandardPaths::findExecutable("import");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (importTool.isEmpty() || xdotool.isEmpty() || xvfb.isEmpty())
        GTEST_SKIP() << "needs Xvfb, import, xdotool";
    const PrivateDisplay display(xvfb);
    ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
    const fs::path editor = fs::path(ZV_BINARY_DIR) / "editor" / "zenvu";
    ASSERT_TRUE(fs::exists(editor));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path work = fs::path(dir.path().toStdString());
    std::ofstream(work / "cube.x") << kBigCube;
    const fs::path bitmap = work / "shot.bmp";

    const QProcessEnvironment env = ProgramEnvironment(display.Name(), work / "home");

    const int before = OrangePixels(Screenshot(importTool, env));
    QProcess zenvu;
    zenvu.setProcessEnvironment(env);
    zenvu.setWorkingDirectory(dir.path());
    // A mesh on the command line is inserted and selected.
    zenvu.start(QString::fromStdString(editor.string()), {"cube.x"});
    ASSERT_TRUE(zenvu.waitForStarted(10000));

    int shown = 0;
    for (int attempt = 0; attempt < 20 && shown < before + 100; ++attempt) {
        QThread::msleep(500);
        shown = OrangePixels(Screenshot(importTool, env));
    }
    EXPECT_GT(shown, before + 100);  // four sides of about 80 pixels

    // Save Bitmap by its key, the name typed into the file dialog.
    EXPECT_TRUE(RunTool(
        xdotool, {"search", "--sync", "--name", "^ZenVu", "windowfocus", "--sync", "key", "ctrl+b"}, env));
    QThread::msleep(1500);
    EXPECT_TRUE(RunTool(xdotool, {"type", "--delay", "20", QString::fromStdString(bitmap.string())}, env));
    EXPECT_TRUE(RunTool(xdotool, {"key", "Return"}, env));
    for (int attempt = 0; attempt < 20 && !fs::exists(bitmap); ++attempt) QThread::msleep(250);
    QThread::msleep(250);
    const QImage saved(QString::fromStdString(bitmap.string()));
    ASSERT_FALSE(saved.isNull()) << "no bitmap was saved";
    EXPECT_GT(GreyPixels(saved), 2000);  // the cube is in it
    EXPECT_EQ(OrangePixels(saved), 0);   // its outline is not
    EXPECT_EQ(zenvu.state(), QProcess::Running);

    zenvu.terminate();
    if (!zenvu.waitForFinished(5000)) {
        zenvu.kill();
        zenvu.waitForFinished(5000);
    }
}

}  // namespace
