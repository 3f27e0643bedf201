#pragma once

// What the window's toolkit does for a form once its description has been loaded: the
// design font, scaling from the design density, and centring on the screen. The form's own
// code only calls these; the rules live here.

#include <QString>

class QFont;
class QAbstractScrollArea;
class QWidget;

namespace formplatform {

// The density and text height the form's numbers were laid out for.
inline constexpr int kDesignPixelsPerInch = 96;
inline constexpr int kDesignTextHeight = 13;

// The form font: the description's family where installed, else the system's sans-serif
// interface font, at pixelHeight design pixels scaled to the display's density.
QFont designFont(const QWidget &form, const QString &family, int pixelHeight);

// Applies font to form and, where the height of "0" in it differs from kDesignTextHeight,
// scales every child's geometry and the client area by (measured / kDesignTextHeight). The
// client area is then fixed: the user cannot resize the window.
void applyFontAndScale(QWidget &form, const QFont &font);

// A multi-line text box whose selection shows only while it has the focus; with
// windowBackground, its background is the window's face colour instead of the text-box colour.
void styleMemo(QAbstractScrollArea &memo, bool windowBackground);

// Places a top-level window, frame included, in the middle of the primary screen; a window
// larger than the screen goes to its top left.
void centreOnPrimaryScreen(QWidget &window);

} // namespace formplatform
