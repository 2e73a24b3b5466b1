// render_window_probe: shows the demo scene animating in a render window on
// the X display it is given and checks, frame after frame, that the pixels
// on the screen are exactly the device's frame. Used by the render window's
// end-to-end test.
//
//   render_window_probe direct|plain child|top [overlay]
//
// direct or plain: presenting through the X server or through Qt; child: the
// render window inside a larger window at an offset (as the editor's view),
// top: a window of its own (as the screensaver's); overlay: a mark drawn
// over the frame, which must be on the screen and never in the frame.
// Prints "N frames shown as rendered" and ends with 0, or names the first
// pixel that differs and ends with 1.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <qguiapplication_platform.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <xcb/xcb.h>

#include "scene/motion.h"
#include "scene/scene_document.h"
#include "scene/scene_file.h"
#include "scene/standard_scene.h"
#include "ui/render_window.h"

namespace {

class ProbeWindow : public zv::CRenderWnd {
  public:
    explicit ProbeWindow(QWidget* parent, bool overlay) : CRenderWnd(parent), m_overlay(overlay) {}

    bool CreateScene() override {
        zv::SceneContext& context = Context();
        if (!zv::SetUpStandardScene(context, context.m_pDevice)) return false;
        m_document = std::make_unique<zv::SceneDocument>(context);
        const std::filesystem::path scene = std::filesystem::path(ZV_SOURCE_DIR) / "examples" / "demo";
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(scene);
        m_loaded = zv::ReadSceneFile(*m_document, "demo.zvw").status == zv::SceneReadStatus::Ok;
        std::filesystem::current_path(here);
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

    // A mark that moves from frame to frame.
    QRect Mark() const { return QRect(5 + 7 * m_frame, 9 + 3 * m_frame, 40, 30); }
    void PaintMark(QPainter& painter) const {
        painter.setPen(QColor(255, 0, 255));
        painter.drawRect(Mark());
    }
    int m_frame = 0;

  protected:
    bool HasOverlay() const override { return m_overlay; }
    void PaintOverlay(QPainter& painter) override {
        if (m_overlay) PaintMark(painter);
    }

  private:
    bool m_overlay;
    std::unique_ptr<zv::SceneDocument> m_document;
    bool m_loaded = false;
};

// The screen's pixels over the widget, through the X server.
QImage ScreenPixels(const QWidget& widget) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const QPoint at = widget.mapToGlobal(QPoint(0, 0));
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(at.x()),
                      static_cast<std::int16_t>(at.y()), static_cast<std::uint16_t>(widget.width()),
                      static_cast<std::uint16_t>(widget.height()), ~0u),
        nullptr);
    if (!reply) return {};
    QImage image(widget.width(), widget.height(), QImage::Format_RGB32);
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
    if (xcb_get_image_data_length(reply) >= widget.width() * widget.height() * 4) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, 0xFF000000u | data[static_cast<std::size_t>(y) * widget.width() + x]);
    } else {
        image = QImage();
    }
    std::free(reply);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_window_probe direct|plain child|top [overlay]\n");
        return 2;
    }
    const std::string present = argv[1], place = argv[2];
    const bool overlay = argc > 3 && std::string(argv[3]) == "overlay";
    QApplication app(argc, argv);

    std::unique_ptr<QWidget> outer;
    if (place == "child") {
        outer = std::make_unique<QWidget>();
        outer->setGeometry(0, 0, 300, 220);
    }
    ProbeWindow window(outer.get(), overlay);
    window.SetDirectPresent(present == "direct");
    if (outer) {
        window.setGeometry(13, 21, 256, 160);
        outer->show();
    } else {
        window.setGeometry(0, 0, 256, 160);
        window.show();
    }
    for (int i = 0; i < 200 && !window.IsFirstPaintDone(); ++i) QApplication::processEvents();
    if (!window.IsFirstPaintDone() || !window.Context().m_pDevice || !window.Loaded()) {
        std::fprintf(stderr, "the demo scene could not be shown\n");
        return 1;
    }
    if (window.IsDirectPresent() != (present == "direct")) {
        std::fprintf(stderr, "presenting %s not available\n", present.c_str());
        return 1;
    }

    constexpr int kFrames = 12;
    for (int frame = 0; frame < kFrames; ++frame) {
        window.m_frame = frame;
        window.Step();
        // The frame's paint, then everything the server was sent is done.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QGuiApplication::sync();

        const rm::Device& device = *window.Context().m_pDevice;
        QImage expected(reinterpret_cast<const uchar*>(device.Framebuffer()), device.GetWidth(),
                        device.GetHeight(), device.GetWidth() * 4, QImage::Format_RGB32);
        expected = expected.copy();
        for (int y = 0; y < expected.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(expected.scanLine(y));
            for (int x = 0; x < expected.width(); ++x) line[x] |= 0xFF000000u;
        }
        if (overlay) {
            QPainter painter(&expected);
            window.PaintMark(painter);
        }
        const QImage shown = ScreenPixels(window);
        if (shown.size() != expected.size()) {
            std::printf("frame %d: could not read the screen\n", frame);
            return 1;
        }
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) != expected.pixel(x, y)) {
                    std::printf("frame %d: pixel %d,%d shows %08x, rendered %08x\n", frame, x, y,
                                shown.pixel(x, y), expected.pixel(x, y));
                    return 1;
                }
            }
        }
        if (overlay) {
            // The mark is on the screen only.
            const QRect mark = window.Mark();
            const QRgb inFrame =
                device.Framebuffer()[static_cast<std::size_t>(mark.top()) * device.GetWidth() +
                                     static_cast<std::size_t>(mark.left())] |
                0xFF000000u;
            if (inFrame == qRgb(255, 0, 255)) {
                std::printf("frame %d: the mark is in the frame\n", frame);
                return 1;
            }
        }
    }
    std::printf("%d frames shown as rendered\n", kFrames);
    return 0;
}
