// The real editor makes a GIF through its menu and its Gif Settings bar, on an
// X server of its own, once without a window manager and once under openbox
// (when installed): "Create Gif..." gives a caption-less window whose client
// area is the GIF size, Set changes it, Create writes a GIF of that size with
// the frames asked for, and Exit brings the window back where it was. Keys and
// clicks go through xdotool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "tests/export/export_test_support.h"

namespace {

namespace fs = std::filesystem;

// A process stopped when the test ends, however it ends.
class Child {
  public:
    ~Child() { Stop(); }
    QProcess& operator*() { return m_process; }
    QProcess* operator->() { return &m_process; }
    void Stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

  private:
    QProcess m_process;
};

class Display {
  public:
    explicit Display(const QProcessEnvironment& env) : m_env(env) {}

    // Starts a server of its own; false when it does not come up.
    bool Start(const QString& xvfb) {
        m_server->start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!m_server->waitForStarted(10000)) return false;
        QByteArray number;
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            m_server->waitForReadyRead(100);
            number += m_server->readAllStandardOutput();
        }
        if (!number.contains('\n')) return false;
        m_env.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
        return true;
    }
    void StartWindowManager(const QString& wm) {
        m_bWindowManager = true;
        m_wm->setProcessEnvironment(m_env);
        m_wm->start(wm, {});
        m_wm->waitForStarted(10000);
        QThread::msleep(1500);
    }
    const QProcessEnvironment& Env() const { return m_env; }

    // xdotool's answer, or empty after a failure.
    QString Tool(const QStringList& args) const {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start(QStringLiteral("xdotool"), args);
        if (!tool.waitForFinished(20000) || tool.exitCode() != 0) return {};
        return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
    }
    // The first visible window whose name matches, waiting up to 30 s.
    QString FindWindow(const QString& name) const {
        for (int i = 0; i < 150; ++i) {
            const QString ids = Tool({"search", "--onlyvisible", "--name", name});
            if (!ids.isEmpty()) return ids.split('\n').first();
            QThread::msleep(200);
        }
        return {};
    }
    // The window's client area on the screen.
    QRect Geometry(const QString& id) const {
        QRect rect;
        for (const QString& line : Tool({"getwindowgeometry", "--shell", id}).split('\n')) {
            const QStringList kv = line.split('=');
            if (kv.size() != 2) continue;
            const int v = kv[1].toInt();
            if (kv[0] == "X") rect.moveLeft(v);
            if (kv[0] == "Y") rect.moveTop(v);
            if (kv[0] == "WIDTH") rect.setWidth(v);
            if (kv[0] == "HEIGHT") rect.setHeight(v);
        }
        return rect;
    }
    // Waits until the window's client area is size (up to 5 s); the last seen.
    QRect WaitForSize(const QString& id, const QSize& size) const {
        QRect rect;
        for (int i = 0; i < 25; ++i) {
            rect = Geometry(id);
            if (rect.size() == size) break;
            QThread::msleep(200);
        }
        return rect;
    }
    void Click(const QPoint& at) const {
        Tool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        Tool({"click", "1"});
        QThread::msleep(300);
    }
    void Keys(const QStringList& keys) const {
        for (const QString& key : keys) {
            Tool({"key", key});
            QThread::msleep(150);
        }
    }
    void Type(const QString& text) const {
        Tool({"type", "--delay", "20", text});
        QThread::msleep(150);
    }

    // Gives the window the keyboard, through the window manager where one runs.
    void Focus(const QString& id) const {
        Tool({m_bWindowManager ? "windowactivate" : "windowfocus", "--sync", id});
        QThread::msleep(200);
    }
    bool Shown(const QString& name) const {
        return !Tool({"search", "--onlyvisible", "--name", name}).isEmpty();
    }
    // Answers the dialog called name with keys, again while it stays (a key
    // may reach a window before it takes the keyboard on a busy machine).
    void Answer(const QString& name, const QStringList& keys) const {
        const QString id = FindWindow(name);
        for (int attempt = 0; attempt < 5 && !id.isEmpty() && Shown(name); ++attempt) {
            Focus(id);
            Keys(keys);
            for (int i = 0; i < 10 && Shown(name); ++i) QThread::msleep(200);
        }
    }

  private:
    QProcessEnvironment m_env;
    Child m_server, m_wm;
    bool m_bWindowManager = false;
};

void MakeGifThroughMenuAndBar(const QString& xvfb, const QString& wm) {
    const fs::path editor = fs::path(ZV_BINARY_DIR) / "editor" / "zenvu";
    ASSERT_TRUE(fs::exists(editor));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path demo = fs::path(dir.path().toStdString()) / "demo";
    fs::copy(fs::path(ZV_SOURCE_DIR) / "examples" / "demo", demo);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    const QString home = dir.path() + "/home";
    fs::create_directories(home.toStdString());
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    Display x(env);
    ASSERT_TRUE(x.Start(xvfb));
    if (!wm.isEmpty()) x.StartWindowManager(wm);

    Child zenvu;
    zenvu->setProcessEnvironment(x.Env());
    zenvu->setWorkingDirectory(QString::fromStdString(demo.string()));
    zenvu->start(QString::fromStdString(editor.string()), {"demo.zvw"});
    ASSERT_TRUE(zenvu->waitForStarted(10000));
    const QString main = x.FindWindow("^ZenVu - ");
    ASSERT_FALSE(main.isEmpty());
    QThread::msleep(1000);
    const QRect normal = x.Geometry(main);
    ASSERT_EQ(normal.size(), QSize(400, 350));

    // Edit > Create Gif... from the keyboard, the view having the focus.
    x.Click(normal.topLeft() + QPoint(200, 300));
    x.Focus(main);
    x.Keys({"alt+e", "Down", "Down", "Return"});
    const QRect layout = x.WaitForSize(main, QSize(128, 128));
    EXPECT_EQ(layout.size(), QSize(128, 128));
    const QString bar = x.FindWindow("^Gif Settings$");
    ASSERT_FALSE(bar.isEmpty());

    // A drag on the view moves the caption-less window; a click does not.
    const QPoint grab = layout.center();
    x.Click(grab);
    EXPECT_EQ(x.Geometry(main), layout);
    x.Tool({"mousemove", QString::number(grab.x()), QString::number(grab.y())});
    x.Tool({"mousedown", "1"});
    for (int step = 1; step <= 10; ++step) {
        x.Tool({"mousemove", QString::number(grab.x() + 6 * step), QString::number(grab.y() + 4 * step)});
        QThread::msleep(30);
    }
    x.Tool({"mouseup", "1"});
    QThread::msleep(500);
    // A window manager moves it from where the drag began to count, a few
    // pixels in.
    const QRect moved = x.Geometry(main);
    const int slack = wm.isEmpty() ? 0 : 10;
    EXPECT_NEAR(moved.x() - layout.x(), 60, slack);
    EXPECT_NEAR(moved.y() - layout.y(), 40, slack);
    EXPECT_EQ(moved.size(), layout.size());

    // The bar: a click on it gives the frame count box the focus; the buttons
    // and the two size boxes follow in tab order.
    const QRect barRect = x.Geometry(bar);
    x.Click(barRect.topLeft() + QPoint(4, barRect.height() - 4));
    x.Keys({"ctrl+a"});
    x.Type("6");
    x.Keys({"Tab", "Tab", "Tab", "ctrl+a"});
    x.Type("90");
    x.Keys({"Tab", "ctrl+a"});
    x.Type("60");
    x.Keys({"alt+s"});
    EXPECT_EQ(x.WaitForSize(main, QSize(90, 60)).size(), QSize(90, 60));

    const std::string gif = (demo / "made.gif").string();
    x.Keys({"alt+c"});
    ASSERT_FALSE(x.FindWindow("^ZenVu$").isEmpty());  // the confirmation
    x.Answer("^ZenVu$", {"Return"});
    ASSERT_FALSE(x.FindWindow("^Save As$").isEmpty());
    x.Focus(x.FindWindow("^Save As$"));
    x.Type(QString::fromStdString(gif));
    x.Answer("^Save As$", {"Return"});
    for (int i = 0; i < 50 && !fs::exists(gif); ++i) QThread::msleep(200);
    ASSERT_TRUE(fs::exists(gif));
    std::ifstream in(gif, std::ios::binary);
    const zv::test::DecodedGif decoded =
        zv::test::DecodeWithGiflib(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 90);
    EXPECT_EQ(decoded.height, 60);
    EXPECT_EQ(decoded.images.size(), 6u);
    EXPECT_FALSE(fs::exists(demo / "tmp.bmp"));

    // Exit: the window comes back where it was, at its size.
    x.Click(barRect.topLeft() + QPoint(4, barRect.height() - 4));
    x.Keys({"alt+e"});
    EXPECT_EQ(x.WaitForSize(main, normal.size()), normal);
    EXPECT_EQ(zenvu->state(), QProcess::Running);
}

TEST(GifEndToEnd, MenuAndBarMakeAGifWithAndWithoutAWindowManager) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "no Xvfb or xdotool";
    {
        SCOPED_TRACE("no window manager");
        MakeGifThroughMenuAndBar(xvfb, {});
    }
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (openbox.isEmpty()) GTEST_SKIP() << "no openbox";
    SCOPED_TRACE("openbox");
    MakeGifThroughMenuAndBar(xvfb, openbox);
}

}  // namespace
