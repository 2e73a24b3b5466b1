// Draws the editor's icons, toolbar images and cursors into resources/editor/.
// The PNG files are committed; run this after changing a drawing:
//   build/editor/make_editor_images resources/editor
#include <cmath>
#include <functional>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

using Draw = std::function<void(QPainter&)>;

// Draws on a transparent image and writes it as a PNG under dir. False means that the file could
// not be written.
bool Save(const QString& dir, const QString& name, QSize size, const Draw& draw) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Images up to 16 pixels wide are drawn without antialiasing, so the toolbar images and the
    // smallest icons keep hard pixel edges.
    painter.setRenderHint(QPainter::Antialiasing, size.width() > 16);
    draw(painter);
    // The painter has to let go of the image before it is saved.
    painter.end();
    // The name may hold a subfolder, as in "icons/128_16.png", so its folder is made first. A
    // failure here is not tested by itself; it shows when the save fails.
    QDir().mkpath(QFileInfo(QDir(dir).filePath(name)).absolutePath());
    return image.save(QDir(dir).filePath(name), "PNG");
}

// Flat caps end a line exactly at its end points and mitred joins keep corners pointed, which
// matters in images this small.
QPen Pen(QColor color, qreal width = 1.0) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// A shaded cube seen from the front, filling a square of side s at (x, y).
void Cube(QPainter& p, qreal x, qreal y, qreal s, QColor front) {
    // d is the depth of the top and side faces, f the edge of the front face. With s = 10, d is 3
    // and f is 7: the front covers 7 x 7 from (x, y + 3), and the whole cube ends at x + 10 and y
    // + 10.
    const qreal d = s * 0.3;
    const qreal f = s - d;
    QPolygonF top{{x + d, y}, {x + s, y}, {x + f, y + d}, {x, y + d}};
    QPolygonF side{{x + s, y}, {x + s, y + f}, {x + f, y + s}, {x + f, y + d}};
    QPen edge = Pen(Qt::black, s / 24.0);
    edge.setJoinStyle(Qt::RoundJoin);  // mitred corners of thick edges stick out at large sizes
    p.setPen(edge);
    p.setBrush(front.lighter(140));
    p.drawPolygon(top);
    p.setBrush(front.darker(130));
    p.drawPolygon(side);
    p.setBrush(front);
    p.drawRect(QRectF(x, y + d, f, f));
}

// A page with a folded corner; the content is drawn inside it by the caller.
void Page(QPainter& p, qreal s) {
    // The side margins are m, those above and below half of it. With s = 100 the page spans 16 to
    // 84 across and 8 to 92 down, and the fold cuts the corner from (59, 8) to (84, 33).
    const qreal m = s * 0.16;
    const qreal fold = s * 0.25;
    QPolygonF page{{m, m * 0.5},
                   {s - m - fold, m * 0.5},
                   {s - m, m * 0.5 + fold},
                   {s - m, s - m * 0.5},
                   {m, s - m * 0.5}};
    p.setPen(Pen(QColor(60, 60, 60), s / 32.0));
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    // This grey brush and the page's pen are still set on return, so callers choose their own
    // before they draw on the page.
    p.setBrush(QColor(210, 210, 210));
    p.drawPolygon(
        QPolygonF{{s - m - fold, m * 0.5}, {s - m - fold, m * 0.5 + fold}, {s - m, m * 0.5 + fold}});
}

// All lengths are fractions of s, so one drawing serves every icon size.
void ProgramIcon(QPainter& p, qreal s) {
    p.setPen(Qt::NoPen);
    QRadialGradient sky(s * 0.5, s * 0.4, s * 0.7);
    sky.setColorAt(0, QColor(90, 160, 230));
    sky.setColorAt(1, QColor(20, 50, 120));
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.15, s * 0.15);
    p.setBrush(QColor(0, 0, 0, 90));
    // The translucent shadow starts at 0.78 s, just below the cube, whose bottom is at 0.18 + 0.56
    // = 0.74 s.
    p.drawEllipse(QRectF(s * 0.2, s * 0.78, s * 0.6, s * 0.14));
    Cube(p, s * 0.22, s * 0.18, s * 0.56, QColor(230, 160, 40));
}

void SceneDocIcon(QPainter& p, qreal s) {
    Page(p, s);
    Cube(p, s * 0.28, s * 0.36, s * 0.32, QColor(230, 160, 40));
    p.setPen(Pen(QColor(20, 80, 160), s / 24.0));
    // The ground line lies at 0.78 s, below the cube, which ends at 0.36 + 0.32 = 0.68 s.
    p.drawLine(QPointF(s * 0.24, s * 0.78), QPointF(s * 0.76, s * 0.78));
}

void MeshDocIcon(QPainter& p, qreal s) {
    Page(p, s);
    p.setPen(Pen(QColor(30, 120, 60), s / 32.0));
    // Page leaves its grey brush set; without this the triangle would be filled with it.
    p.setBrush(Qt::NoBrush);
    // The triangle a, b, c joined to the inner point d gives the wire frame of a tetrahedron.
    const QPointF a(s * 0.5, s * 0.3), b(s * 0.26, s * 0.75), c(s * 0.74, s * 0.75), d(s * 0.52, s * 0.6);
    p.drawPolygon(QPolygonF{a, b, c});
    p.drawLine(a, d);
    p.drawLine(b, d);
    p.drawLine(c, d);
}

void Arrow(QPainter& p, QPointF from, QPointF to, qreal head, QColor color, qreal width) {
    p.setPen(Pen(color, width));
    p.drawLine(from, to);
    const qreal angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    // The tip is at the end point, and the two other corners lie head units back from it, 0.5
    // radians to either side of the shaft. An arrow from (0, 0) to (10, 0) with head 4 has them at
    // about (6.5, 1.9) and (6.5, -1.9).
    QPolygonF tip{to, to - QPointF(std::cos(angle - 0.5) * head, std::sin(angle - 0.5) * head),
                  to - QPointF(std::cos(angle + 0.5) * head, std::sin(angle + 0.5) * head)};
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(tip);
}

// r is the length of each arrow from the centre to its tip, head included.
void FourArrows(QPainter& p, QPointF c, qreal r, qreal head, QColor color, qreal width) {
    Arrow(p, c, c + QPointF(r, 0), head, color, width);
    Arrow(p, c, c - QPointF(r, 0), head, color, width);
    Arrow(p, c, c + QPointF(0, r), head, color, width);
    Arrow(p, c, c - QPointF(0, r), head, color, width);
}

void CircularArrow(QPainter& p, QRectF box, QColor color, qreal width) {
    p.setPen(Pen(color, width));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The arc
    // runs from 40 to 320 degrees and leaves a gap of 80 degrees on the right.
    p.drawArc(box, 40 * 16, 280 * 16);
    const qreal a = 40.0 * M_PI / 180.0;
    // The head sits where the arc starts, at 40 degrees; the sine is subtracted because y grows
    // downward. For the 10 x 10 box at (2.5, 2.5) the point is about (11.3, 4.3).
    const QPointF end(box.center().x() + box.width() / 2 * std::cos(a),
                      box.center().y() - box.height() / 2 * std::sin(a));
    const qreal h = box.width() * 0.35;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF{end + QPointF(-h * 0.9, -h * 0.2), end + QPointF(h * 0.3, -h * 0.9),
                            end + QPointF(h * 0.3, h * 0.5)});
}

void LetterZ(QPainter& p, QRectF box, QColor color, qreal width) {
    p.setPen(Pen(color, width));
    p.setBrush(Qt::NoBrush);
    // One polyline through the four corners, so that the pen's mitred joins sharpen both bends of
    // the letter.
    p.drawPolyline(QPolygonF{box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()});
}

void Magnifier(QPainter& p, QPointF c, qreal r, QColor handle) {
    p.setPen(Pen(handle, r * 0.7));
    // The handle goes first: it starts at about 0.99 r from the centre, just inside the rim, and
    // the lens drawn afterwards covers that end.
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.9, r * 1.9));
    p.setPen(Pen(Qt::black, r * 0.3));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(c, r, r);
}

// Toolbar images, 16 x 15.
const std::vector<std::pair<int, Draw>>& ToolbarImages() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The number of each entry becomes its file name in main, so it must be unique.
    static const std::vector<std::pair<int, Draw>> images = {
        {57600, [](QPainter& p) { Page(p, 15); }},
        {57601,
         [](QPainter& p) {
             p.setPen(Pen(QColor(120, 90, 0)));
             p.setBrush(QColor(240, 200, 70));
             p.drawPolygon(QPolygonF{{1, 3}, {5, 3}, {6, 4}, {13, 4}, {13, 13}, {1, 13}});
             p.setBrush(QColor(255, 225, 120));
             // Drawn second, the lighter shape covers the lower part of the darker one and shares
             // its bottom edge from x = 1 to 13.
             p.drawPolygon(QPolygonF{{3, 7}, {15, 7}, {13, 13}, {1, 13}});
         }},
        {57603,
         [](QPainter& p) {
             p.setPen(Pen(Qt::black));
             p.setBrush(QColor(40, 70, 160));
             // With a 1 pixel pen the outline reaches one pixel past the given size: 13 from pixel
             // 1 ends at pixel 14, the last row of the 15.
             p.drawRect(1, 1, 13, 13);
             p.setBrush(Qt::white);
             p.drawRect(3, 1, 9, 5);
             p.setBrush(QColor(170, 170, 170));
             p.drawRect(4, 9, 7, 5);
         }},
        {32796,
         [](QPainter& p) {
             Cube(p, 1, 3, 11, QColor(230, 160, 40));
             p.setPen(Pen(QColor(0, 140, 0), 2));
             p.drawLine(QPointF(13, 0), QPointF(13, 6));
             p.drawLine(QPointF(10, 3), QPointF(16, 3));
         }},
        {32789,
         [](QPainter& p) {
             FourArrows(p, {7.5, 7.5}, 7, 3.5, QColor(20, 20, 140), 1);
         }},
        {32790, [](QPainter& p) { CircularArrow(p, QRectF(2.5, 2.5, 10, 10), QColor(20, 20, 140), 1.6); }},
        {32791,
         [](QPainter& p) {
             p.setPen(Pen(QColor(20, 20, 140)));
             // Without a brush both outlines stay visible where the squares overlap.
             p.setBrush(Qt::NoBrush);
             p.drawRect(1, 8, 5, 5);
             p.drawRect(5, 1, 10, 10);
         }},
        {32792,
         [](QPainter& p) {
             LetterZ(p, QRectF(1.5, 2.5, 7, 9), QColor(20, 20, 140), 1.5);
             Arrow(p, {12, 13}, {12, 2}, 3.5, QColor(160, 20, 20), 1);
         }},
        {32807,
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(90, 90, 90));
             p.drawEllipse(QRectF(3, 10, 12, 4));
             p.setBrush(QColor(230, 160, 40));
             // The flat ellipse above was drawn without an outline; the ball gets one.
             p.setPen(Pen(Qt::black));
             p.drawEllipse(QRectF(2, 1, 8, 8));
         }},
        {32771,
         [](QPainter& p) {
             p.setPen(Pen(Qt::black));
             p.setBrush(QColor(150, 150, 160));
             p.drawRect(2, 5, 8, 6);
             p.drawPolygon(QPolygonF{{10, 7}, {14, 5}, {14, 11}, {10, 9}});
             Arrow(p, {3, 2}, {13, 2}, 3, QColor(20, 20, 140), 1);
         }},
        {32781,
         [](QPainter& p) {
             p.setPen(Pen(Qt::black));
             p.setBrush(QColor(120, 180, 240));
             p.drawRect(2, 2, 11, 11);
             p.setBrush(QColor(200, 30, 30));
             p.drawEllipse(QRectF(5.5, 5.5, 4, 4));
         }},
        {32818,
         [](QPainter& p) {
             p.setPen(Pen(QColor(0, 90, 0)));
             p.setBrush(QColor(40, 190, 40));
             p.drawPolygon(QPolygonF{{4, 1}, {13, 7.5}, {4, 14}});
         }},
        {32819,
         [](QPainter& p) {
             p.setPen(Pen(QColor(110, 0, 0)));
             p.setBrush(QColor(210, 40, 40));
             p.drawRect(3, 3, 9, 9);
         }},
        {32863,
         [](QPainter& p) {
             Magnifier(p, {6, 6}, 4, QColor(120, 70, 20));
         }},
    };
    return images;
}

// The mode cursors, 32 x 32 with the hot spot at (0, 0): an arrow there, the mode's
// sign beside it.
void CursorArrow(QPainter& p) {
    // The tip is the point (0, 0), which has to agree with the hot spot. The white outline around
    // the black fill keeps the arrow visible on dark and light backgrounds.
    QPolygonF arrow{{0, 0}, {0, 16}, {4, 12}, {7, 19}, {9, 18}, {6, 11}, {11, 11}};
    p.setPen(Pen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
}

const std::vector<std::pair<QString, Draw>>& Cursors() {
    static const std::vector<std::pair<QString, Draw>> cursors = {
        {"rotate",
         [](QPainter& p) {
             CursorArrow(p);
             CircularArrow(p, QRectF(14, 14, 14, 14), Qt::black, 2);
         }},
        {"scale",
         [](QPainter& p) {
             CursorArrow(p);
             p.setPen(Pen(Qt::black, 1.5));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(12.5, 22.5, 6, 6));
             // The large square comes last, so its white fill hides the corner of the small one
             // that it overlaps, from 17.5 to 18.5 across and 22.5 to 24.5 down.
             p.drawRect(QRectF(17.5, 12.5, 12, 12));
         }},
        {"zpos",
         [](QPainter& p) {
             CursorArrow(p);
             LetterZ(p, QRectF(15, 15, 12, 13), Qt::black, 2.5);
         }},
        {"pan",
         [](QPainter& p) {
             // The wider and longer white arrows go underneath, so a white rim remains around the
             // black ones. Their tips span 0.5 to 23.5 in both directions.
             FourArrows(p, {12, 12}, 11.5, 6, Qt::white, 4);
             FourArrows(p, {12, 12}, 10, 5, Qt::black, 2);
         }},
        {"area",
         [](QPainter& p) {
             p.setPen(Pen(Qt::black, 1));
             p.drawLine(QPointF(0.5, 0), QPointF(0.5, 21));
             p.drawLine(QPointF(0, 0.5), QPointF(21, 0.5));
         }},
        {"zoom",
         [](QPainter& p) {
             Magnifier(p, {9, 9}, 8, Qt::black);
         }},
    };
    return cursors;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application object is built, so this must come first.
    // The offscreen plugin lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = true;
    // Every size the desktop's icon theme is installed with; the program compiles
    // in 32, 48 and 128.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QSize square(size, size);
        const QString suffix = QStringLiteral("_%1.png").arg(size);
        // The &= always evaluates its right side, so the remaining images are still written after
        // a failure, and only the exit code reports it.
        ok &= Save(dir, "icons/128" + suffix, square, [size](QPainter& p) { ProgramIcon(p, size); });
        ok &= Save(dir, "icons/149" + suffix, square, [size](QPainter& p) { SceneDocIcon(p, size); });
        ok &= Save(dir, "icons/153" + suffix, square, [size](QPainter& p) { MeshDocIcon(p, size); });
    }
    for (const auto& [id, draw] : ToolbarImages()) {
        ok &= Save(dir, QStringLiteral("toolbar/%1.png").arg(id), QSize(16, 15), draw);
    }
    for (const auto& [name, draw] : Cursors())
        ok &= Save(dir, "cursors/" + name + ".png", QSize(32, 32), draw);
    return ok ? 0 : 1;
}
