/*
 * Checks what a render window sets up on its first paint, what it shows before and after the
 * device presents, how a resize remakes the device, and how a failed set-up ends. TestRenderWnd
 * supplies the scene and lets a test choose the display depth and the result of CreateScene. The
 * first paint fills Context(), so the tests call FirstPaint before they touch the device.
 * ScriptedMessageBoxes takes the place of real message boxes and keeps their texts and flags for
 * checking.
 */
#include "ui/render_window.h"

#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QResizeEvent>
#include <QTimer>

#include <cstdlib>

namespace zv {
namespace {

// A render window with a minimal scene: a camera under the scene frame, a
// viewport over the device and a background colour that is not black.
class TestRenderWnd : public CRenderWnd {
  public:
    // The size is settled before the first paint because the device takes it from the window; the
    // pixel offsets in the tests count on 64 by 48.
    explicit TestRenderWnd(int depth = 32) : m_depth(depth) { resize(64, 48); }
    // Runs during the first paint, when engine, scene frame and device already exist. The camera
    // and viewport are made even if m_sceneOk is false, so the return value alone reports the
    // failure.
    bool CreateScene() override {
        RenderContext& c = Context();
        c.m_pCamera = c.m_pD3DRM->CreateFrame(c.m_pScene);
        c.m_pViewport = c.m_pD3DRM->CreateViewport(c.m_pDevice, c.m_pCamera, 0, 0, c.m_pDevice->GetWidth(),
                                                   c.m_pDevice->GetHeight());
        c.m_pScene->SetSceneBackgroundRGB(0.5f, 0.25f, 1.0f);
        return m_sceneOk;
    }
    // grab() makes the widget paint at once, without showing it or running the event loop; the
    // picture itself is dropped.
    void FirstPaint() { (void)grab(); }

    bool m_sceneOk = true;
    int m_failures = 0;

  protected:
    // Replaces the depth of the real display, so the expected settings do not depend on the
    // machine.
    int DisplayDepth() const override { return m_depth; }
    // Counts the failure in place of the base class's ending, so the test process goes on.
    void OnCreateFailed() override { ++m_failures; }

  private:
    int m_depth;
};

// Each call paints the window anew, so it shows the state at that moment.
QRgb PixelAt(QWidget& w, int x, int y) {
    return w.grab().toImage().pixel(x, y);
}

TEST(RenderWindow, PaintsTheSceneBackgroundUntilTheFirstFrameIsPresented) {
    ScriptedMessageBoxes boxes;
    TestRenderWnd w;
    EXPECT_EQ(w.BackgroundColor(), QColor(0, 0, 0));  // no scene frame yet
    EXPECT_FALSE(w.Context().m_pDevice);

    w.FirstPaint();
    ASSERT_TRUE(w.Context().m_pDevice);
    EXPECT_EQ(w.Context().m_pDevice->GetWidth(), 64);
    EXPECT_EQ(w.Context().m_pDevice->GetHeight(), 48);
    // The engine keeps the colour as bytes (0.5 -> 128, 0.25 -> 64).
    EXPECT_EQ(w.BackgroundColor(), QColor(128, 64, 255));
    // The first paint has made the device, but nothing has been presented yet, so the background
    // colour fills the window.
    EXPECT_FALSE(w.HasPresentedFrame());
    EXPECT_EQ(PixelAt(w, 10, 10), qRgb(128, 64, 255));

    // Once the device presents, the window shows the framebuffer.
    rm::Device& device = *w.Context().m_pDevice;
    // The framebuffer holds its rows one after another without gaps; row 5, column 7 is element 5
    // * 64 + 7 = 327, read back below as pixel (7, 5).
    std::fill(device.Framebuffer(), device.Framebuffer() + 64 * 48, 0xFF00FF00u);
    device.Framebuffer()[5 * 64 + 7] = 0xFF102030u;
    EXPECT_TRUE(device.Update());
    EXPECT_TRUE(w.HasPresentedFrame());
    EXPECT_EQ(PixelAt(w, 10, 10), qRgb(0, 255, 0));
    EXPECT_EQ(PixelAt(w, 7, 5), qRgb(0x10, 0x20, 0x30));
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(w.m_failures, 0);
}

TEST(RenderWindow, DeviceSettingsFollowTheDisplayDepth) {
    struct Case {
        int depth;
        std::uint32_t deviceShades, textureColors, textureShades;
    };
    // Depths the rule does not name keep the engine's and the device's defaults.
    TestRenderWnd reference(8);
    reference.FirstPaint();
    const std::uint32_t defaultShades = reference.Context().m_pDevice->GetShades();
    const std::uint32_t defaultColors = reference.Context().m_pD3DRM->GetDefaultTextureColors();
    const std::uint32_t defaultTexShades = reference.Context().m_pD3DRM->GetDefaultTextureShades();

    // The row for depth 8 comes last, so it would also show settings of the earlier windows
    // leaking into a later one.
    const Case cases[] = {
        {16, 32, 64, 32},
        {24, 256, 64, 256},
        {32, 256, 64, 256},
        {8, defaultShades, defaultColors, defaultTexShades},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        TestRenderWnd w(c.depth);
        w.FirstPaint();
        const RenderContext& ctx = w.Context();
        ASSERT_TRUE(ctx.m_pDevice);
        EXPECT_EQ(ctx.m_pDevice->GetQuality(), 0x89u);
        EXPECT_EQ(ctx.m_pDevice->GetShades(), c.deviceShades);
        EXPECT_FALSE(ctx.m_pDevice->GetDither());
        EXPECT_EQ(ctx.m_pD3DRM->GetDefaultTextureColors(), c.textureColors);
        EXPECT_EQ(ctx.m_pD3DRM->GetDefaultTextureShades(), c.textureShades);
        ASSERT_TRUE(ctx.m_pPivot);
        EXPECT_EQ(ctx.m_pPivot->GetParent(), ctx.m_pScene.get());
    }
}

TEST(RenderWindow, ResizeRemakesDeviceOnlyForARealChangeAndKeepsItsSettings) {
    TestRenderWnd w;
    // A hidden widget gets its resize event only when it is shown, so the window must be visible
    // for resize() below to take effect.
    w.show();
    QApplication::processEvents();
    w.FirstPaint();
    RenderContext& ctx = w.Context();
    ASSERT_TRUE(ctx.m_pDevice);
    // These values differ from those the first paint chose (0x89, no dithering, 256 shades at
    // depth 32), so finding them on the new device proves they were carried over.
    ctx.m_pDevice->SetQuality(64);
    ctx.m_pDevice->SetDither(true);
    ctx.m_pDevice->SetShades(77);
    // Kept only to compare addresses; once the device is remade these pointers must not be
    // followed.
    const rm::Device* first = ctx.m_pDevice.get();
    const rm::Viewport* firstViewport = ctx.m_pViewport.get();

    // Same size, and a size with no width or height: nothing is remade.
    for (QSize size : {QSize(64, 48), QSize(0, 48), QSize(64, 0)}) {
        // Packs the size into one number for the trace: 64 by 48 gives 64048, 0 by 48 gives 48.
        SCOPED_TRACE(size.width() * 1000 + size.height());
        // The event is sent by hand, since resize() to the size the window already has would send
        // none.
        QResizeEvent event(size, w.size());
        QApplication::sendEvent(&w, &event);
        EXPECT_EQ(ctx.m_pDevice.get(), first);
        EXPECT_EQ(ctx.m_pViewport.get(), firstViewport);
    }

    w.resize(100, 70);
    QApplication::processEvents();
    ASSERT_NE(ctx.m_pDevice.get(), first);
    EXPECT_EQ(ctx.m_pDevice->GetWidth(), 100);
    EXPECT_EQ(ctx.m_pDevice->GetHeight(), 70);
    EXPECT_EQ(ctx.m_pDevice->GetQuality(), 64u);
    EXPECT_TRUE(ctx.m_pDevice->GetDither());
    EXPECT_EQ(ctx.m_pDevice->GetShades(), 77u);
    ASSERT_TRUE(ctx.m_pViewport);
    // The viewport is tied to its device, so it is remade along with it, while the camera stays
    // the same object.
    EXPECT_EQ(ctx.m_pViewport->GetDevice(), ctx.m_pDevice);
    EXPECT_EQ(ctx.m_pViewport->GetCamera(), ctx.m_pCamera);
    EXPECT_EQ(ctx.m_pViewport->GetWidth(), 100);
    EXPECT_EQ(ctx.m_pViewport->GetHeight(), 70);
    // The new device has drawn nothing yet: the background shows again.
    EXPECT_FALSE(w.HasPresentedFrame());
    EXPECT_TRUE(ctx.m_pDevice->Update());
    EXPECT_TRUE(w.HasPresentedFrame());
}

TEST(RenderWindow, FailingSceneShowsItsErrorTextAndEndsTheProgram) {
    for (const char* text : {"", "Wrong version"}) {
        ScriptedMessageBoxes boxes;
        TestRenderWnd w;
        w.m_sceneOk = false;
        // With the empty text m_strError stays untouched, and the box must fall back to "Error".
        if (*text) w.m_strError = text;
        w.FirstPaint();
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts()[0], *text ? text : "Error");
        EXPECT_EQ(boxes.Shown()[0].flags, MB_OK);
        EXPECT_EQ(w.m_failures, 1);
        w.FirstPaint();  // the set-up runs once only
        EXPECT_EQ(w.m_failures, 1);
    }
}

// The program's own ending, in a child process: a first paint that fails before
// the event loop has started still ends the loop once it runs.
TEST(RenderWindowDeathTest, FailureBeforeTheEventLoopRunsStillEndsTheProgram) {
    // This style starts the test program afresh for the child instead of only forking, which
    // matters once Qt may have threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Leaves OnCreateFailed alone, so the base class's real ending is what runs.
    class FailingWnd : public CRenderWnd {
      public:
        bool CreateScene() override { return false; }
    };
    // An ended loop returns 0 from exec(). If it kept running, the timer would leave with 3 after
    // three seconds, so the test fails instead of hanging.
    EXPECT_EXIT(
        {
            ScriptedMessageBoxes boxes;
            FailingWnd w;
            w.resize(32, 32);
            (void)w.grab();
            QTimer::singleShot(3000, [] { std::_Exit(3); });  // the loop would run on
            std::_Exit(QCoreApplication::exec());
        },
        testing::ExitedWithCode(0), "");
}

TEST(RenderWindow, WindowsHaveTheirOwnEngines) {
    auto a = std::make_unique<TestRenderWnd>();
    TestRenderWnd b;
    a->FirstPaint();
    b.FirstPaint();
    EXPECT_NE(a->Context().m_pD3DRM, b.Context().m_pD3DRM);
    // Weak pointers watch without owning: they expire on reset() only if the window held the last
    // references, while b must keep working.
    std::weak_ptr<rm::Engine> engineA = a->Context().m_pD3DRM;
    std::weak_ptr<rm::Frame> sceneA = a->Context().m_pScene;
    a.reset();
    EXPECT_TRUE(engineA.expired());
    EXPECT_TRUE(sceneA.expired());
    EXPECT_EQ(b.BackgroundColor(), QColor(128, 64, 255));
    EXPECT_TRUE(b.Context().m_pDevice->Update());
}

}  // namespace
}  // namespace zv
