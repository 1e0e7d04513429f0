#pragma once

#include "SashwrightUI/Palette.h"

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;
class QPainterPath;
class QWidget;

namespace sashwright {

// Whether the program's windows are drawn in their dark colours now. They follow the
// application palette, which the shell sets from the appearance setting (or the desktop's
// preference when the setting is automatic).
bool drawsDark();

QColor qColor(const Hex& hex, double alpha = 1.0);
// The token's colour in the current appearance.
QColor tokenColor(const Palette::Token& token, double alpha = 1.0);

// The system font at a size given in points of the window's layout (one point is one
// device-independent pixel, like every other length of these views).
QFont systemFont(double size, QFont::Weight weight = QFont::Normal);
// The same with digits of equal width, for numbers that change in place.
QFont monospacedDigitFont(double size, QFont::Weight weight = QFont::Normal);

// Whether a control shows that it has the keyboard focus: only once the user moves the focus
// with the keyboard, so a click leaves no ring behind.
bool showsFocus(const QWidget& widget);

// The ring drawn along the edge of a control that has keyboard focus.
void drawFocusRing(QPainter& painter, const QRectF& rect, double radius);

} // namespace sashwright
