#pragma once

// What Qt needs to apply the window's rules (durvanik/form/FormRules.h) to a form once its
// description has been loaded: the design font, scaling, and centring on the screen.

#include <QString>

class QFont;
class QAbstractScrollArea;
class QWidget;

namespace formplatform {

// The form font: the description's family where installed, else the system's sans-serif
// interface font, at the design character height scaled to the display's density.
QFont designFont(const QWidget &form, const QString &family);

// Applies font to form and places its client area and every child named in the window's
// description by the rule for the height of "0" in that font. The client area
// is then fixed: the user cannot resize the window.
void applyFontAndScale(QWidget &form, const QFont &font);

// A multi-line text box whose selection shows only while it has the focus; with
// windowBackground, its background is the window's face colour instead of the text-box colour.
void styleMemo(QAbstractScrollArea &memo, bool windowBackground);

// Places a top-level window, frame included, in the middle of the primary screen; a window
// larger than the screen goes to its top left.
void centreOnPrimaryScreen(QWidget &window);

} // namespace formplatform
