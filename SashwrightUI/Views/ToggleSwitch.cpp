/*
 * Paints a checkable pill-shaped switch of fixed size, with a round knob that sits on the right
 * when checked.
 */
#include "SashwrightUI/Views/ToggleSwitch.h"

#include "SashwrightUI/Views/PrimaryButton.h"
#include "SashwrightUI/Views/ViewStyle.h"

#include <QPainter>

namespace sashwright {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(boxWidth, boxHeight);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : PrimaryButton::disabledOpacity);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? tokenColor(Palette::brass) : tokenColor(Palette::line));
    painter.drawRoundedRect(track, radius, radius);

    // The knob fills the track less a 2-pixel inset on each side: a track 17 high after the
    // half-pixel inset gives a 13-pixel knob.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    const QRectF knobRect(x, track.top() + 2, knob, knob);
    // A faint copy half a pixel lower, drawn first, shades the knob's lower edge.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(knobRect.translated(0, 0.5));
    painter.setBrush(QColor(0xFF, 0xFF, 0xFF));
    painter.drawEllipse(knobRect);
    if (showsFocus(*this)) {
        drawFocusRing(painter, QRectF(rect()), radius);
    }
}

} // namespace sashwright
