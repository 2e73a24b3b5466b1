#include "saver/saver_wnd.h"

#include <ctime>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimerEvent>

#include "platform/message_box.h"
#include "platform/system_metrics.h"
#include "saver/foreign_window.h"
#include "scene/standard_scene.h"

namespace zv {

namespace {

constexpr float kCameraDistance = -50.0f;
// Well below the shortest idle time a screen saver can be set to (one minute).
constexpr int kKeepAwakePeriodMs = 20000;

// A black window over one more screen, so nothing but the saver shows.
std::unique_ptr<QWidget> MakeBlanker(QScreen& screen) {
    auto blanker =
        std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                               Qt::BypassWindowManagerHint);
    blanker->setAttribute(Qt::WA_NoSystemBackground, false);
    QPalette palette = blanker->palette();
    palette.setColor(QPalette::Window, Qt::black);
    blanker->setPalette(palette);
    blanker->setAutoFillBackground(true);
    blanker->setCursor(Qt::BlankCursor);
    blanker->setGeometry(screen.geometry());
    blanker->show();
    return blanker;
}

}  // namespace

CSaverWnd::CSaverWnd(QWidget* parent) : CRenderWnd(parent) {
    // The object goes with its window.
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

CSaverWnd::~CSaverWnd() = default;

bool CSaverWnd::CreateFullScreen() {
    if (!EnsureEngine()) return false;
    m_bEndOnInput = true;
    m_bIgnoreOutsideClose = true;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::BypassWindowManagerHint);
    setWindowTitle(QString());
    setCursor(Qt::BlankCursor);
    setGeometry(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) m_blankers.push_back(MakeBlanker(*screen));
    }
    m_bFullScreen = true;
    // Another screen saver must not start over this one: what the user sees here
    // is the saver, and only input ends it.
    ResetServerScreenSaver();
    connect(&m_keepAwake, &QTimer::timeout, this, [] { ResetServerScreenSaver(); });
    m_keepAwake.start(kKeepAwakePeriodMs);
    show();
    raise();
    activateWindow();
    return true;
}

void CSaverWnd::TakeInput() {
    // Bypassing the window manager, the window gets the keys only by taking them.
    if (!m_bFullScreen || !isVisible()) return;
    grabKeyboard();
    grabMouse();
}

void CSaverWnd::ReleaseInput() {
    releaseKeyboard();
    releaseMouse();
}

bool CSaverWnd::CreateInWindow(std::uint32_t windowId) {
    if (!EnsureEngine()) return false;
    m_bEndOnInput = false;
    m_bIgnoreOutsideClose = false;
    setCursor(Qt::BlankCursor);
    return EmbedInForeignWindow(*this, windowId);
}

bool CSaverWnd::CreateOwnWindow(int width, int height) {
    if (!EnsureEngine()) return false;
    m_bEndOnInput = false;
    m_bIgnoreOutsideClose = false;
    setWindowTitle(QStringLiteral("ZVSaver"));
    resize(width, height);
    show();
    return true;
}

bool CSaverWnd::SetUpLightsAndCamera() {
    RenderContext& c = Context();
    return SetUpStandardScene(c, c.m_pDevice, kCameraDistance);
}

bool CSaverWnd::CreateScene() {
    const bool ok = SetUpLightsAndCamera();
    if (Context().m_pScene) Context().m_pScene->AddMoveCallback([](rm::Frame&, float) {});
    if (ok) TakeInput();
    return ok;
}

void CSaverWnd::PostClose() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bClosing = true;
            close();
        },
        Qt::QueuedConnection);
}

void CSaverWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!m_bEndOnInput) return;
    const QPoint at = event->position().toPoint();
    if (m_ptFirstMouse == QPoint(-1, -1)) {
        m_ptFirstMouse = at;
    } else if (at != m_ptFirstMouse) {
        PostClose();
    }
}

void CSaverWnd::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton b = event->button();
    if (m_bEndOnInput && (b == Qt::LeftButton || b == Qt::MiddleButton || b == Qt::RightButton)) PostClose();
    CRenderWnd::mousePressEvent(event);
}

void CSaverWnd::keyPressEvent(QKeyEvent* event) {
    // Keys held with Alt (Alt+F4 among them) are the system's, not the user's
    // way out of the saver.
    const bool system = (event->modifiers() & Qt::AltModifier) || event->key() == Qt::Key_Alt;
    if (m_bEndOnInput && !system) PostClose();
    CRenderWnd::keyPressEvent(event);
}

void CSaverWnd::closeEvent(QCloseEvent* event) {
    if (m_bIgnoreOutsideClose && !m_bClosing) {
        event->ignore();
        return;
    }
    m_blankers.clear();
    m_keepAwake.stop();
    ReleaseInput();
    CRenderWnd::closeEvent(event);
}

// ---- CSaverSceneWnd ----

void CSaverSceneWnd::BoxSink::ShowMessage(const std::string& text) {
    m_window.ReleaseInput();
    AfxMessageBox(text, MB_OK);
    m_window.TakeInput();
}

CSaverSceneWnd::CSaverSceneWnd(QWidget* parent) : CSaverWnd(parent), m_sink(*this), m_document(Context()) {
    Context().m_pMessages = &m_sink;
    // The screensaver's motion differs from run to run.
    Context().m_random.Seed(static_cast<std::uint32_t>(std::time(nullptr)));
}

CSaverSceneWnd::~CSaverSceneWnd() {
    m_timer.stop();
    m_stream.Close();
    m_document.DeleteAllObjects();
    Context().m_pMessages = nullptr;
}

bool CSaverSceneWnd::CreateScene() {
    if (!SetUpLightsAndCamera()) return false;
    // Reads the header into the scene and hangs the motion step on the scene frame.
    if (!m_stream.OpenScene(m_document, m_strScenePath, m_strError)) return false;
    m_timer.start(kRecordPeriodMs, this);
    TakeInput();
    return true;
}

void CSaverSceneWnd::OnTimer() {
    if (m_stream.HasPending()) {
        m_stream.ReadNextRecord(m_document);
        return;
    }
    m_timer.stop();
    m_stream.Close();
}

void CSaverSceneWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId()) OnTimer();
    CSaverWnd::timerEvent(event);
}

}  // namespace zv
