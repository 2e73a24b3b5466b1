// present_bench: what putting a finished frame on the screen costs, against
// rendering it.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" present_bench [--size WxH] [--seconds S] [--plain]
//
// The demo scene (examples/demo/demo.zvw) animating in the render window that
// the editor's view and the screensaver draw in (CRenderWnd), full screen at
// the given size (default 1920x1080), one motion step per frame as while
// animating. Timed over about S seconds (default 3) each, alternating twice:
//   render   Move, Clear, Render and Update of the device, nothing painted;
//   present  the same, and the window painted as the program's event loop
//            paints it (the areas the frame changed) and the X server done
//            with it before the next frame (a round trip; with ZV_NO_SYNC=1 in
//            the environment, no round trip: the client's part alone, the
//            server copying the picture meanwhile).
// The window presents as the programs' do: straight through the X server
// where it can (shared memory), or with --plain through Qt's backing store.
// Printed: frames per second of each, what presenting adds to a frame, also
// as a share of the render's frame time (target: at most a third), and the
// share of the frame presented on average.
//
// With --frames N, just N frames (after the first paint) of presenting, or of
// rendering alone with --render-only, for counting the work done, the X
// server's too, e.g. with one rendering thread (--threads 1):
//   perf stat -e instructions present_bench --frames 300 --threads 1
//   perf stat -e instructions -p <Xvfb's process> -- present_bench --frames 300 --threads 1
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "scene/motion.h"
#include "scene/scene_document.h"
#include "scene/scene_file.h"
#include "scene/standard_scene.h"
#include "ui/render_window.h"

namespace {

using Clock = std::chrono::steady_clock;

class DemoWindow : public zv::CRenderWnd {
  public:
    bool CreateScene() override {
        zv::SceneContext& context = Context();
        if (!zv::SetUpStandardScene(context, context.m_pDevice)) return false;
        m_document = std::make_unique<zv::SceneDocument>(context);
        const std::filesystem::path scene(ZV_DEMO_SCENE);
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(scene.parent_path());
        const zv::SceneReadResult read = zv::ReadSceneFile(*m_document, scene.filename().string());
        std::filesystem::current_path(here);
        m_loaded = read.status == zv::SceneReadStatus::Ok;
        return true;
    }
    bool Loaded() const { return m_loaded; }

    void Step() {
        zv::SceneContext& context = Context();
        zv::MotionStep(*m_document);
        context.m_pScene->Move(1.0f);
        context.m_pViewport->Clear();
        context.m_pViewport->Render(*context.m_pScene);
        context.m_pDevice->Update();
    }

  private:
    std::unique_ptr<zv::SceneDocument> m_document;
    bool m_loaded = false;
};

// Frames per second over about `seconds`.
template <class F>
double FramesPerSecond(double seconds, F frame) {
    for (int i = 0; i < 10; ++i) frame();
    int frames = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
        frame();
        ++frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return frames / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 1920, height = 1080;
    double seconds = 3;
    bool plain = false;
    int frames = 0, threads = 0;
    bool renderOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--plain") {
            plain = true;
        } else if (arg == "--render-only") {
            renderOnly = true;
        } else if (arg == "--size" && std::sscanf(value, "%dx%d", &width, &height) == 2 && width > 0 &&
                   height > 0) {
            ++i;
        } else if (arg == "--seconds" && (seconds = std::atof(value)) > 0) {
            ++i;
        } else if (arg == "--frames" && (frames = std::atoi(value)) > 0) {
            ++i;
        } else if (arg == "--threads" && (threads = std::atoi(value)) > 0) {
            ++i;
        } else {
            std::fprintf(stderr,
                         "usage: present_bench [--size WxH] [--seconds S] [--plain] [--threads T]\n"
                         "                     [--frames N [--render-only]]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);
    DemoWindow window;
    window.SetDirectPresent(!plain);
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, width, height);
    window.show();
    // The first paint makes device and scene.
    for (int i = 0; i < 100 && !window.IsFirstPaintDone(); ++i) {
        QApplication::processEvents();
        window.repaint();
    }
    if (!window.IsFirstPaintDone() || !window.Context().m_pDevice || !window.Loaded()) {
        std::fprintf(stderr, "present_bench: the demo scene could not be shown\n");
        return 1;
    }
    QApplication::processEvents();
    if (threads > 0) window.Context().m_pDevice->SetThreadCount(threads);
    const rm::Device& device = *window.Context().m_pDevice;
    std::printf("demo scene, window %dx%d, device %dx%d, %d threads, %s, %s\n", window.width(),
                window.height(), device.GetWidth(), device.GetHeight(), device.GetThreadCount(),
                QGuiApplication::platformName().toStdString().c_str(),
                window.IsDirectPresent() ? "presented through the X server" : "presented through Qt");

    const bool sync = std::getenv("ZV_NO_SYNC") == nullptr;
    const auto presentFrame = [&] {
        window.Step();
        // The paint the frame asked for, as the event loop does it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        // The pixels are on their way to the server: wait for it.
        if (sync) QApplication::sync();
    };
    if (frames > 0) {
        // A fixed amount of work, for counters such as perf stat's.
        for (int i = 0; i < frames; ++i) renderOnly ? window.Step() : presentFrame();
        std::printf("%d frames %s\n", frames, renderOnly ? "rendered" : "rendered and presented");
        return 0;
    }

    double render = 0, present = 0, changed = 0, presented = 0;
    for (int round = 0; round < 2; ++round) {
        render = std::max(render, FramesPerSecond(seconds / 2, [&] { window.Step(); }));
        // What the render loop left to paint.
        QApplication::processEvents();
        if (sync) QApplication::sync();
        present = std::max(present, FramesPerSecond(seconds / 2, [&] {
                               presentFrame();
                               for (const rm::DeviceRect& r : device.GetChangedArea())
                                   changed += double(r.width) * r.height;
                               ++presented;
                           }));
    }
    const double renderMs = 1000 / render, presentMs = 1000 / present;
    std::printf("render only          %8.1f fps  %7.2f ms a frame\n", render, renderMs);
    std::printf("render and present   %8.1f fps  %7.2f ms a frame\n", present, presentMs);
    std::printf("presenting adds %.2f ms, %.0f %% of the render's frame (target: at most 33 %%)\n",
                presentMs - renderMs, 100 * (presentMs - renderMs) / renderMs);
    std::printf("the frames changed %.0f %% of their pixels on average\n",
                100 * changed / (presented * device.GetWidth() * device.GetHeight()));
    return 0;
}
