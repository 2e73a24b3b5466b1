/*
 * Follows the splash window from CSplash::Start to its deletion, whether by a left click or by its
 * timer. The tests hold the window in a QPointer, which turns null once the window is deleted.
 * That deletion is deferred, so WaitFor has to run the event loop before a test can see it. SetUp
 * writes a fresh picture for each test into a temporary directory.
 */
#include "ui/splash.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>

namespace zv {
namespace {

class SplashTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // An asymmetric picture of the splash's size: red with a blue top-left quarter.
        QImage image(CSplashWnd::kWidth, CSplashWnd::kHeight, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The painter is a temporary that ends with this statement, so the image is free again
        // before it is saved.
        QPainter(&image).fillRect(0, 0, CSplashWnd::kWidth / 2, CSplashWnd::kHeight / 2, Qt::blue);
        m_picture = m_dir.filePath("146.png");
        ASSERT_TRUE(image.save(m_picture));
    }

    // Lets the event loop run (a closed splash is deleted later) until done or timeout.
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
        // The condition is tested before the clock, so one already met returns at once.
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // processEvents() called outside a running event loop leaves deferred deletions
            // pending, so they are delivered here explicitly; without this the QPointer would not
            // turn null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return done();
    }

    // Sends a press without a release straight to the widget, so the press alone must have the
    // effect.
    static void Button(QWidget* w, Qt::MouseButton button) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), w->mapToGlobal(QPointF(20, 20)), button,
                          button, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }

    QTemporaryDir m_dir;
    QString m_picture;
};

TEST_F(SplashTest, ShowsThePictureCentredOnTopWithoutTakingTheFocus) {
    QPointer<CSplashWnd> splash = CSplash::Start(m_picture);
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), QSize(318, 220));
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(splash->testAttribute(Qt::WA_QuitOnClose));  // the editor may end while it shows
    EXPECT_EQ(splash->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(splash->IsTimerActive());
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::center() rounds to whole pixels, hence the tolerance of one.
    EXPECT_NEAR(splash->frameGeometry().center().x(), work.center().x(), 1);
    EXPECT_NEAR(splash->frameGeometry().center().y(), work.center().y(), 1);

    const QImage shown = splash->grab().toImage();
    // Blue covers x below 159 and y below 110. One point in it, one to the right and one below
    // would reveal a picture mirrored either way.
    EXPECT_EQ(shown.pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(300, 10), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(10, 200), qRgb(255, 0, 0));
    // Nothing has closed this splash, so it is deleted here and neither it nor its timer reaches
    // the next test.
    delete splash.data();
}

TEST_F(SplashTest, ALeftClickClosesItOtherButtonsAndKeysDoNot) {
    QPointer<CSplashWnd> splash = CSplash::Start(m_picture);
    ASSERT_TRUE(splash);
    Button(splash, Qt::RightButton);
    Button(splash, Qt::MiddleButton);
    for (int key : {Qt::Key_Escape, Qt::Key_Space, Qt::Key_Return}) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(splash, &down);
    }
    // Waiting 100 ms gives a wrongly requested close time to take effect before the window is
    // checked.
    EXPECT_FALSE(WaitFor([&] { return splash.isNull(); }, 100));
    EXPECT_TRUE(splash->isVisible());

    Button(splash, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return splash.isNull(); }, 2000));
}

TEST_F(SplashTest, ItsTimerClosesItAndAMissingPictureShowsNothing) {
    QPointer<CSplashWnd> splash = CSplash::Start(m_picture, 30);
    ASSERT_TRUE(splash);
    EXPECT_TRUE(WaitFor([&] { return splash.isNull(); }, 5000));

    // Counting the top-level widgets shows that a failed start leaves no hidden window behind,
    // which the null result alone would not tell.
    const int windows = static_cast<int>(QApplication::topLevelWidgets().size());
    EXPECT_EQ(CSplash::Start(m_dir.filePath("missing.png")), nullptr);
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windows);
}

}  // namespace
}  // namespace zv
