/*
 * Checks the two ways of getting the rendered picture out of the view, Copy Area to the clipboard
 * and Save Bitmap to a file, by comparing the result with the device's framebuffer. Both act after
 * a delay. The copy waits inside the mouse release, which returns only when the copy is done, so
 * anything meant to happen meanwhile is queued on a timer before the release. The bitmap is
 * written from a timer after the command has returned, so those tests have to run the event loop
 * themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "editor/commands/command_ids.h"
#include "editor/view/scene_view.h"
#include "export/bmp_file.h"
#include "view_fixture.h"

namespace zv {
namespace {

using testing_support::ViewTest;

using testing_support::SendMouse;

// Blocks for the given time while still handling events. The view's own timers fire only while
// such a loop runs.
void RunEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The QImage only wraps the device's memory, four bytes a pixel; copy() takes the pixels out, so a
// later render pass cannot change the image.
QImage FramebufferImage(const CZenVuWnd& view) {
    const rm::Device& device = *view.Context().m_pDevice;
    return QImage(reinterpret_cast<const uchar*>(device.Framebuffer()), device.GetWidth(), device.GetHeight(),
                  device.GetWidth() * 4, QImage::Format_RGB32)
        .copy();
}

TEST_F(ViewTest, CopyAreaOutlinesTheDragAndCopiesTheRenderedPixels) {
    ASSERT_NE(InsertCube(), nullptr);
    ASSERT_TRUE(m_view->RenderPass());
    // Shortens the wait to keep the test quick, and is set before the release that starts it.
    m_view->m_nCopyAreaDelayMs = 50;
    ASSERT_TRUE(m_view->OnCommand(cmd::kCopyArea));
    EXPECT_TRUE(m_view->m_bAreaArmed);

    SendMouse(*m_view, QEvent::MouseButtonPress, {10, 10});
    EXPECT_TRUE(m_view->m_bAreaSelecting);
    EXPECT_EQ(m_view->grab().toImage().pixel(10, 10), qRgb(0, 128, 0));
    SendMouse(*m_view, QEvent::MouseMove, {110, 60});
    // The pane shows the start minus the present point: 10 - 110 is -100 and 10 - 60 is -50.
    EXPECT_EQ(m_host.m_panes[0], "-100, -50");
    EXPECT_EQ(m_view->cursor().pixmap().toImage(), m_view->m_hCursorArea.pixmap().toImage());
    const QImage shown = m_view->grab().toImage();
    EXPECT_EQ(shown.pixel(60, 10), qRgb(0, 128, 0));   // the outline's top edge
    EXPECT_EQ(shown.pixel(110, 35), qRgb(0, 128, 0));  // its right edge
    // The scene changes while the copy waits; the copy shows the newer frame.
    QTimer::singleShot(0, m_view.get(), [this] {
        // Runs during the wait inside the release below, so the red background can reach the copy
        // only if the pixels are taken after the wait.
        m_view->Context().m_pScene->SetSceneBackground(rm::CreateColorRGB(1.0f, 0.0f, 0.0f));
        m_view->RenderPass();
    });
    // Released a little beyond the last move, yet the copy is 100 x 50: the area is the one
    // outlined at (110, 60), not the release point.
    SendMouse(*m_view, QEvent::MouseButtonRelease, {112, 61});

    EXPECT_FALSE(m_view->m_bAreaSelecting);
    EXPECT_FALSE(m_view->m_bAreaArmed);
    EXPECT_FALSE(m_view->m_bDragging);
    // Brought to the framebuffer image's format, since the clipboard may give another and images
    // are compared in the same format.
    const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(copied.size(), QSize(100, 50));
    EXPECT_EQ(copied, FramebufferImage(*m_view).copy(10, 10, 100, 50));
    EXPECT_EQ(copied.pixel(0, 0), qRgb(255, 0, 0));  // no outline in it
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "Area copied to clipboard");
    EXPECT_EQ(m_boxes.Shown()[0].flags, MB_ICONINFORMATION);
    EXPECT_EQ(m_host.m_panes[0], "Right click for menu");
    EXPECT_EQ(m_view->grab().toImage().pixel(60, 10), qRgb(255, 0, 0));  // the outline is gone
}

TEST_F(ViewTest, CopyAreaIgnoresInputWhileItWaits) {
    ASSERT_NE(InsertCube(), nullptr);
    ASSERT_TRUE(m_view->RenderPass());
    m_view->m_nCopyAreaDelayMs = 100;
    // A widget of its own and not a child of the view, so a blocked click shows that input is held
    // back beyond the view.
    QPushButton button;  // stands for a toolbar button
    button.resize(20, 20);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    ASSERT_TRUE(m_view->OnCommand(cmd::kCopyArea));
    SendMouse(*m_view, QEvent::MouseButtonPress, {10, 10});
    SendMouse(*m_view, QEvent::MouseMove, {60, 40});
    auto click = [&button] {
        SendMouse(button, QEvent::MouseButtonPress, {5, 5});
        SendMouse(button, QEvent::MouseButtonRelease, {5, 5});
    };
    bool waited = false;
    // Fires at 20 ms, well inside the 100 ms wait. The locals captured by reference are still
    // there, as the release does not return before the wait ends.
    QTimer::singleShot(20, m_view.get(), [&] {
        waited = true;
        click();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(m_view.get(), &key);
        SendMouse(*m_view, QEvent::MouseButtonPress, {200, 200});  // would start a new drag
    });
    SendMouse(*m_view, QEvent::MouseButtonRelease, {60, 40});
    // Without this, the zero clicks below could simply mean that the callback never ran.
    EXPECT_TRUE(waited);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(m_view->m_bDragging);
    // 60 - 10 by 40 - 10; the press at (200, 200) has not disturbed the area.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(50, 30));
    // Afterwards input works again.
    click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ViewTest, SaveBitmapWritesTheFrameOnceAfterItsTimer) {
    ASSERT_NE(InsertCube(), nullptr);
    ASSERT_TRUE(m_view->RenderPass());
    m_log.clear();
    m_files.Answer("shot");
    ASSERT_TRUE(m_view->OnCommand(cmd::kSaveBitmap));
    const FileDialogRequest& request = m_files.Requests().back();
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.defaultExt, "*.bmp");
    EXPECT_EQ(request.filter, "Background Files (*.bmp)|*.bmp||");
    EXPECT_EQ(request.initialDir, "");
    EXPECT_EQ(request.fileName, "");
    EXPECT_EQ(m_view->m_strPendingBitmap, "shot.bmp");
    EXPECT_FALSE(std::filesystem::exists("shot.bmp"));  // not before the timer

    // The timer fires after 100 ms; a busy machine may take longer to run it.
    for (int waited = 0; waited < 5000 && !std::filesystem::exists("shot.bmp"); waited += 20)
        RunEventLoopFor(20);
    RunEventLoopFor(50);
    const std::string bytes = ReadFile("shot.bmp");
    const int w = 400, h = 300;
    // 400 pixels of 3 bytes make 1200, already a multiple of 4, so the rows need no padding. With
    // 14 + 40 bytes of headers the file has 54 + 1200 x 300 = 360054 bytes.
    const std::size_t row = 1200;
    ASSERT_EQ(bytes.size(), 54 + row * h);
    BmpFileHeader file{};
    BmpInfoHeader info{};
    // Copied straight into the structs, which works only while they are packed exactly as in the
    // file.
    std::memcpy(&file, bytes.data(), sizeof file);
    std::memcpy(&info, bytes.data() + sizeof file, sizeof info);
    // The letters BM, read as a little-endian number.
    EXPECT_EQ(file.bfType, 0x4D42);
    EXPECT_EQ(file.bfSize, 54 + row * h);
    EXPECT_EQ(file.bfOffBits, 54u);
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, w);
    EXPECT_EQ(info.biHeight, h);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, 24);
    EXPECT_EQ(info.biCompression, 0u);
    EXPECT_EQ(info.biSizeImage, 0u);
    const BmpFrame expected = MakeBmpFrame(m_view->Context().m_pDevice->Framebuffer(), w, h);
    EXPECT_TRUE(bytes.compare(54, std::string::npos,
                              std::string(expected.pixels.begin(), expected.pixels.end())) == 0);

    // Once only.
    std::filesystem::remove("shot.bmp");
    // More than twice the 100 ms delay, so a repeating timer would have written the file again.
    RunEventLoopFor(250);
    EXPECT_FALSE(std::filesystem::exists("shot.bmp"));

    // A file that cannot be made is not reported; a cancelled dialog arms nothing.
    m_files.Answer("missing/shot.bmp");
    m_view->OnCommand(cmd::kSaveBitmap);
    // The cancelled dialog follows at once, before the loop below can run any timer.
    m_files.Cancel();
    m_view->OnCommand(cmd::kSaveBitmap);
    RunEventLoopFor(250);
    EXPECT_TRUE(m_boxes.Shown().empty());
    EXPECT_FALSE(m_view->SaveViewBitmap("no/such/folder/x.bmp"));
}

}  // namespace
}  // namespace zv
