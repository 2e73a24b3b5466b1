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

TEST(PresentEndToEnd, TheScreenShowsEachFrameAsRendered) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
    const zv::test::PrivateDisplay display(xvfb);
    ASSERT_FALSE(display.Name().isEmpty());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment env =
        zv::test::ProgramEnvironment(display.Name(), std::filesystem::path(home.path().toStdString()));
    const QString probe = QString::fromStdString(
        (std::filesystem::path(ZV_BINARY_DIR) / "tests" / "render_window_probe").string());

    // Through the X server inside a larger window (the editor's view) and as a
    // window of its own (the screensaver's), with marks over the frame, and
    // through Qt.
    const QStringList cases[] = {
        {"direct", "child"}, {"direct", "top"}, {"direct", "child", "overlay"}, {"plain", "child"}};
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(probe, arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        EXPECT_EQ(process.exitCode(), 0)
            << output.toStdString() << QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
        EXPECT_EQ(output, "12 frames shown as rendered");
    }
}

}  // namespace
