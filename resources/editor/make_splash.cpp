// Draws the editor's splash picture (bitmap 146, 318 x 220, 24 bits) into
// resources/editor/bitmaps/146.png: a few objects rendered by our own engine in
// front of a starfield, with the program's name and version lettered by Qt. The
// picture is committed; run this after changing the drawing:
//   cmake --build build --target make_editor_splash && build/editor/make_editor_splash resources/editor
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "engine/device.h"
#include "engine/engine.h"
#include "engine/frame.h"
#include "engine/light.h"
#include "engine/material.h"
#include "engine/mesh_builder.h"
#include "engine/texture.h"
#include "engine/viewport.h"
#include "examples/tools/shapes.h"

namespace {

constexpr int kWidth = 318;
constexpr int kHeight = 220;
// The objects are rendered at 954 x 660, and every 3 x 3 block comes down to one pixel of the
// picture.
constexpr int kOversample = 3;  // rendered larger, then scaled down smoothly

// Packs an opaque pixel as 0xAARRGGBB and limits each channel to 0 to 255 so that it cannot spill
// into its neighbour: Rgb(300, -5, 16) gives 0xFFFF0010.
std::uint32_t Rgb(int r, int g, int b) {
    auto clamp = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return 0xFF000000u | (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
}

// Deep space: a dark blue haze brighter toward the lower left, and stars of a few
// sizes and tints, fixed by the seed.
std::shared_ptr<rm::Texture> Starfield(int w, int h) {
    std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x) / w, fy = static_cast<float>(y) / h;
            // Texture rows run bottom up: y = 0 is the bottom of the picture.
            const float haze =
                std::exp(-((fx - 0.25f) * (fx - 0.25f) * 6.0f + (fy - 0.3f) * (fy - 0.3f) * 9.0f));
            // The haze is 1 at a quarter of the width and 0.3 of the height, which gives (44, 28,
            // 88), and fades to almost (4, 6, 18) in the far corner.
            px[static_cast<size_t>(y) * w + x] =
                Rgb(static_cast<int>(4 + 40 * haze), static_cast<int>(6 + 22 * haze),
                    static_cast<int>(18 + 70 * haze));
        }
    }
    // The sky depends on the order of the draws as well as on the seed: one more draw, or two of
    // them swapped, moves the stars that follow. The standard leaves the algorithm of the
    // distributions open, so another standard library may give other stars.
    std::mt19937 random(146);
    std::uniform_int_distribution<int> col(0, w - 1), row(0, h - 1), tint(0, 3), bright(120, 255);
    // One star for every 220 pixels; at 954 x 660 that makes 2862.
    for (int i = 0; i < w * h / 220; ++i) {
        const int x = col(random), y = row(random), b = bright(random);
        const int t = tint(random);
        // Tint 0 is warm and 1 is bluish; 2 and 3 are both neutral, so about half of the stars are
        // white or grey.
        const std::uint32_t c = t == 0   ? Rgb(b, b * 9 / 10, b * 7 / 10)
                                : t == 1 ? Rgb(b * 8 / 10, b * 9 / 10, b)
                                         : Rgb(b, b, b);
        // Brightness also sets the size: 246 and up gives radius 2, 216 to 245 radius 1, and the
        // rest are single pixels, which grow faint when the picture is scaled down by three.
        const int radius = b > 245 ? 2 : b > 215 ? 1 : 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                // Keeps the dots round: 5 pixels in a plus shape for radius 1, and 13 pixels for
                // radius 2.
                if (dx * dx + dy * dy > radius * radius) continue;
                const int sx = x + dx, sy = y + dy;
                // A star near the border loses the part outside; without the test it would write
                // into another row or past the buffer.
                if (sx >= 0 && sx < w && sy >= 0 && sy < h) px[static_cast<size_t>(sy) * w + sx] = c;
            }
    }
    return std::make_shared<rm::Texture>(w, h, std::move(px));
}

// Bands of colour around a planet, with a little noise: u runs around it.
std::shared_ptr<rm::Texture> PlanetBands() {
    const int w = 64, h = 64;
    std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-10, 10);
    for (int y = 0; y < h; ++y) {
        const float t = static_cast<float>(y) / (h - 1);
        // Two waves of different frequency make bands of uneven width. Their product lies between
        // -1 and 1, so band stays within 0 to 1 and red, for one, within 150 to 240 before the
        // noise.
        const float band = 0.5f + 0.5f * std::sin(t * 19.0f) * std::cos(t * 5.0f);
        for (int x = 0; x < w; ++x) {
            // The same noise goes to all three channels, so it changes the brightness and hardly
            // the hue.
            const int n = noise(random);
            px[static_cast<size_t>(y) * w + x] =
                Rgb(static_cast<int>(150 + 90 * band) + n, static_cast<int>(100 + 70 * band) + n,
                    static_cast<int>(70 + 40 * band) + n);
        }
    }
    return std::make_shared<rm::Texture>(w, h, std::move(px));
}

// Gives null after a message when the file cannot be loaded. Mesh then leaves the texture out, and
// the object is drawn in its plain colour.
std::shared_ptr<rm::Texture> LoadTexture(const char* name) {
    std::string error;
    auto texture =
        rm::Texture::LoadFromFile(std::string(ZV_SOURCE_DIR) + "/examples/textures/" + name, &error);
    if (!texture) std::fprintf(stderr, "make_editor_splash: %s\n", error.c_str());
    return texture;
}

std::shared_ptr<rm::MeshBuilder> Mesh(const zv::shapes::Shape& shape,
                                      const std::shared_ptr<rm::Texture>& texture, float r, float g, float b,
                                      float uRepeat) {
    auto mesh = std::make_shared<rm::MeshBuilder>();
    // Normals and texture coordinates are read with the index of the position, so the shape must
    // have one of each for every position. Vertices are added in the same order, which keeps the
    // indices in the faces valid.
    for (size_t i = 0; i < shape.positions.size(); ++i) {
        rm::MeshVertex v;
        v.position = {shape.positions[i].x, shape.positions[i].y, shape.positions[i].z};
        v.normal = {shape.normals[i].x, shape.normals[i].y, shape.normals[i].z};
        // A larger uRepeat packs more repeats of the texture along u, and v is turned over. With
        // uRepeat 4 the pair (0.5, 0.25) becomes (2.0, 0.75).
        v.u = shape.uvs[i][0] * uRepeat;
        v.v = 1.0f - shape.uvs[i][1];
        mesh->AddVertex(v);
    }
    for (const auto& f : shape.faces) mesh->AddFace(std::span<const std::uint32_t>(f.data(), f.size()));
    if (texture) mesh->SetTexture(texture);
    auto material = std::make_shared<rm::Material>(12.0f);
    material->SetSpecular(0.7f, 0.7f, 0.7f);
    mesh->SetMaterial(material);
    mesh->SetColorRGB(r, g, b);
    mesh->SetPerspective(true);
    return mesh;
}

// One object of the picture. RenderObjects applies the scale first, then the rotation about the
// axis, then the position.
struct Placed {
    std::shared_ptr<rm::MeshBuilder> mesh;
    rm::Vector3 position;
    rm::Vector3 axis;
    float angle;
    float scale;
};

QImage RenderObjects() {
    const int w = kWidth * kOversample, h = kHeight * kOversample;
    auto engine = rm::Engine::Create();
    auto device = engine->CreateDevice(w, h);
    device->SetQuality(rm::kRenderGouraud);
    device->SetTextureFilter(rm::TextureFilter::Bilinear);
    auto root = engine->CreateFrame(nullptr);
    root->SetSceneBackgroundImage(Starfield(w, h));
    auto camera = engine->CreateFrame(root);
    // The camera stands in front of the objects, whose centres lie at z = 1 to 6, that is 13 to 18
    // units away in depth.
    camera->SetPosition(nullptr, 0.0f, 0.0f, -12.0f);
    auto viewport = engine->CreateViewport(device, camera, 0, 0, w, h);

    auto lights = engine->CreateFrame(root);
    // The frame's direction aims the directional light: to the left, down and into the picture, so
    // the objects are lit from the upper right.
    lights->SetOrientation(nullptr, {-0.6f, -0.5f, 0.7f}, {0, 1, 0});
    lights->AddLight(engine->CreateLightRGB(rm::LightType::Directional, 1.0f, 0.95f, 0.9f));
    lights->AddLight(engine->CreateLightRGB(rm::LightType::Ambient, 0.22f, 0.22f, 0.3f));

    const std::vector<Placed> objects = {
        // A banded planet low on the right, partly out of the picture.
        {Mesh(zv::shapes::Sphere(1.0f, 48, 24), PlanetBands(), 1.0f, 1.0f, 1.0f, 1.0f),
         {6.4f, -3.9f, 6.0f},
         {0.3f, 0.1f, 1.0f},
         0.35f,
         4.6f},
        // Its moon.
        {Mesh(zv::shapes::Sphere(1.0f, 32, 16), LoadTexture("marble.bmp"), 0.8f, 0.85f, 1.0f, 2.0f),
         {0.9f, -1.6f, 1.0f},
         {0.0f, 1.0f, 0.0f},
         0.8f,
         0.5f},
        // A golden knot on the left and a wooden ring above it.
        {Mesh(zv::shapes::TrefoilKnot(), LoadTexture("marble.bmp"), 1.0f, 0.8f, 0.45f, 4.0f),
         {-4.5f, -1.2f, 3.0f},
         {0.4f, 1.0f, 0.2f},
         0.6f,
         0.9f},
        {Mesh(zv::shapes::Torus(1.0f, 0.32f), LoadTexture("wood.bmp"), 1.0f, 1.0f, 1.0f, 3.0f),
         {-3.6f, 3.3f, 6.0f},
         {1.0f, 0.3f, 0.0f},
         1.1f,
         1.1f},
    };
    std::vector<std::shared_ptr<rm::Frame>> frames;
    for (const Placed& o : objects) {
        auto frame = engine->CreateFrame(root);
        frame->AddVisual(o.mesh);
        // Replace discards the frame's earlier transform, so the scale has to come first; a
        // position set before it would be lost. The rotation then acts on the scaled mesh about
        // its own origin, and the position moves the result.
        frame->AddScale(rm::CombineType::Replace, o.scale, o.scale, o.scale);
        frame->AddRotation(rm::CombineType::After, o.axis.x, o.axis.y, o.axis.z, o.angle);
        frame->SetPosition(nullptr, o.position.x, o.position.y, o.position.z);
        frames.push_back(frame);
    }
    viewport->Clear();
    viewport->Render(*root);
    const std::uint32_t* pixels = static_cast<const rm::Device&>(*device).Framebuffer();
    QImage image(w, h, QImage::Format_RGB32);
    // Copied row by row, because a QImage decides its own row length. The framebuffer is read as w
    // pixels per row without gaps, its first row becoming the top of the picture.
    for (int y = 0; y < h; ++y)
        std::copy(pixels + static_cast<size_t>(y) * w, pixels + static_cast<size_t>(y + 1) * w,
                  reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    return image.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Text with a dark outline, so it reads over stars and objects alike.
void Lettering(QPainter& p, const QString& text, const QFont& font, QPointF at, const QColor& top,
               const QColor& bottom) {
    QPainterPath path;
    path.addText(at, font, text);
    // The outline is 3 pixels wide and centred on the edge of the letters. The fill drawn over it
    // hides the inner half, so about 1.5 pixels remain visible around them.
    p.setPen(QPen(QColor(0, 0, 20, 200), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const QRectF box = path.boundingRect();
    // The gradient is laid out in picture coordinates, so it is fitted to the box of this text:
    // the top colour meets its highest point and the bottom colour its lowest.
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the application object is built, which loads the platform plugin. The
    // application itself is needed for the fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    // Lettering starts after the scaling down, so the text is drawn at the final resolution and
    // not blurred with the objects. RGB888 gives the 24 bits per pixel.
    QImage picture = RenderObjects().convertToFormat(QImage::Format_RGB888);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(46);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    // Right-aligned with a margin, the version under the name's right half.
    const qreal titleWidth = QFontMetricsF(title).horizontalAdvance(QStringLiteral("ZenVu"));
    // The text starts at 318 - 14 - its width, so it ends at x = 304 whatever the width of the
    // font; 62 is the baseline, not the top.
    Lettering(p, QStringLiteral("ZenVu"), title, {kWidth - 14 - titleWidth, 62}, QColor(255, 250, 225),
              QColor(255, 180, 60));
    QFont version(QStringLiteral("DejaVu Sans"));
    version.setPixelSize(15);
    version.setBold(true);
    Lettering(p, QStringLiteral("Version 3.0"), version,
              {kWidth - 14 - QFontMetricsF(version).horizontalAdvance(QStringLiteral("Version 3.0")), 84},
              QColor(220, 235, 255), QColor(160, 190, 255));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(10);
    Lettering(p, QStringLiteral("3D scenes of DirectX meshes"), line, {12, 208}, QColor(230, 230, 240),
              QColor(200, 200, 220));
    // Painting has to be finished before the picture is saved.
    p.end();

    const QString path = QDir(dir).filePath(QStringLiteral("bitmaps/146.png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "make_editor_splash: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
