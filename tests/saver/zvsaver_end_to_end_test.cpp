// The real zvsaver on an X display of its own (a private Xvfb per test, so
// that no other program's windows get in the way): inside another program's
// window as XScreenSaver runs it, as the preview, and full screen. The
// pictures are checked through screenshots.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace {

namespace fs = std::filesystem;

constexpr QRect kHost(0, 0, 320, 240);  // where saver_host_window puts its window

// SetUp starts the X server and builds m_env, which the host, the saver and the screenshot tool
// all run under. A test then starts the host if it needs one, then the saver, and judges the
// result by screenshots, exit state and the folders left in m_cache.
class SaverEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        m_import = QStandardPaths::findExecutable("import");
        // Missing tools skip the test, whereas a missing saver binary fails it.
        if (xvfb.isEmpty() || m_import.isEmpty()) GTEST_SKIP() << "needs Xvfb and ImageMagick's import";
        ASSERT_TRUE(fs::exists(Saver()));
        ASSERT_TRUE(m_dir.isValid());

        // With -displayfd 1 the server picks a free display number itself and writes it to its
        // standard output, so tests running side by side do not collide.
        m_xvfb.start(xvfb, {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        ASSERT_TRUE(m_xvfb.waitForStarted(5000));
        // Waits for a complete line, since the number may arrive in pieces, and gives up after 10
        // seconds.
        QElapsedTimer waited;
        waited.start();
        while (!m_xvfb.canReadLine() && waited.elapsed() < 10000) m_xvfb.waitForReadyRead(200);
        const QString number = QString::fromLatin1(m_xvfb.readLine()).trimmed();
        ASSERT_FALSE(number.isEmpty()) << "Xvfb gave no display";

        m_env = QProcessEnvironment::systemEnvironment();
        // An inherited platform such as "offscreen" would keep the Qt programs from drawing on the
        // X display.
        m_env.remove("QT_QPA_PLATFORM");
        // An inherited id would belong to a window on another display.
        m_env.remove("XSCREENSAVER_WINDOW");
        m_env.insert("DISPLAY", ":" + number);
        // A home of its own keeps the user's settings out of the test and the test's files out of
        // the user's folders. The XDG variables are set too, because inherited ones would take
        // precedence over HOME.
        const QString home = m_dir.path() + "/home";
        m_env.insert("HOME", home);
        m_env.insert("XDG_CONFIG_HOME", home + "/.config");
        m_env.insert("XDG_DATA_HOME", home + "/.local/share");
        m_env.insert("XDG_CACHE_HOME", home + "/.cache");
        m_cache = (home + "/.cache/NQD/ZVSaver").toStdString();
    }
    void TearDown() override {
        // Clients go before the X server, so they are not cut off from their display first.
        // Processes that were not started, as after a skip, are passed over.
        for (QProcess* p : {&m_saver, &m_host, &m_xvfb}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }

    static fs::path Saver() { return fs::path(ZV_BINARY_DIR) / "saver" / "zvsaver"; }

    // The PNG comes through standard output, so no file is needed. The image is null if the tool
    // does not finish in time.
    QImage Screenshot() {
        QProcess import;
        import.setProcessEnvironment(m_env);
        import.start(m_import, {"-window", "root", "png:-"});
        if (!import.waitForFinished(20000)) return {};
        return QImage::fromData(import.readAllStandardOutput(), "PNG");
    }

    // The host window's X id.
    QString StartHost() {
        m_host.setProcessEnvironment(m_env);
        m_host.start(
            QString::fromStdString((fs::path(ZV_BINARY_DIR) / "tests" / "saver_host_window").string()));
        // An empty result stands for failure, and the tests assert that the id is not empty.
        if (!m_host.waitForStarted(5000)) return {};
        QElapsedTimer waited;
        waited.start();
        while (!m_host.canReadLine() && waited.elapsed() < 10000) m_host.waitForReadyRead(200);
        return QString::fromLatin1(m_host.readLine()).trimmed();
    }

    void StartSaver(const QStringList& args) {
        m_saver.setProcessEnvironment(m_env);
        m_saver.start(QString::fromStdString(Saver().string()), args);
        // ASSERT_ macros return from the enclosing function, which therefore has to be void.
        ASSERT_TRUE(m_saver.waitForStarted(5000));
    }

    // Shares of the area that show the demo scene's sky (clearly blue) and what
    // stands in front of it (the objects and their black shadows).
    struct Shares {
        double sky = 0.0;
        double objects = 0.0;
    };
    // Looks at every second pixel in both directions, so kHost gives 160 x 120 = 19200 samples.
    // The shares need not add up to 1, since some colours count as neither.
    static Shares Measure(const QImage& shot, const QRect& area) {
        int sky = 0, objects = 0, all = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2) {
                const QColor c = shot.pixelColor(x, y);
                ++all;
                // For example, (100, 150, 200) is sky, as 200 is above both 140 and 120. Black
                // counts as an object because its value is below 40. Mid grey (128, 128, 128) is
                // neither: it is not dark, and its red does not exceed its blue by more than 30.
                if (c.blue() > c.red() + 40 && c.blue() > 120)
                    ++sky;
                else if (c.blue() < c.red() + 10 && (c.red() - c.blue() > 30 || c.value() < 40))
                    ++objects;
            }
        return {static_cast<double>(sky) / all, static_cast<double>(objects) / all};
    }

    // Waits (up to timeoutMs) for the area to show mostly sky.
    std::optional<Shares> WaitForSky(const QRect& area, int timeoutMs = 15000) {
        // The limit is tested only between screenshots, so the wait can overrun it by one round.
        // The shares are returned so that a test can use them as a baseline.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            const Shares s = Measure(Screenshot(), area);
            if (s.sky > 0.5) return s;
            QThread::msleep(200);
        }
        return std::nullopt;
    }

    std::vector<fs::path> UnpackFolders() const {
        std::vector<fs::path> found;
        std::error_code error;
        // The error code keeps a missing cache folder from throwing; the result is then empty,
        // which the tests read as "nothing left behind".
        for (const auto& entry : fs::directory_iterator(m_cache, error))
            if (entry.path().filename().string().find("temp") != std::string::npos)
                found.push_back(entry.path());
        return found;
    }

    // Milliseconds until the saver ended, or -1 when it did not within timeoutMs.
    qint64 MsUntilEnded(int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        if (!m_saver.waitForFinished(timeoutMs)) return -1;
        return timer.elapsed();
    }

    QTemporaryDir m_dir;
    QString m_import;
    QProcess m_xvfb, m_host, m_saver;
    QProcessEnvironment m_env;
    fs::path m_cache;
};

TEST_F(SaverEndToEnd, InsideAGivenWindowObjectsAppearOverTimeAndSigtermEndsItAtOnce) {
    const QString host = StartHost();
    ASSERT_FALSE(host.isEmpty());
    StartSaver({"--window-id", "0x" + QString::number(host.toULongLong(), 16)});

    const std::optional<Shares> first = WaitForSky(kHost);
    // On failure the saver's error output is printed, as the reason is likely to be there.
    ASSERT_TRUE(first) << m_saver.readAllStandardError().toStdString();
    // The private unpack folder of the run.
    const std::vector<fs::path> folders = UnpackFolders();
    ASSERT_EQ(folders.size(), 1u);
    struct stat info = {};
    ASSERT_EQ(stat(folders[0].c_str(), &info), 0);
    // The mask drops the file type bits. Only the owner may enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // One object every three seconds: after seven more seconds at least two.
    QThread::msleep(7000);
    const QImage later = Screenshot();
    const Shares grown = Measure(later, kHost);
    // The margin of 0.01 is 192 of the 19200 samples, so a few changed pixels are not enough.
    EXPECT_GT(grown.objects, first->objects + 0.01) << first->objects << " -> " << grown.objects;
    EXPECT_GT(grown.sky, 0.4);
    // Only the host window is drawn in.
    EXPECT_LT(Measure(later, QRect(400, 300, 200, 150)).sky, 0.05);
    // Must hold before the signal is sent; otherwise the end measured below would not be the
    // signal's doing.
    EXPECT_EQ(m_saver.state(), QProcess::Running);

    m_saver.terminate();
    const qint64 ms = MsUntilEnded(5000);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
    // Ending on SIGTERM must still remove the unpack folder.
    EXPECT_TRUE(UnpackFolders().empty());
}

TEST_F(SaverEndToEnd, EndsWhenItsWindowGoesAway) {
    const QString host = StartHost();
    ASSERT_FALSE(host.isEmpty());
    // One dash and a decimal id here, two dashes and a hexadecimal id in the test above: both
    // forms must work.
    StartSaver({"-window-id", host});
    ASSERT_TRUE(WaitForSky(kHost)) << m_saver.readAllStandardError().toStdString();
    // Commands reach the host through its standard input. No event loop runs here, so
    // waitForBytesWritten is what pushes the text out.
    m_host.write("destroy\n");
    m_host.waitForBytesWritten(2000);
    EXPECT_GE(MsUntilEnded(3000), 0);
    EXPECT_TRUE(UnpackFolders().empty());
}

TEST_F(SaverEndToEnd, APreviewShowsThePictureOverTheWholeWindow) {
    const QString host = StartHost();
    ASSERT_FALSE(host.isEmpty());
    StartSaver({"/p", host});
    // The blue strip with the name at the left, the dark background right of it.
    bool shown = false;
    // At most 50 rounds with a 200 ms pause each, so at least 10 seconds pass before the test
    // gives up.
    for (int attempt = 0; attempt < 50 && !shown; ++attempt) {
        QThread::msleep(200);
        const QImage shot = Screenshot();
        const QColor strip = shot.pixelColor(8, 230), back = shot.pixelColor(300, 10);
        shown = strip.blue() > 140 && strip.red() < 60 && back.value() < 40;
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(m_saver.state(), QProcess::Running);

    // A larger pane gets the whole picture too: the strip widens with it.
    m_host.write("resize 480 360\n");
    m_host.waitForBytesWritten(2000);
    bool followed = false;
    for (int attempt = 0; attempt < 50 && !followed; ++attempt) {
        QThread::msleep(200);
        const QImage shot = Screenshot();
        // Row 350 and column 470 lie outside the old 320 x 240 window, so these points can match
        // only once the picture has grown.
        const QColor strip = shot.pixelColor(60, 350), back = shot.pixelColor(470, 10);
        followed = strip.blue() > 140 && strip.red() < 60 && back.value() < 40;
    }
    EXPECT_TRUE(followed);
    m_host.write("destroy\n");
    m_host.waitForBytesWritten(2000);
    EXPECT_GE(MsUntilEnded(3000), 0);
}

TEST_F(SaverEndToEnd, AWindowIdThatNamesNoWindowEndsWithAMessage) {
    StartSaver({"--window-id", "0x7ffffff"});
    EXPECT_GE(MsUntilEnded(10000), 0);
    // The saver must give up by itself with code 1; the message repeats the id as it was typed.
    EXPECT_EQ(m_saver.exitCode(), 1);
    EXPECT_NE(m_saver.readAllStandardError().indexOf("Unable to find window 0x7ffffff"), -1);
    EXPECT_TRUE(UnpackFolders().empty());
}

TEST_F(SaverEndToEnd, FullScreenItEndsOnAKeyPress) {
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty()) GTEST_SKIP() << "needs xdotool";
    StartSaver({});
    // The area is the whole screen, as set by the size given to Xvfb in SetUp.
    ASSERT_TRUE(WaitForSky(QRect(0, 0, 640, 480))) << m_saver.readAllStandardError().toStdString();
    EXPECT_EQ(UnpackFolders().size(), 1u);

    QProcess key;
    // Gives the tool the private DISPLAY, so the key press goes to this saver and not to the
    // user's desktop.
    key.setProcessEnvironment(m_env);
    key.start(xdotool, {"key", "a"});
    key.waitForFinished(5000);
    EXPECT_GE(MsUntilEnded(3000), 0);
    // Tells a proper exit from a crash; the exit code means something only in the first case.
    EXPECT_EQ(m_saver.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_saver.exitCode(), 0);
    EXPECT_TRUE(UnpackFolders().empty());
}

}  // namespace
