/*
 * Draws a fixed-size, focusable button as a rounded box holding a colour swatch. The box is dimmed
 * when the button is disabled, and the accessible description follows the colour.
 */
#include "SashwrightUI/Views/ColorWell.h"

#include "SashwrightUI/Views/PrimaryButton.h"
#include "SashwrightUI/Views/ViewStyle.h"

#include <QPainter>

namespace sashwright {

ColorWell::ColorWell(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(boxWidth, boxHeight);
}

void ColorWell::setColor(const QColor& color) {
    // An equal colour skips both the description and the repaint.
    if (color == color_) {
        return;
    }
    color_ = color;
    // Screen readers hear the colour as its hexadecimal text.
    setAccessibleDescription(color.name(QColor::HexRgb).toUpper());
    update();
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : PrimaryButton::disabledOpacity);
    // The half-point inset puts the 1-point border on pixel centres, and the box turns the line
    // colour while pressed.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(tokenColor(Palette::line), 1));
    painter.setBrush(tokenColor(isDown() ? Palette::line : Palette::background));
    painter.drawRoundedRect(box, 5, 5);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(color_);
    // The swatch sits 3.5 points inside the box and has a faint black outline at alpha 40.
    painter.drawRoundedRect(box.adjusted(3.5, 3.5, -3.5, -3.5), 3, 3);
    if (showsFocus(*this)) {
        drawFocusRing(painter, QRectF(rect()), 5);
    }
}

} // namespace sashwright
