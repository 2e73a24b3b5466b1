// CPreviewWnd: the screensaver's still preview inside another program's window
// (the preview pane of a settings program). It shows the preview picture
// (bitmap 131, 158 × 118: a rendered object on a dark background, the
// program's name down a blue strip at the left) stretched over its whole
// client area, loaded on the first paint and kept. It takes no input, runs no
// timer and uses no engine. With auto-delete set it deletes itself once its
// window is gone.
#pragma once

#include <cstdint>
#include <memory>

#include <QImage>
#include <QRect>
#include <QWidget>

namespace zv {

class CPreviewWnd : public QWidget {
  public:
    explicit CPreviewWnd(bool autoDelete);
    ~CPreviewWnd() override;

    // Puts the window into the foreign window parentId at rect. False when there
    // is no such window.
    bool CreateInParent(const QRect& rect, std::uint32_t parentId);

    // The picture once painted, null before.
    const QImage* Bitmap() const { return m_pBitmap.get(); }

    static constexpr int kPictureWidth = 158;
    static constexpr int kPictureHeight = 118;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::unique_ptr<QImage> m_pBitmap;
    bool m_bAutoDelete;
};

// Bitmap 131, the preview picture.
QImage LoadPreviewPicture();

}  // namespace zv
