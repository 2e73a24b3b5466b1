/*
 * Checks that a picture has a readable size, then builds a borderless window for it, centres it
 * and paints it at once. After that the window looks after itself: the timer running out or a left
 * click closes it, and closing deletes it. The pointer that Start returns is good only until then.
 */
#include "ui/splash.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

namespace zv {

CSplashWnd::CSplashWnd(QString picture, int showMs)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(std::move(picture)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    // The picture covers every pixel: no background to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::WaitCursor);
    setFixedSize(kWidth, kHeight);
    // The time counts from construction, not from the first paint.
    m_timer.start(showMs, this);
}

void CSplashWnd::paintEvent(QPaintEvent* /*event*/) {
    const QImage image(m_picture);
    QPainter painter(this);
    // The window promises opaque painting, so a picture that fails to decode must still fill every
    // pixel.
    if (image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, image.size() != size());
    painter.drawImage(rect(), image, image.rect());
}

void CSplashWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_timer.stop();
    close();
}

void CSplashWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats until it is stopped.
    m_timer.stop();
    close();
}

CSplashWnd* CSplash::Start(const QString& picture, int showMs) {
    // An unreadable picture gives an invalid size, which counts as empty.
    if (QImageReader(picture).size().isEmpty()) return nullptr;
    auto* splash = new CSplashWnd(picture, showMs);
    // Centred on the work area of the screen the program starts on.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = splash->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        splash->move(frame.topLeft());
    }
    splash->show();
    // Paints now instead of waiting for the event loop.
    splash->repaint();
    return splash;
}

}  // namespace zv
