/*
 * Draws and manages the reset arrow. setState switches it between two states: for a default value
 * it is hidden, disabled and unnamed, and otherwise it is visible, enabled and named. paintEvent
 * strokes the arrow around the widget's centre in the secondary ink and adds a focus ring when
 * focus shows. The constructor starts it in the default state, matching the initial isDefault_ of
 * true.
 */
#include "SashwrightUI/Views/ResetButton.h"

#include "SashwrightUI/Views/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace sashwright {

ResetButton::ResetButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(side, side);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Keeping the size when hidden makes layouts reserve the 22-point square while the arrow is
    // invisible, so neighbours do not shift when setState shows it.
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    // Starts hidden and disabled to match isDefault_; the arrow can only be seen or clicked after
    // setState is called with false.
    setVisible(false);
    setEnabled(false);
}

void ResetButton::setState(bool isDefault, const QString& label, const QString& help) {
    isDefault_ = isDefault;
    // Disabled as well as hidden while default, so it takes neither focus nor clicks.
    setEnabled(!isDefault);
    setVisible(!isDefault);
    // A hidden arrow must not be found by its name either.
    setAccessibleName(isDefault ? QString() : label);
    setToolTip(isDefault ? QString() : help);
}

void ResetButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An arrow that leaves to the right and turns back under itself, about 11 points wide.
    const QPointF centre = QRectF(rect()).center();
    const double left = centre.x() - 5, right = centre.x() + 5;
    const double top = centre.y() - 3.5, bottom = centre.y() + 4.5;
    // The radius of the turn is half the arrow's height: (4.5 + 3.5) / 2 = 4 points.
    const double bend = (bottom - top) / 2;
    QPainterPath arrow;
    arrow.moveTo(left + 1, top);
    arrow.lineTo(right - bend, top);
    // A half circle from the top of the turn (90°) clockwise round the right edge to the bottom
    // line.
    arrow.arcTo(QRectF(right - 2 * bend, top, 2 * bend, 2 * bend), 90, -180);
    arrow.lineTo(left + 3, bottom);
    QPainterPath head;
    // The head is two strokes that meet at the tip (left, top), each reaching 3.5 points back and
    // 3 points up or down.
    head.moveTo(left + 3.5, top - 3);
    head.lineTo(left, top);
    head.lineTo(left + 3.5, top + 3);

    QPen pen(tokenColor(Palette::inkSecondary), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
    painter.drawPath(head);
    if (showsFocus(*this)) {
        drawFocusRing(painter, QRectF(rect()), 5);
    }
}

} // namespace sashwright
