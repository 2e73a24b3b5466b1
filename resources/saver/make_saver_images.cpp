// make_saver_images: draws the screensaver's committed pictures with our own
// renderer: the preview picture preview_131.bmp (158 × 118, 24 bits: a marble
// knot on a dark background, "ZVSaver" lettered down a blue strip at the left)
// and the icon icons/zvsaver_{32,48,128}.png (the same knot on a dark tile).
//
//   make_saver_images <resources/saver folder> <examples/demo folder>
//
// The output is deterministic, so the committed files can be regenerated and
// compared.
#include <cstdio>
#include <memory>
#include <string>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "engine/device.h"
#include "scene/message_sink.h"
#include "scene/standard_scene.h"
#include "scene/visual_object.h"

namespace {

// The knot rendered into a width × height picture over a dark background.
QImage RenderKnot(const std::string& demoDir, int width, int height, float scale) {
    // Declared before the context, which keeps a pointer to it, so that it is destroyed after the
    // context.
    zv::StderrMessageSink messages;
    zv::SceneContext context;
    context.m_pMessages = &messages;
    // Each step needs the one before: the root call supplies the m_pD3DRM that creates the device,
    // and the device goes into the scene setup. A failure at any step returns a null image, which
    // the callers test for.
    if (!zv::CreateSceneRoot(context)) return {};
    auto device = context.m_pD3DRM->CreateDevice(width, height);
    if (!device || !zv::SetUpStandardScene(context, device)) return {};
    device->SetQuality(rm::kShadeGouraud | rm::kLightOn | rm::kFillSolid);
    context.m_pScene->SetSceneBackgroundRGB(0.04f, 0.04f, 0.10f);

    zv::CVisualObject knot(context);
    if (!knot.Load(demoDir + "/knot.x", "")) return {};
    knot.m_nWrapType = 2;
    if (!knot.LoadTexture(demoDir + "/marble.bmp")) return {};
    knot.SetPosition(context.m_pScene.get(), 0.0f, 0.0f, 0.0f);
    knot.SetScale(scale);
    knot.SetShadow(0);
    knot.AddRotation(1.0f, 0.3f, 0.0f, 0.6f);

    if (!context.m_pViewport->Clear() || !context.m_pViewport->Render(*context.m_pScene)) return {};
    const QImage frame(reinterpret_cast<const uchar*>(device->Framebuffer()), device->GetWidth(),
                       device->GetHeight(), device->GetWidth() * 4, QImage::Format_RGB32);
    // The QImage above only wraps the device's framebuffer. The copy owns its pixels and stays
    // valid when the device goes away at the end of this function.
    return frame.copy();
}

QImage PreviewPicture(const std::string& demoDir) {
    constexpr int kWidth = 158, kHeight = 118, kStrip = 22;
    // The pixels start out undefined. The strip covers columns 0 to 21 and the knot columns 22 to
    // 157, so together they fill the whole picture.
    QImage picture(kWidth, kHeight, QImage::Format_RGB888);
    const QImage knot = RenderKnot(demoDir, kWidth - kStrip, kHeight, 4.2f);
    if (knot.isNull()) return {};
    QPainter painter(&picture);
    painter.drawImage(kStrip, 0, knot);
    painter.fillRect(0, 0, kStrip, kHeight, QColor(24, 56, 168));
    // A lighter line on the last column of the strip, at x = 21, drawn after the strip so that it
    // stays visible.
    painter.fillRect(kStrip - 1, 0, 1, kHeight, QColor(120, 150, 230));

    // The letters one under the other, down the strip.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString name = QStringLiteral("ZVSaver");
    // Centres the column of letters: 7 letters of 15 pixels take 105 of the 118 rows, so the first
    // starts at (118 - 105) / 2 = 6, rounded down.
    const int step = 15, top = (kHeight - step * static_cast<int>(name.size())) / 2;
    for (int i = 0; i < name.size(); ++i)
        painter.drawText(QRect(0, top + i * step, kStrip, step), Qt::AlignCenter, name.mid(i, 1));
    return picture;
}

QImage IconPicture(const std::string& demoDir) {
    constexpr int kSize = 128;
    QImage icon(kSize, kSize, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    // The knot is 120 pixels square, exactly the size of the tile, which leaves 4 pixels free on
    // each side.
    const QImage knot = RenderKnot(demoDir, kSize - 8, kSize - 8, 5.6f);
    if (knot.isNull()) return {};
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(4, 4, kSize - 8, kSize - 8), 18, 18);
    // Cuts the square picture of the knot to the tile's round corners; outside them the icon stays
    // transparent.
    painter.setClipPath(tile);
    painter.drawImage(4, 4, knot);
    // The border is centred on the tile's edge and reaches 2.5 pixels outside it. With the clip
    // still set, that outer half would be cut off.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(24, 56, 168), 5));
    painter.drawPath(tile);
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    // The exit code is 2 for a wrong call and 1 when rendering or writing fails.
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_saver_images <resources/saver folder> <examples/demo folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const std::string demoDir = argv[2];

    const QImage preview = PreviewPicture(demoDir);
    const QImage icon = IconPicture(demoDir);
    // Both pictures are rendered before anything is written, so a failed rendering leaves the
    // existing files as they were.
    if (preview.isNull() || icon.isNull()) {
        std::fprintf(stderr, "make_saver_images: the knot could not be rendered from %s\n", demoDir.c_str());
        return 1;
    }
    QDir().mkpath(out + "/icons");
    bool ok = preview.save(out + "/preview_131.bmp", "BMP");
    for (int size : {32, 48, 128}) {
        // The smaller icons are scaled from the 128 pixel one, not rendered anew, so all show the
        // same drawing.
        const QImage scaled =
            size == 128 ? icon : icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The save stands to the left of && so that it runs even after an earlier one has failed.
        ok = scaled.save(out + QStringLiteral("/icons/zvsaver_%1.png").arg(size), "PNG") && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "make_saver_images: cannot write into %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote the preview picture and the icons into %s\n", argv[1]);
    return 0;
}
