/*
 * Turns a dialog laid out in font-relative units into pixels. MapDialogFromUnits measures the
 * font, widens the horizontal base by what the tightest label needs, up to a cap, then maps
 * controls and dialog with that one base. Geometry is read as units and written back as pixels, so
 * a second call would scale it again.
 */
#include "ui/dialog_units.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

namespace zv {

namespace {

constexpr double kMostWidening = 1.5;

int Scaled(int units, double base, int per) {
    return static_cast<int>(std::lround(units * base / per));
}

}  // namespace

QSizeF DialogBaseUnits(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {letters / 52.0, std::ceil(metrics.height())};
}

// Edges are rounded, not sizes, so neighbours still meet: at base width 7, x 3 and width 3 span 5
// to 11, where a control at x 6 starts.
QRect MapDialogRect(const QRect& units, QSizeF base) {
    const int left = Scaled(units.x(), base.width(), 4);
    const int top = Scaled(units.y(), base.height(), 8);
    const int right = Scaled(units.x() + units.width(), base.width(), 4);
    const int bottom = Scaled(units.y() + units.height(), base.height(), 8);
    return {left, top, right - left, bottom - top};
}

QSizeF MapDialogFromUnits(QWidget* dialog) {
    QSizeF base = DialogBaseUnits(dialog->font());
    std::vector<QWidget*> controls;
    double widen = 1.0;
    for (QObject* child : dialog->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow()) continue;
        controls.push_back(widget);
        const auto* label = qobject_cast<QLabel*>(widget);
        if (!label || label->text().isEmpty() || label->wordWrap()) continue;
        const int room = MapDialogRect(widget->geometry(), base).width();
        const int text = QFontMetrics(label->font()).size(0, label->text()).width();
        // 60 pixels of room for a 75 pixel text ask for 1.25.
        if (room > 0) widen = std::max(widen, static_cast<double>(text) / room);
    }
    base.setWidth(base.width() * std::min(widen, kMostWidening));
    // A second pass, as the factor is known only after the last label.
    for (QWidget* widget : controls) widget->setGeometry(MapDialogRect(widget->geometry(), base));
    dialog->setFixedSize(MapDialogRect(QRect(QPoint(0, 0), dialog->size()), base).size());
    return base;
}

}  // namespace zv
