// What the render window shows on a real X display is exactly the frame the
// device rendered, every frame of an animation, whichever way it is
// presented. The probe (render_window_probe.cpp) runs on an X server of the
// test's own and compares the screen's pixels with the frame itself.
#include <gtest/gtest.h>

#include <filesystem>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/x_session.h"

namespace {

// The probe with arguments on display sees every frame on the screen as rendered.
void ExpectShownAsRendered(const QString& display, const QStringList& arguments) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess process;
    process.setProcessEnvironment(
        zv::test::ProgramEnvironment(display, std::filesystem::path(home.path().toStdString())));
    process.start(QString::fromStdString(
                      (std::filesystem::path(ZV_BINARY_DIR) / "tests" / "render_window_probe").string()),
                  arguments);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString()
                                     << QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
    EXPECT_EQ(output, "12 frames shown as rendered");
}

TEST(PresentEndToEnd, TheScreenShowsEachFrameAsRendered) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
    const zv::test::PrivateDisplay display(xvfb);
    ASSERT_FALSE(display.Name().isEmpty());
    // Through the X server inside a larger window (the editor's view) and as a
    // window of its own (the screensaver's), with marks over the frame, and
    // through Qt.
    for (const QStringList& arguments :
         {QStringList{"direct", "child"}, QStringList{"direct", "top"},
          QStringList{"direct", "child", "overlay"}, QStringList{"plain", "child"}})
        ExpectShownAsRendered(display.Name(), arguments);

    // A server that shares no memory (as one on another machine): the frames
    // go over the connection.
    const zv::test::PrivateDisplay noShm(xvfb, QStringLiteral("800x600x24"), {"-extension", "MIT-SHM"});
    ASSERT_FALSE(noShm.Name().isEmpty());
    for (const QStringList& arguments :
         {QStringList{"direct", "child"}, QStringList{"direct", "top", "overlay"}})
        ExpectShownAsRendered(noShm.Name(), arguments);
}

}  // namespace
