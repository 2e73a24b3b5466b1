#include "editor/app/zen_vu_app.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include "editor/app/editor_resources.h"
#include "editor/app/editor_shell.h"
#include "editor/commands/command_ids.h"
#include "editor/commands/string_table.h"
#include "export/build_info.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/program_title.h"
#include "platform/shell_registration.h"
#include "ui/about_dlg.h"
#include "ui/splash.h"

#ifndef ZV_DATA_DIR
#define ZV_DATA_DIR ""
#endif

namespace zv {

namespace {

CZenVuApp* g_app = nullptr;

// Events after which the scene is rendered: what the user does, and a window
// appearing, changing size or going away. Paints, timers and the render's own
// updates are not, so the passes do not feed themselves. A dialog or popup that
// closes counts: the command that opened it goes on once it is gone (a message
// box's button clicks on a timer, so its last input may come before that), and
// what the command then changes must be drawn.
bool IsActivity(QObject* watched, QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
            return true;
        case QEvent::Resize:
            // Any widget: a resize of the view alone (its frame's layout
            // changing) gives it a new device that must be drawn.
            return watched->isWidgetType();
        case QEvent::Show:
        case QEvent::Hide:
            return watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow();
        default:
            return false;
    }
}

}  // namespace

CZenVuApp::CZenVuApp(ViewFactory viewFactory, AppOptions options)
    : m_viewFactory(std::move(viewFactory)), m_options(options) {
    g_app = this;
    m_animationTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_animationTimer, &QTimer::timeout, this, &CZenVuApp::AnimationStep);
}

CZenVuApp::~CZenVuApp() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    delete m_splash.data();
    m_animationTimer.stop();
    m_frame.reset();
    if (g_app == this) g_app = nullptr;
}

CZenVuApp* CZenVuApp::Instance() {
    return g_app;
}

bool CZenVuApp::InitInstance(const QStringList& args) {
    const QString launchDir = QDir::currentPath();
    SetProgramTitle(LoadStringResource(kIdsProgramTitle));
    QCoreApplication::setOrganizationName(QStringLiteral("NQD"));
    QCoreApplication::setApplicationName(QString::fromStdString(ProgramTitle()));

    m_recentFiles.ReadList();
    RegisterShellAndProgramDir(QCoreApplication::applicationFilePath());

    m_frame = std::make_unique<CZenVuFrm>(m_viewFactory, &m_recentFiles);
    m_frame->SetAppCommandTarget(this);
    m_frame->SetOpenDocumentHandler([this](const std::string& path) { OpenDocumentFile(path); });

    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CZenVuApp::OnAboutToBlock);
        }
    }

    if (args.size() < 2) {
        StartSplash();
        m_frame->show();
        // Without a window manager the window mapped last is on top.
        if (m_splash) m_splash->raise();
    } else {
        m_frame->show();
        PaintViewNow();
        OpenArgument(args[1], launchDir);
    }
    return true;
}

void CZenVuApp::RegisterShellAndProgramDir(const QString& exePath) {
    const QString exeDir = QFileInfo(exePath).absolutePath();
    // An installed editor's entry and file types come with its installation: a copy
    // in the user's folder would outlive the program when it is removed.
    const bool installed = QFileInfo::exists(exeDir + "/../share/applications/zenvu.desktop");
    if (m_options.registerShell && !installed) RegisterShellFiles(EditorShellFiles(exePath.toStdString()));

    const std::string dataDir = FindDataDir({ZV_DATA_DIR, (exeDir + "/../../examples").toStdString(),
                                             (exeDir + "/../examples").toStdString(),
                                             (exeDir + "/../share/zenvu/examples").toStdString()});
    m_strProgramDir = DocumentsProgramDir(ProgramTitle());
    PrepareProgramDir(m_strProgramDir, dataDir);
    SetProgramDir(m_strProgramDir);
    QDir::setCurrent(QString::fromStdString(m_strProgramDir));
}

void CZenVuApp::PaintViewNow() {
    // The view makes its scene on its first paint, and a window paints only once the
    // display has mapped it: wait for that (a few seconds at most), then paint, so
    // that the scene exists before anything is loaded into it.
    QElapsedTimer waited;
    waited.start();
    while (!(m_frame->windowHandle() && m_frame->windowHandle()->isExposed()) && waited.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(2);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (SceneViewApi* view = m_frame->View(); view && view->Widget()) view->Widget()->repaint();
}

void CZenVuApp::StartSplash() {
    if (!m_options.showSplash) return;
    InitEditorResources();
    m_splash = CSplash::Start(QStringLiteral(":/editor/bitmaps/146.png"));
}

void CZenVuApp::OpenArgument(const QString& argument, const QString& launchDir) {
    SceneViewApi* view = m_frame->View();
    if (!view) return;
    // The argument names a file from where the program was started, in its own case.
    // Its folder becomes current, as the file dialogs leave it, so that the files a
    // scene names by bare name are found beside it.
    // Then it is named by its bare name, as a file dialog names what it chose:
    // a mesh keeps that name in the scene, and a scene's title shows it.
    const QFileInfo file(QDir(launchDir), argument);
    std::string path = file.absoluteFilePath().toStdString();
    if (file.absoluteDir().exists() && QDir::setCurrent(file.absolutePath()) && !file.fileName().isEmpty())
        path = file.fileName().toStdString();
    if (argument.right(3).compare(QStringLiteral("zvw"), Qt::CaseInsensitive) == 0) {
        view->OpenScene(path);
    } else if (!view->LoadMesh(path)) {
        const std::string detail = view->LastLoadError();
        AfxMessageBox(detail.empty() ? "Unable to load mesh" : "Unable to load mesh\n" + detail, MB_OK);
    }
}

bool CZenVuApp::OnIdle(int count) {
    SceneViewApi* view = m_frame ? m_frame->View() : nullptr;
    if (!view || !view->RenderPass()) return false;
    if (view->IsAnimating()) return true;
    // The framework asks for more idle time for the first pass only.
    return count == 0;
}

void CZenVuApp::OpenDocumentFile(const std::string& path) {
    if (m_frame) m_frame->OpenDocument(path);
}

AboutBoxInfo CZenVuApp::AboutInfo() {
    InitEditorResources();
    QIcon icon;
    for (int size : {32, 48, 128}) icon.addFile(QStringLiteral(":/editor/icons/128_%1.png").arg(size));
    return {AboutLayout::Editor, QString::fromUtf8(LoadStringResource(kIdsAboutTitle)),
            QStringLiteral("Written by ") +
                QString::fromUtf8(kAuthorCredit.data(), static_cast<qsizetype>(kAuthorCredit.size())),
            icon};
}

void CZenVuApp::OnAppAbout() {
    CAboutDlg dialog(AboutInfo(), m_frame.get());
    dialog.DoModal();
}

bool CZenVuApp::HasCommand(int id) const {
    return id == cmd::kAppAbout;
}

bool CZenVuApp::OnCommand(int id) {
    if (id != cmd::kAppAbout) return false;
    OnAppAbout();
    return true;
}

bool CZenVuApp::eventFilter(QObject* watched, QEvent* event) {
    if (IsActivity(watched, event->type())) m_bInputSeen = true;
    return false;
}

void CZenVuApp::OnAboutToBlock() {
    if (!m_bInputSeen || m_bPassQueued) return;
    m_bInputSeen = false;
    m_bPassQueued = true;
    // Queued, so the passes run as ordinary events and not inside the dispatcher.
    QMetaObject::invokeMethod(this, &CZenVuApp::RunIdlePasses, Qt::QueuedConnection);
}

void CZenVuApp::RunIdlePasses() {
    m_bPassQueued = false;
    SceneViewApi* view = m_frame ? m_frame->View() : nullptr;
    // While the animation runs its steps come from the timer alone: input must
    // not add steps, or moving the mouse would speed the scene up.
    if (m_animationTimer.isActive() && view && view->IsAnimating()) return;
    if (!OnIdle(0)) return;
    if (view && view->IsAnimating()) {
        if (!m_animationTimer.isActive()) m_animationTimer.start(RefreshIntervalMs());
        return;
    }
    OnIdle(1);
}

void CZenVuApp::AnimationStep() {
    SceneViewApi* view = m_frame ? m_frame->View() : nullptr;
    if (!view || !view->IsAnimating() || !view->RenderPass()) m_animationTimer.stop();
}

int CZenVuApp::RefreshIntervalMs() const {
    const QScreen* screen =
        m_frame && m_frame->screen() ? m_frame->screen() : QGuiApplication::primaryScreen();
    qreal rate = screen ? screen->refreshRate() : 60.0;
    if (rate < 24.0 || rate > 240.0) rate = 60.0;
    return qMax(1, qRound(1000.0 / rate));
}

}  // namespace zv
