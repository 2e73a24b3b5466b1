// The real editor on a real X display, driven as a user drives it: a right
// click on the object, Position > Manual Pos... from the popup, a new x typed
// into the dialog, Enter. The object must then show further right in the
// rendered view. The test starts an X server of its own, so that its clicks
// and keys reach no other test's windows; it runs where Xvfb, ImageMagick's
// import and xdotool are installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/x_session.h"

namespace {

namespace fs = std::filesystem;

// A cube 10 units wide round the origin: large in the view, too small to be fitted.
const char kBoxX[] = R"(xof 0303txt 0032
Mesh box {
 8;
 -5.0;-5.0;-5.0;, 5.0;-5.0;-5.0;, 5.0;5.0;-5.0;, -5.0;5.0;-5.0;,
 -5.0;-5.0;5.0;, 5.0;-5.0;5.0;, 5.0;5.0;5.0;, -5.0;5.0;5.0;;
 6;
 4;0,3,2,1;, 4;4,5,6,7;, 4;0,1,5,4;, 4;2,3,7,6;, 4;0,4,7,3;, 4;1,2,6,5;;
}
)";

class Desktop {
  public:
    Desktop(QString import, QString xdotool, QProcessEnvironment env)
        : m_import(std::move(import)), m_xdotool(std::move(xdotool)), m_env(std::move(env)) {}

    QString Xdotool(const QStringList& arguments) const {
        QString output;
        zv::test::RunTool(m_xdotool, arguments, m_env, &output);
        return output;
    }
    QImage Screenshot() const { return zv::test::Screenshot(m_import, m_env); }
    // The geometry of a shown window of the process with exactly this title.
    std::optional<QRect> Window(qint64 pid, const QString& title) const {
        for (int attempt = 0; attempt < 40; ++attempt) {
            const QString id = Xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(pid),
                                        "--name", "^" + title + "$"})
                                   .section('\n', 0, 0);
            if (!id.isEmpty()) {
                QRect rect;
                for (const QString& line : Xdotool({"getwindowgeometry", "--shell", id}).split('\n')) {
                    const QString key = line.section('=', 0, 0), value = line.section('=', 1);
                    if (key == "X") rect.moveLeft(value.toInt());
                    if (key == "Y") rect.moveTop(value.toInt());
                    if (key == "WIDTH") rect.setWidth(value.toInt());
                    if (key == "HEIGHT") rect.setHeight(value.toInt());
                }
                if (rect.width() > 0) return rect;
            }
            QThread::msleep(250);
        }
        return std::nullopt;
    }

  private:
    QString m_import, m_xdotool;
    QProcessEnvironment m_env;
};

// The mean x of the lit grey pixels of the cube inside area, or -1 when there are few.
double CubeCentreX(const QImage& shot, const QRect& area) {
    double sum = 0.0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!shot.rect().contains(x, y)) continue;
            const QColor c = shot.pixelColor(x, y);
            const bool grey = std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8;
            if (grey && c.red() > 60 && c.red() < 235) {
                sum += x;
                ++count;
            }
        }
    return count > 50 ? sum / count : -1.0;
}

TEST(ZenVuEndToEnd, ManualPositionFromThePopupMovesTheObjectInTheView) {
    const QString importTool = QStandardPaths::findExecutable("import");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (importTool.isEmpty() || xdotool.isEmpty() || xvfb.isEmpty())
        GTEST_SKIP() << "needs Xvfb, import, xdotool";
    const zv::test::PrivateDisplay display(xvfb);
    ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
    const fs::path editor = fs::path(ZV_BINARY_DIR) / "editor" / "zenvu";
    ASSERT_TRUE(fs::exists(editor));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path work = dir.path().toStdString();
    std::ofstream(work / "box.x") << kBoxX;
    const QProcessEnvironment env = zv::test::ProgramEnvironment(display.Name(), work / "home");
    const Desktop desktop(importTool, xdotool, env);

    QProcess zenvu;
    zenvu.setProcessEnvironment(env);
    zenvu.setWorkingDirectory(dir.path());
    zenvu.start(QString::fromStdString(editor.string()), {"box.x"});
    ASSERT_TRUE(zenvu.waitForStarted(10000));
    auto stop = [&zenvu] {
        zenvu.kill();
        zenvu.waitForFinished(5000);
    };

    const std::optional<QRect> window = desktop.Window(zenvu.processId(), "ZenVu");
    if (!window) stop();
    ASSERT_TRUE(window) << "the editor's window did not show";
    // The view: below menu and toolbar, above the status bar.
    const QRect view = window->adjusted(0, 60, 0, -30);
    double before = -1.0;
    for (int attempt = 0; attempt < 20 && before < 0.0; ++attempt) {
        QThread::msleep(250);
        before = CubeCentreX(desktop.Screenshot(), view);
    }
    if (before < 0.0) stop();
    ASSERT_GE(before, 0.0) << "the cube did not show";

    // Right click on the cube, then through the popup with the keyboard.
    const QPoint cube(static_cast<int>(before), view.center().y());
    desktop.Xdotool({"mousemove", QString::number(cube.x()), QString::number(cube.y())});
    desktop.Xdotool({"click", "3"});
    QThread::msleep(700);
    desktop.Xdotool({"key", "--delay", "150", "Down", "Right", "Down", "Down", "Return"});
    // The caption the command set, once the dialog is visible.
    const std::optional<QRect> dialog = desktop.Window(zenvu.processId(), "Manual Position");
    if (!dialog) stop();
    ASSERT_TRUE(dialog) << "no \"Manual Position\" dialog";
    desktop.Xdotool(
        {"mousemove", QString::number(dialog->center().x()), QString::number(dialog->center().y())});
    desktop.Xdotool({"type", "--delay", "100", "8"});
    desktop.Xdotool({"key", "Return"});

    double after = before;
    for (int attempt = 0; attempt < 20 && after < before + 30.0; ++attempt) {
        QThread::msleep(250);
        after = CubeCentreX(desktop.Screenshot(), view);
    }
    // 8 units to the right are about 64 pixels at this size.
    EXPECT_GT(after, before + 30.0) << "before " << before << ", after " << after;
    EXPECT_EQ(zenvu.state(), QProcess::Running);
    zenvu.terminate();
    if (!zenvu.waitForFinished(5000)) stop();
}

}  // namespace
