#include "SashwrightUI/Views/ViewStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace sashwright {

bool drawsDark() {
    return EffectiveAppearance::shared().isDark();
}

QColor translucent(const Palette::Token& token, double alpha) {
    QColor color = tokenColor(token);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(static_cast<int>(size + 0.5));
    font.setWeight(weight);
    return font;
}

QFont monospacedDigitFont(double size, QFont::Weight weight) {
    // The desktop's sans-serif faces draw their digits at one width already; asking for
    // tabular figures needs a newer Qt than the one this builds with.
    return systemFont(size, weight);
}

bool showsFocus(const QWidget& widget) {
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void drawFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(translucent(Palette::brass, 0.55), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

} // namespace sashwright
