/*
 * Runs the screensaver from start-up to exit. InitInstance sets the names, the message route and
 * the folders that later steps rely on, then hands over to one mode; true means that a window
 * exists and the event loop must run, false that the process ends. For a scene, the package is
 * chosen and unpacked before its window is created, and the window is painted before the tick
 * timer starts. Losing the main window, or the foreign window it sits in, ends the event loop.
 * CleanUp can be reached by several routes and does nothing the second time.
 */
#include "saver/saver_app.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/program_title.h"
#include "saver/foreign_window.h"
#include "saver/preview_wnd.h"
#include "saver/saver_resources.h"
#include "saver/saver_shell.h"
#include "saver/saver_texts.h"
#include "saver/saver_wnd.h"
#include "saver/settings_dlg.h"
#include "saver/termination.h"
#include "scene/scene_context.h"
#include "scene/scene_package.h"

#ifndef ZV_SAVER_DATA_DIR
#define ZV_SAVER_DATA_DIR ""
#endif

namespace zv {

namespace fs = std::filesystem;

namespace {

constexpr int kWatchPeriodMs = 250;
constexpr int kOwnWindowWidth = 800;
constexpr int kOwnWindowHeight = 600;

// Under XScreenSaver nobody could answer a dialog (the daemon holds the
// keyboard and the pointer): every message goes to standard error, where the
// daemon collects what its hacks say.
class StderrMessageBoxes : public MessageBoxService {
  public:
    // Gives the request's default answer at once, so the caller goes on without waiting for
    // anyone.
    int Show(const MessageBoxRequest& request) override {
        std::fprintf(stderr, "zvsaver: %s\n", request.text.c_str());
        return DefaultAnswer(request.flags);
    }
    void Beep() override {}
};

void Message(const std::string& text) {
    AfxMessageBox(text, MB_OK);
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A name of the data folder: no folder part in either spelling.
bool IsBareName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// Turns the refresh rate of the window's screen into a timer period: 60 Hz gives 1000 / 60 = 16.7,
// rounded to 17 ms, and 144 Hz gives 7 ms. Without a window the primary screen counts. A missing
// screen or a rate outside 24 to 240 Hz is taken as 60 Hz, so a reported rate of 0 does not reach
// the division.
int RefreshIntervalMs(const QWidget* window) {
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    qreal rate = screen ? screen->refreshRate() : 60.0;
    if (rate < 24.0 || rate > 240.0) rate = 60.0;
    return qMax(1, qRound(1000.0 / rate));
}

}  // namespace

CSaverApp::CSaverApp(SaverAppOptions options) : m_options(std::move(options)) {
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tickTimer, &QTimer::timeout, this, [this] {
        if (!OnIdle(0)) m_tickTimer.stop();
    });
}

// The order matters. The signal handler holds this object, so it goes first; the timers stop
// before the window they work on is deleted; the message service is unhooked while m_stderrBoxes
// still exists, since members are freed only after this body. If the main window is already gone,
// the QPointer is null and the delete does nothing.
CSaverApp::~CSaverApp() {
    EndOnTerminationSignals(nullptr);
    m_tickTimer.stop();
    m_watchTimer.stop();
    delete m_pMainWnd.data();
    if (m_stderrBoxes) SetMessageBoxService(nullptr);
    CleanUp();
}

void CSaverApp::CleanUp() {
    // An empty path means that nothing was unpacked or that it is already removed, so the watch
    // timer, the signal handler and the destructor may all call this.
    if (m_temp.Path().empty()) return;
    // Leave the folder before it goes.
    if (!m_strWindowsDir.empty())
        QDir::setCurrent(QString::fromStdString(m_strWindowsDir));
    else
        QDir::setCurrent(QDir::homePath());
    m_temp.Remove();
}

bool CSaverApp::InitInstance(const QStringList& args) {
    SetProgramTitle(kSaverTitle);
    // QStandardPaths builds the data and cache folders from these two names, so they must be set
    // before SaverDataDir and SaverCacheDir are called.
    QCoreApplication::setOrganizationName(QStringLiteral("NQD"));
    QCoreApplication::setApplicationName(QString::fromLatin1(kSaverTitle));
    QApplication::setWindowIcon(SaverIcon());

    RegisterPackageType();

    m_commandLine = ParseSaverCommandLine(args, std::getenv("XSCREENSAVER_WINDOW"));
    // Comes before the mode runs, so that the errors of RunScene already go to standard error.
    if (m_commandLine.UnderXScreenSaver()) {
        m_stderrBoxes = std::make_unique<StderrMessageBoxes>();
        SetMessageBoxService(m_stderrBoxes.get());
    }
    if (!m_commandLine.unknownOption.empty())
        std::fprintf(stderr, "zvsaver: ignoring the unknown option %s\n",
                     m_commandLine.unknownOption.c_str());

    m_strWindowsDir = m_options.windowsDir.empty() ? SaverDataDir() : m_options.windowsDir;
    InstallDefaultPackage(m_strWindowsDir, BundledPackage());
    // Registered before a mode can unpack anything; until then CleanUp finds no folder and returns
    // at once.
    EndOnTerminationSignals([this] { CleanUp(); });

    switch (m_commandLine.mode) {
        case SaverMode::Preview:
            return RunPreview();
        case SaverMode::Settings: {
            CSettingsDlg dialog(nullptr, m_strWindowsDir);
            m_pMainWnd = &dialog;
            dialog.DoModal();
            // The dialog has done its work by now, so false makes main skip the event loop and
            // return this 0. The other ways to a false result leave m_nExitCode at 1.
            m_nExitCode = 0;
            return false;
        }
        default:
            return RunScene();
    }
}

void CSaverApp::RegisterPackageType() {
    // An installed screensaver's package type comes with its installation: a copy in
    // the user's folder would outlive the program when it is removed.
    const QString installedTypes =
        QCoreApplication::applicationDirPath() + "/../share/mime/packages/zenvu.xml";
    if (m_options.registerShell && !QFileInfo::exists(installedTypes)) RegisterShellFiles(SaverShellFiles());
}

// A path from the options wins unchecked; otherwise the first folder that holds default.zvp is
// used. An empty result makes InstallDefaultPackage do nothing.
std::string CSaverApp::BundledPackage() const {
    if (!m_options.bundledPackage.empty()) return m_options.bundledPackage;
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const std::string& candidate :
         {std::string(ZV_SAVER_DATA_DIR), (exeDir + "/../share/zvsaver").toStdString(),
          (exeDir + "/../../examples/saver").toStdString()}) {
        // An empty folder name would turn into "/default.zvp", a file in the root of the file
        // system.
        if (candidate.empty()) continue;
        const std::string path = candidate + "/default.zvp";
        if (IsRegularFile(path)) return path;
    }
    return {};
}

PackageOptions CSaverApp::UnpackOptions() const {
    PackageOptions options;
    // What the unpacker reports takes the same route as this class's own messages: a box, or
    // standard error under XScreenSaver.
    options.m_message = [](const std::string& text) { Message(text); };
    return options;
}

bool CSaverApp::SelectPackage() {
    std::string windowsDir = m_strWindowsDir;
    std::string name = GetProfileString(kSettingsSection, kPackageEntry, kDefaultPackage);
    bool random = GetProfileInt(kSettingsSection, kRandomEntry, 0) != 0;
    // Options given on the command line replace both settings for this run; a
    // package given as a path brings its own folder.
    if (!m_commandLine.package.empty() || m_commandLine.random) {
        // A package given without -random switches a stored random choice off. With both, the
        // random pick replaces the given name but still draws from the folder of the given path.
        random = m_commandLine.random.value_or(false);
        if (!m_commandLine.package.empty()) {
            const fs::path given(m_commandLine.package);
            // For "scenes/demo.zvp" started in /home, name becomes demo.zvp and windowsDir
            // /home/scenes. The folder is made absolute here because the working directory changes
            // below.
            name = given.filename().string();
            if (given.has_parent_path()) {
                std::error_code error;
                windowsDir = fs::absolute(given.parent_path(), error).string();
            }
        }
    }

    if (windowsDir.empty() || !QDir::setCurrent(QString::fromStdString(windowsDir))) {
        Message(kMsgNoWindowsDir);
        return false;
    }

    if (random) {
        const QDir dir(QString::fromStdString(windowsDir));
        const QStringList packages = dir.entryList({QStringLiteral("*.zvp")}, QDir::Files, QDir::Unsorted);
        if (packages.isEmpty()) {
            Message("No packages found.");
            return false;
        }
        CRuntimeRandom generator;
        generator.Seed(static_cast<std::uint32_t>(std::time(nullptr)));
        // The check for an empty list above also keeps this modulo from dividing by zero.
        name = packages[generator.Rand() % packages.size()].toStdString();
    }

    // Windows finds the package whatever the letter case of its stored name.
    const std::string packagePath = IsBareName(name) ? SceneFilePath(windowsDir, name) : std::string();
    // A name with a folder part, such as "../x.zvp" in the stored settings, leaves packagePath
    // empty and is reported as not found.
    if (packagePath.empty() || !IsRegularFile(packagePath)) {
        Message("Unable to find " + name);
        return false;
    }

    const std::string cacheDir = m_options.cacheDir.empty() ? SaverCacheDir() : m_options.cacheDir;
    // The unpack folder becomes the working directory of the run, which is why CleanUp changes to
    // another one before removing it.
    if (!m_temp.Create(cacheDir) || !QDir::setCurrent(QString::fromStdString(m_temp.Path()))) {
        Message("Unable to create Temp directory");
        return false;
    }

    if (!UnpackFiles(packagePath, m_temp.Path(), UnpackOptions())) {
        Message("Error unpacking file");
        return false;
    }

    // The package is named after its scene, cut at the first ".".
    const std::string base = name.substr(0, name.find('.'));
    // A package demo.v2.zvp gives the base "demo", so its scene must be unpacked as demo.zvw.
    m_strSceneFile = SceneFilePath(m_temp.Path(), base + ".zvw");
    if (!IsRegularFile(m_strSceneFile)) {
        Message("Unable to find " + m_strSceneFile);
        return false;
    }
    return true;
}

bool CSaverApp::RunPreview() {
    if (!m_commandLine.windowId) {
        Message(m_commandLine.windowArgument.empty()
                    ? "No preview window given."
                    : "Unable to find window " + m_commandLine.windowArgument);
        return false;
    }
    const std::uint32_t id = *m_commandLine.windowId;
    const std::optional<QSize> size = ForeignWindowSize(id);
    auto* preview = new CPreviewWnd(true);
    if (!size || !preview->CreateInParent(QRect(QPoint(0, 0), *size), id)) {
        delete preview;
        Message("Unable to find window " + m_commandLine.windowArgument);
        return false;
    }
    m_bSaverRunning = 0;
    m_pMainWnd = preview;
    // Connected only after embedding succeeded, so deleting a failed preview above does not
    // trigger an exit. main turns off quitting on the last closed window, so the loop has to be
    // ended explicitly.
    connect(preview, &QObject::destroyed, this, [] { QCoreApplication::exit(0); });
    WatchForeignWindow(id, preview);
    return true;
}

bool CSaverApp::RunScene() {
    const SaverMode mode = m_commandLine.mode;
    std::uint32_t windowId = 0;
    if (mode == SaverMode::WindowId || mode == SaverMode::Root) {
        // Without XSCREENSAVER_WINDOW, -root means the real root window. A value that is no window
        // id gives 0 instead, and so the error below rather than a fallback to the root.
        if (mode == SaverMode::Root && m_commandLine.windowArgument.empty())
            windowId = RootWindowId();
        else
            windowId = m_commandLine.windowId.value_or(0);
        // Checked before SelectPackage, so a missing window costs no unpacking.
        if (windowId == 0 || !ForeignWindowSize(windowId)) {
            Message(m_commandLine.windowArgument.empty() && mode == SaverMode::WindowId
                        ? "No window given."
                        : "Unable to find window " + (m_commandLine.windowArgument.empty()
                                                          ? std::string("root")
                                                          : m_commandLine.windowArgument));
            return false;
        }
    }

    auto* window = new CSaverSceneWnd();
    m_pSceneWnd = window;
    if (!SelectPackage()) {
        Message("Error loading file.");
        delete window;
        return false;
    }
    // The first paint loads the scene from this path, so it is set before the window is created
    // and shown.
    window->m_strScenePath = m_strSceneFile;

    bool created = false;
    switch (mode) {
        case SaverMode::Root:
        case SaverMode::WindowId:
            created = window->CreateInWindow(windowId);
            break;
        case SaverMode::Window:
            created = window->CreateOwnWindow(kOwnWindowWidth, kOwnWindowHeight);
            break;
        default:
            created = window->CreateFullScreen();
            break;
    }
    if (!created) {
        Message("Error.");
        delete window;
        return false;
    }
    // Set only once creation succeeded. On the failures above the window is deleted on the spot,
    // and m_pSceneWnd, being a QPointer, clears itself.
    m_pMainWnd = window;
    // The saver window is the main window: the run ends with it.
    connect(window, &QObject::destroyed, this, [] { QCoreApplication::exit(0); });
    if (windowId != 0) WatchForeignWindow(windowId, window);
    ShowWindowNow(*window);
    StartTicking();
    return true;
}

// Blocks until the window is exposed or 3 seconds have passed, then paints synchronously, so that
// the caller starts ticking only afterwards.
void CSaverApp::ShowWindowNow(QWidget& window) {
    window.show();
    // The first paint builds the engine objects and loads the scene; a window
    // paints only once the display has mapped it, so wait for that (a few
    // seconds at most).
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 3000) {
        // User input stays queued meanwhile, so a key press cannot act on the window before it has
        // been painted.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(2);
    }
    window.repaint();
}

// Polls the foreign window four times a second to follow its size and notice its end. The
// disconnect drops an earlier watch, so the timer serves one window at a time.
void CSaverApp::WatchForeignWindow(std::uint32_t windowId, QWidget* child) {
    QPointer<QWidget> watched(child);
    disconnect(&m_watchTimer, &QTimer::timeout, this, nullptr);
    connect(&m_watchTimer, &QTimer::timeout, this, [this, windowId, watched] {
        const std::optional<QSize> size = ForeignWindowSize(windowId);
        if (!size) {
            // The window we draw in is gone: so is our reason to run.
            m_watchTimer.stop();
            CleanUp();
            QCoreApplication::exit(0);
            return;
        }
        // The child may be deleted while the timer still runs; the QPointer then reads null and
        // the resize is skipped.
        if (watched && watched->size() != *size) watched->resize(*size);
    });
    m_watchTimer.start(kWatchPeriodMs);
}

void CSaverApp::StartTicking() {
    // The period is taken once, from the screen the main window is on now, so m_pMainWnd must be
    // set before this call.
    m_tickTimer.start(RefreshIntervalMs(m_pMainWnd));
}

bool CSaverApp::OnIdle(int) {
    if (!m_bSaverRunning) return false;
    // While the scene window or its m_pD3DRM is missing the tick is left out, but true is still
    // returned, so the timer keeps running.
    if (m_pSceneWnd && m_pSceneWnd->Context().m_pD3DRM) m_pSceneWnd->Context().m_pD3DRM->Tick(1.0f);
    return true;
}

}  // namespace zv
