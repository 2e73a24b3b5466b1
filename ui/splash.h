// The editor's splash screen: a 318 x 220 picture shown centred on the screen's
// work area, above other windows, for five seconds or until it is clicked with
// the left button (other buttons and keys do nothing). It runs on the GUI thread
// beside the main window, with its own timer, and never holds the main window up:
// it does not take the focus, does not keep the program running once the main
// window has closed, and deletes itself when it closes.
//
// The picture is read from its file (a resource path) for every paint and drawn
// over the whole window.
#pragma once

#include <QBasicTimer>
#include <QString>
#include <QWidget>

namespace zv {

class CSplashWnd : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 318;
    static constexpr int kHeight = 220;
    static constexpr int kShowMs = 5000;

    explicit CSplashWnd(QString picture, int showMs = kShowMs);

    // Timer 1 is running.
    bool IsTimerActive() const { return m_timer.isActive(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    QString m_picture;
    QBasicTimer m_timer;
};

class CSplash {
  public:
    // Shows the splash with the picture for showMs; null (and nothing shown) when
    // the picture cannot be read. The window deletes itself once closed.
    static CSplashWnd* Start(const QString& picture, int showMs = CSplashWnd::kShowMs);
};

}  // namespace zv
