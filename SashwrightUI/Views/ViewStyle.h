#pragma once

#include "SashwrightUI/Drawing/Colors.h"
#include "SashwrightUI/Palette.h"

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;
class QPainterPath;
class QWidget;

namespace sashwright {

// Whether the program's windows are drawn in their dark colours now.
bool drawsDark();

// The token's colour in the current appearance, with some transparency.
QColor translucent(const Palette::Token& token, double alpha);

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
