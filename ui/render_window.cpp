#include "ui/render_window.h"

#include "platform/message_box.h"
#include "platform/wait_cursor.h"
#include "scene/standard_scene.h"
#include "ui/x_frame_presenter.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

namespace zv {

namespace {

int ChannelByte(float channel) {
    return static_cast<int>(channel * 255.0f);
}

}  // namespace

CRenderWnd::CRenderWnd(QWidget* parent) : QWidget(parent) {
    // The window paints every pixel itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    SetDirectPresent(true);
    EnsureEngine();
}

CRenderWnd::~CRenderWnd() {
    if (m_context.m_pDevice) {
        // Others may still hold the device: it must not call back into this window.
        m_context.m_pDevice->SetPresentHook({});
        m_context.m_pDevice->SetPresentWait({});
    }
    // Release in the order the engine objects were made against: pivot and
    // scene before the device, the engine last.
    m_context.m_pPivot.reset();
    m_context.m_pScene.reset();
    m_context.m_pViewport.reset();
    m_context.m_pDevice.reset();
    m_context.m_pCamera.reset();
    m_context.m_pLightDirectional.reset();
    m_context.m_pLightAmbient.reset();
    m_context.m_pD3DRM.reset();
}

void CRenderWnd::ShowMessage(const std::string& text) {
    AfxMessageBox(text, MB_OK);
}

bool CRenderWnd::EnsureEngine() {
    if (m_context.m_pD3DRM) return true;
    m_context.m_pD3DRM = rm::Engine::Create();
    if (!m_context.m_pD3DRM) {
        ShowMessage("Direct3DRMCreate() failed");
        return false;
    }
    return true;
}

int CRenderWnd::DisplayDepth() const {
    const QScreen* s = screen();
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->depth() : 32;
}

void CRenderWnd::OnCreateFailed() {
    // Posted, as a quit message is: the first paint may come before the event
    // loop runs (a program that paints at once to load its argument), and an
    // exit asked for then would be forgotten, leaving the program without a scene.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void CRenderWnd::SetDirectPresent(bool on) {
    m_bDirect = on && XFramePresenter::Usable();
    if (m_bDirect) {
        // The window alone needs an X window of its own, not its neighbours.
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        setAttribute(Qt::WA_NativeWindow);
    } else {
        m_presenter.reset();
    }
    setAttribute(Qt::WA_PaintOnScreen, m_bDirect);
    setAttribute(Qt::WA_NoSystemBackground, m_bDirect);
}

void CRenderWnd::PaintOverlay(QPainter& /*painter*/) {}

bool CRenderWnd::event(QEvent* event) {
    const bool inside = m_bDirect && !isWindow();
    switch (event->type()) {
        case QEvent::WinIdChange:
            if (inside && windowHandle()) windowHandle()->setFlag(Qt::WindowTransparentForInput, true);
            break;
        case QEvent::Enter:
        case QEvent::CursorChange:
            if (inside && (event->type() == QEvent::Enter || underMouse()) && window()->windowHandle())
                window()->windowHandle()->setCursor(cursor());
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void CRenderWnd::AttachPresentHook() {
    m_bPresented = false;
    m_context.m_pDevice->SetPresentHook([this](const rm::Device& device) {
        // The first frame, with the background around it; marks over a frame
        // (and where they were) may lie anywhere.
        if (!m_bPresented || m_bOverlayShown || HasOverlay()) {
            m_bPresented = true;
            update();
            return;
        }
        // What the frame changed; Qt gathers the areas of frames not yet shown.
        for (const rm::DeviceRect& r : device.GetChangedArea()) update(r.x, r.y, r.width, r.height);
    });
    // The server may still be copying the last frame shown out of the
    // device's memory when the next one is drawn there.
    m_context.m_pDevice->SetPresentWait([this] {
        if (m_presenter) m_presenter->Wait();
    });
}

std::shared_ptr<rm::Device> CRenderWnd::MakeDevice(int width, int height) {
    rm::ColorMemory memory;
    if (m_bDirect) memory = XFrameMemory(width, height);
    return m_context.m_pD3DRM->CreateDevice(width, height, std::move(memory));
}

bool CRenderWnd::CreateDevice() {
    CWaitCursor wait;
    if (!EnsureEngine()) return false;
    rm::Engine& engine = *m_context.m_pD3DRM;

    // A device needs at least one pixel; the first real size change remakes it.
    m_context.m_pDevice = MakeDevice(std::max(1, width()), std::max(1, height()));
    if (!m_context.m_pDevice) {
        ShowMessage("CreateDeviceFromClipper() failed");
        return false;
    }
    AttachPresentHook();
    rm::Device& device = *m_context.m_pDevice;
    device.SetQuality(rm::kShadeGouraud | rm::kLightOn | rm::kFillSolid);

    const int depth = DisplayDepth();
    if (depth == 16 || depth == 24 || depth == 32) {
        const std::uint32_t shades = depth == 16 ? 32 : 256;
        device.SetShades(shades);
        engine.SetDefaultTextureColors(64);
        engine.SetDefaultTextureShades(shades);
        device.SetDither(false);
    }

    if (!CreateSceneRoot(m_context)) {
        ShowMessage(m_strError);
        return false;
    }

    if (!CreateScene()) {
        ShowMessage(m_strError);
        return false;
    }
    return true;
}

QColor CRenderWnd::BackgroundColor() const {
    if (!m_context.m_pScene) return QColor(0, 0, 0);
    const rm::D3DCOLOR c = m_context.m_pScene->GetSceneBackground();
    return QColor(ChannelByte(rm::ColorGetRed(c)), ChannelByte(rm::ColorGetGreen(c)),
                  ChannelByte(rm::ColorGetBlue(c)));
}

void CRenderWnd::paintEvent(QPaintEvent* event) {
    if (window()->isMinimized()) return;
    if (m_bFirstPaint) {
        // Cleared before the set-up runs: a message box it shows may paint again.
        m_bFirstPaint = false;
        if (!CreateDevice()) OnCreateFailed();
    }

    // A painter Qt redirects elsewhere (a grab of the window) paints as usual.
    const bool onScreen = !redirected(nullptr);
    if (onScreen) m_bOverlayShown = HasOverlay();
    if (m_bDirect && onScreen && PresentDirect(event->region())) return;

    QPainter painter(this);
    const rm::Device* device = m_context.m_pDevice.get();
    if (!device || !m_bPresented) {
        painter.fillRect(event->rect(), BackgroundColor());
        PaintOverlay(painter);
        return;
    }
    // The frame, straight from the device's buffer (no conversion: its pixels
    // are 0xFFRRGGBB, the window's own format), copied over what it covers;
    // only the rest of the window gets the background.
    const QRect frameRect(0, 0, device->GetWidth(), device->GetHeight());
    const QRegion rest = event->region().subtracted(frameRect);
    for (const QRect& r : rest) painter.fillRect(r, BackgroundColor());
    const QRegion dirty = event->region() & frameRect;
    if (!dirty.isEmpty()) {
        const QImage frame(reinterpret_cast<const uchar*>(device->Framebuffer()), device->GetWidth(),
                           device->GetHeight(), device->GetWidth() * 4, QImage::Format_RGB32);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : dirty) painter.drawImage(r.topLeft(), frame, r);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    PaintOverlay(painter);
}

bool CRenderWnd::PresentDirect(const QRegion& dirty) {
    if (!m_presenter) m_presenter = XFramePresenter::ForWindow(static_cast<std::uint32_t>(winId()));
    if (!m_presenter) {
        // A window of another pixel layout than the screen's: through Qt.
        SetDirectPresent(false);
        update();
        return false;
    }
    const rm::Device* device = m_context.m_pDevice.get();
    const QRect frameRect =
        device && m_bPresented ? QRect(0, 0, device->GetWidth(), device->GetHeight()) : QRect();
    const QRegion shown = dirty & frameRect;
    if (!HasOverlay()) {
        for (const QRect& r : dirty.subtracted(frameRect)) m_presenter->Fill(r, BackgroundColor());
        if (!shown.isEmpty()) {
            const std::uint32_t* pixels = device->Framebuffer();
            for (const QRect& r : shown) m_presenter->Put(pixels, device->GetWidth(), device->GetHeight(), r);
        }
        m_presenter->Flush();
        return true;
    }

    // Frame and marks are put together in a buffer of the window's size, which
    // the server may still be reading from the last time.
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return true;
    m_presenter->Wait();
    if (!m_compose.pixels || m_composeWidth != w || m_composeHeight != h) {
        m_compose = XFrameMemory(w, h);
        if (!m_compose.pixels) {
            std::shared_ptr<std::uint32_t[]> own(new std::uint32_t[static_cast<std::size_t>(w) * h]);
            m_compose = {own.get(), std::move(own)};
        }
        m_composeWidth = w;
        m_composeHeight = h;
    }
    QImage compose(reinterpret_cast<uchar*>(m_compose.pixels), w, h, w * 4, QImage::Format_RGB32);
    {
        QPainter painter(&compose);
        painter.setClipRegion(dirty);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : dirty.subtracted(frameRect)) painter.fillRect(r, BackgroundColor());
        if (!shown.isEmpty()) {
            const QImage frame(reinterpret_cast<const uchar*>(device->Framebuffer()), device->GetWidth(),
                               device->GetHeight(), device->GetWidth() * 4, QImage::Format_RGB32);
            for (const QRect& r : shown) painter.drawImage(r.topLeft(), frame, r);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        PaintOverlay(painter);
    }
    for (const QRect& r : dirty) m_presenter->Put(m_compose.pixels, w, h, r);
    m_presenter->Flush();
    return true;
}

void CRenderWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_context.m_pDevice) return;
    const int cx = event->size().width(), cy = event->size().height();
    if (cx <= 0 || cy <= 0) return;
    const int currentW =
        m_context.m_pViewport ? m_context.m_pViewport->GetWidth() : m_context.m_pDevice->GetWidth();
    const int currentH =
        m_context.m_pViewport ? m_context.m_pViewport->GetHeight() : m_context.m_pDevice->GetHeight();
    if (currentW == cx && currentH == cy) return;

    rm::Engine& engine = *m_context.m_pD3DRM;
    const rm::Device& old = *m_context.m_pDevice;
    const bool dither = old.GetDither();
    const rm::RenderQuality quality = old.GetQuality();
    const std::uint32_t shades = old.GetShades();

    std::shared_ptr<rm::Device> device = MakeDevice(cx, cy);
    if (!device) {
        // Keep drawing into the old device rather than into none.
        ShowMessage("CreateDeviceFromClipper() failed");
        return;
    }
    m_context.m_pViewport.reset();
    m_context.m_pDevice = std::move(device);
    AttachPresentHook();
    m_context.m_pDevice->SetDither(dither);
    m_context.m_pDevice->SetQuality(quality);
    m_context.m_pDevice->SetShades(shades);
    m_context.m_pViewport =
        engine.CreateViewport(m_context.m_pDevice, m_context.m_pCamera, 0, 0, m_context.m_pDevice->GetWidth(),
                              m_context.m_pDevice->GetHeight());
}

}  // namespace zv
