/*
 * Puts a small image on the application's clipboard, reads it back through Qt and compares the
 * pixels.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace zv {
namespace {

TEST(ClipboardTest, AnImageRoundTripsAndANullImageIsRefused) {
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // One differing corner pixel reveals a flipped or mirrored copy.
    image.setPixel(0, 0, qRgb(255, 0, 0));
    ASSERT_TRUE(SetClipboardImage(image));
    // The clipboard may return another pixel format, which would spoil the comparison.
    const QImage back = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(back, image);
    EXPECT_FALSE(SetClipboardImage(QImage()));
}

}  // namespace
}  // namespace zv
