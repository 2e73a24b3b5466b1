// editor_present_bench: frames per second the editor presents while it
// animates the demo scene full screen, and what each frame costs it.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" editor_present_bench [--seconds S] [--plain]
//
// The real editor (application, main frame, scene view) in this process, on a
// home folder of its own: it opens examples/demo/demo.zvw, goes full screen
// (View > Full Screen) and animates (Animate), its own timer stepping the
// scene at the screen's refresh rate. Over S seconds (default 5) after one
// second to settle, counted: the view's paints (frames presented) and the
// processor time of the program's main thread (which renders with the worker
// pool and presents), given per frame and as a share of the time. --plain makes the view present through Qt
// instead of straight through the X server. Compare with present_bench's render figure for the same scene:
// what the editor spends on a frame beyond rendering it is presenting and its own bookkeeping.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include "editor/app/zen_vu_app.h"
#include "editor/commands/command_ids.h"
#include "editor/view/create_scene_view.h"
#include "ui/render_window.h"

namespace {

// Of this thread, the one that drives the renders and presents: the
// rasterizer's workers wait for work by spinning a while, which would count.
double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the paints of one widget.
class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++m_paints;
        return QObject::eventFilter(watched, event);
    }
    long m_paints = 0;
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    bool plain = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plain") {
            plain = true;
        } else if (arg == "--seconds" && i + 1 < argc && (seconds = std::atof(argv[i + 1])) > 0) {
            ++i;
        } else {
            std::fprintf(stderr, "usage: editor_present_bench [--seconds S] [--plain]\n");
            return 2;
        }
    }
    // The editor writes its settings and copies its samples into the home folder.
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit().constData(), 1);

    QApplication application(argc, argv);
    zv::CZenVuApp app(zv::CreateSceneView, zv::AppOptions{false, false});
    QDir::setCurrent(QStringLiteral(ZV_DEMO_FOLDER));
    app.InitInstance({QStringLiteral("zenvu"), QStringLiteral("demo.zvw")});
    zv::CZenVuFrm* frame = app.MainFrame();
    if (!frame || !frame->View() || frame->View()->ObjectCount() == 0) {
        std::fprintf(stderr, "editor_present_bench: the demo scene could not be opened\n");
        return 1;
    }
    QWidget* view = frame->View()->Widget();
    if (auto* window = dynamic_cast<zv::CRenderWnd*>(view); window && plain) window->SetDirectPresent(false);
    PaintCounter counter;
    view->installEventFilter(&counter);
    QTimer::singleShot(0, [&] {
        frame->DispatchCommand(zv::cmd::kAnimate);
        frame->EnterFullScreen();
    });

    QSize viewSize;  // when the count starts (the frame leaves full screen as the program ends)
    long paints0 = 0;
    double cpu0 = 0;
    QElapsedTimer clock;
    QTimer::singleShot(1000, [&] {
        viewSize = view->size();
        paints0 = counter.m_paints;
        cpu0 = ProcessorSeconds();
        clock.start();
    });
    QTimer::singleShot(static_cast<int>(1000 + seconds * 1000), [&] { QApplication::quit(); });
    QApplication::exec();

    const double elapsed = clock.elapsed() / 1000.0;
    const long frames = counter.m_paints - paints0;
    const double cpu = ProcessorSeconds() - cpu0;
    const zv::CRenderWnd* window = dynamic_cast<const zv::CRenderWnd*>(view);
    std::printf(
        "editor, demo scene, view %dx%d, %s\n", viewSize.width(), viewSize.height(),
        window && window->IsDirectPresent() ? "presented through the X server" : "presented through Qt");
    if (frames <= 0 || elapsed <= 0) {
        std::printf("no frames presented\n");
        return 1;
    }
    std::printf("frames presented     %8.1f fps\n", frames / elapsed);
    std::printf("main thread per frame %7.2f ms (busy %.0f %% of the time)\n", 1000 * cpu / frames,
                100 * cpu / elapsed);
    return 0;
}
