// Dialog units: the coordinates dialog layouts are written in. A horizontal unit
// is a quarter of the dialog font's average character width, a vertical unit an
// eighth of its line height, so a layout grows with the font it is shown in.
// Our forms give every control's geometry, and the dialog's size, in these units;
// MapDialogFromUnits turns them into pixels for the dialog's own font.
//
// Layouts were drawn for a narrow font of their day: where a label's text would
// not fit its place in today's font, the whole layout is widened by the same
// factor (at most by half), so that it keeps its proportions and no text is cut.
#pragma once

#include <QFont>
#include <QRect>
#include <QSizeF>

class QWidget;

namespace zv {

// Average width of the 52 Latin letters, and the line height, in pixels.
QSizeF DialogBaseUnits(const QFont& font);
// units in dialog units to pixels for the given base units.
QRect MapDialogRect(const QRect& units, QSizeF base);
// Maps the geometry of each direct child of dialog, and the dialog's size, from
// dialog units to pixels in the dialog's font, and fixes the dialog's size.
// Returns the base units used.
QSizeF MapDialogFromUnits(QWidget* dialog);

}  // namespace zv
