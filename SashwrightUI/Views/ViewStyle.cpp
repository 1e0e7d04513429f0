#include "SashwrightUI/Views/ViewStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace sashwright {

bool drawsDark() {
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

QColor qColor(const Hex& hex, double alpha) {
    return QColor::fromRgbF(static_cast<float>(hex.red), static_cast<float>(hex.green),
                            static_cast<float>(hex.blue), static_cast<float>(alpha));
}

QColor tokenColor(const Palette::Token& token, double alpha) {
    return qColor(token.hex(drawsDark()), alpha);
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
    QPen pen(tokenColor(Palette::brass, 0.55), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

} // namespace sashwright
