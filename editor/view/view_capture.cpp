// The scene view's pixels: Save Bitmap, the BMP of the whole client area, and
// Copy Area, a rectangle of it on the clipboard. Both read the view's own last
// rendered frame (the device's framebuffer), never the screen, so a window
// lying over the view or the Copy Area outline is never captured, and they
// work where the screen cannot be read at all.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

#include "editor/commands/command_ids.h"
#include "editor/view/scene_view.h"
#include "export/bmp_file.h"
#include "platform/clipboard.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/wait_cursor.h"

namespace zv {

namespace {

constexpr int kSaveBitmapDelayMs = 100;

// Swallows what the user does while it lives, in every window of the program,
// and lets everything else through: paints, timers, the render pump's passes.
class InputBlocker : public QObject {
  public:
    InputBlocker() {
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }
    ~InputBlocker() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletMove:
            case QEvent::TabletRelease:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

// The background colour where there is no frame (before the first one, or
// beyond a device not yet resized).
QImage CZenVuWnd::ClientImage() const {
    const int width = this->width(), height = this->height();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(BackgroundColor());
    const rm::Device* device = Context().m_pDevice.get();
    if (!device || !HasPresentedFrame()) return image;
    const int w = std::min(width, device->GetWidth()), h = std::min(height, device->GetHeight());
    const std::uint32_t* framebuffer = device->Framebuffer();
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = framebuffer + static_cast<std::size_t>(y) * device->GetWidth();
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = 0xFF000000u | row[x];
    }
    return image;
}

void CZenVuWnd::RegisterCaptureCommands() {
    RegisterCommand(cmd::kSaveBitmap, [this] { OnSaveBitmap(); });
}

void CZenVuWnd::OnSaveBitmap() {
    CFileDialog dialog(false, "*.bmp", {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Background Files (*.bmp)|*.bmp||");
    if (dialog.DoModal() != IDOK) return;
    // The dialog has made the chosen folder current.
    m_strPendingBitmap = dialog.GetFileName();
    // Gives the window time to repaint what the dialog covered. A second Save
    // Bitmap before the timer fired restarts it with the newer name.
    if (m_nBitmapTimer) killTimer(m_nBitmapTimer);
    m_nBitmapTimer = startTimer(kSaveBitmapDelayMs);
}

void CZenVuWnd::timerEvent(QTimerEvent* event) {
    if (m_nBitmapTimer && event->timerId() == m_nBitmapTimer) {
        killTimer(m_nBitmapTimer);
        m_nBitmapTimer = 0;
        // Nothing is reported: a file that cannot be written is simply missing.
        (void)SaveViewBitmap(m_strPendingBitmap);
    }
    CRenderWnd::timerEvent(event);
}

bool CZenVuWnd::SaveViewBitmap(const std::string& fileName) {
    CWaitCursor wait;
    const int w = width(), h = height();
    if (w <= 0 || h <= 0 || fileName.empty()) return false;
    const QImage image = ClientImage();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::copy(line, line + w, pixels.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    return SaveBmpFile(fileName, pixels.data(), w, h);
}

bool CZenVuWnd::CopyAreaToClipboard(const QRect& area) {
    CWaitCursor wait;
    // The window repaints meanwhile (the outline goes, the scene keeps
    // rendering); the pixels are read from the frame after the wait. What the
    // user does in the meantime is ignored: a command run now (a toolbar
    // button, a shortcut) would change the scene under the pending copy.
    if (m_nCopyAreaDelayMs > 0) {
        QPointer<CZenVuWnd> self(this);
        const InputBlocker blocker;
        QEventLoop loop;
        QTimer::singleShot(m_nCopyAreaDelayMs, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
        if (!self) return true;
    }
    // An empty rectangle gives no bitmap; the clipboard keeps what it held.
    if (area.isEmpty()) return true;
    // Parts of the rectangle outside the client area come out black.
    const QImage image = ClientImage().copy(area);
    SetClipboardImage(image);
    return true;
}

}  // namespace zv
