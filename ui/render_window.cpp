#include "ui/render_window.h"

#include "platform/message_box.h"
#include "platform/wait_cursor.h"
#include "scene/standard_scene.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>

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
    EnsureEngine();
}

CRenderWnd::~CRenderWnd() {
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

void CRenderWnd::AttachPresentHook() {
    m_bPresented = false;
    m_context.m_pDevice->SetPresentHook([this](const rm::Device&) {
        m_bPresented = true;
        update();
    });
}

bool CRenderWnd::CreateDevice() {
    CWaitCursor wait;
    if (!EnsureEngine()) return false;
    rm::Engine& engine = *m_context.m_pD3DRM;

    // A device needs at least one pixel; the first real size change remakes it.
    m_context.m_pDevice = engine.CreateDevice(std::max(1, width()), std::max(1, height()));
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

    QPainter painter(this);
    const rm::Device* device = m_context.m_pDevice.get();
    if (!device || !m_bPresented) {
        painter.fillRect(event->rect(), BackgroundColor());
        return;
    }
    // The frame, straight from the device's buffer (no copy, no conversion:
    // its pixels are 0xFFRRGGBB, the window's own format), copied over what it
    // covers; only the rest of the window gets the background.
    const QRect frameRect(0, 0, device->GetWidth(), device->GetHeight());
    const QRegion rest = QRegion(event->rect()).subtracted(frameRect);
    for (const QRect& r : rest) painter.fillRect(r, BackgroundColor());
    const QRect dirty = event->rect() & frameRect;
    if (dirty.isEmpty()) return;
    const QImage frame(reinterpret_cast<const uchar*>(device->Framebuffer()), device->GetWidth(),
                       device->GetHeight(), device->GetWidth() * 4, QImage::Format_RGB32);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(dirty.topLeft(), frame, dirty);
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

    std::shared_ptr<rm::Device> device = engine.CreateDevice(cx, cy);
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
