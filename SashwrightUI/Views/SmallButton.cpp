/*
 * Draws a compact bordered button whose width follows its title and whose height is fixed.
 */
#include "SashwrightUI/Views/SmallButton.h"

#include "SashwrightUI/Views/PrimaryButton.h"
#include "SashwrightUI/Views/ViewStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace sashwright {

SmallButton::SmallButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SmallButton::sizeHint() const {
    const QFontMetricsF metrics(systemFont(fontSize));
    // Width is the title's advance plus padding on each side, rounded up: an advance of 40.3 gives
    // ceil(40.3 + 18) = 59.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * horizontalPadding)),
            static_cast<int>(boxHeight)};
}

void SmallButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : PrimaryButton::disabledOpacity);
    // Insetting by half a pixel puts the 1-pixel border on pixel centres, so it draws crisp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(tokenColor(Palette::line), 1));
    // While pressed, the fill takes the border colour.
    painter.setBrush(tokenColor(isDown() ? Palette::line : Palette::surface));
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);
    painter.setFont(systemFont(fontSize));
    painter.setPen(tokenColor(Palette::ink));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    if (showsFocus(*this)) {
        drawFocusRing(painter, QRectF(rect()), cornerRadius);
    }
}

} // namespace sashwright
