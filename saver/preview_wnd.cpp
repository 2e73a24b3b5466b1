/*
 * Draws one still picture inside a window that another program owns. CreateInParent embeds the
 * widget first and then places it; the picture is read on the first paint, and later paints only
 * stretch it to the current size.
 */
#include "saver/preview_wnd.h"

#include <QPainter>
#include <QWindow>

#include "saver/foreign_window.h"
#include "saver/saver_resources.h"

namespace zv {

QImage LoadPreviewPicture() {
    InitSaverResources();
    return QImage(QStringLiteral(":/saver/preview_131.bmp"));
}

CPreviewWnd::CPreviewWnd(bool autoDelete) : m_bAutoDelete(autoDelete) {
    setAttribute(Qt::WA_DeleteOnClose, m_bAutoDelete);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

CPreviewWnd::~CPreviewWnd() = default;

bool CPreviewWnd::CreateInParent(const QRect& rect, std::uint32_t parentId) {
    if (!EmbedInForeignWindow(*this, parentId)) return false;
    setGeometry(rect);
    return true;
}

void CPreviewWnd::paintEvent(QPaintEvent*) {
    if (!m_pBitmap) m_pBitmap = std::make_unique<QImage>(LoadPreviewPicture());
    QPainter painter(this);
    // A failed load is kept as a null image, so it is not tried again; the pane must still be
    // filled because WA_OpaquePaintEvent leaves the background to this method.
    if (m_pBitmap->isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), *m_pBitmap, m_pBitmap->rect());
}

}  // namespace zv
