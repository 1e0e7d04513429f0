/*
 * Sizes and draws the brass button from per-size metrics. sizeHint, labelFont and paintEvent all
 * read metrics(size_), so setControlSize only needs to ask for new geometry and a repaint.
 */
#include "SashwrightUI/Views/PrimaryButton.h"

#include "SashwrightUI/Views/ViewStyle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace sashwright {

PrimaryButton::PrimaryButton(const QString& title, ControlSize size, QWidget* parent)
    : QAbstractButton(parent), size_(size) {
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

PrimaryButton::Metrics PrimaryButton::metrics(ControlSize size) {
    if (size == ControlSize::small) {
        // Small: 11 pt font, 9 pt padding each side, 20 pt minimum height, radius 5. Regular: 13,
        // 14, 28 and 7.
        return {11, 9, 20, 5};
    }
    return {13, 14, 28, 7};
}

void PrimaryButton::setControlSize(ControlSize size) {
    if (size == size_) {
        return;
    }
    size_ = size;
    updateGeometry();
    update();
}

QFont PrimaryButton::labelFont() const {
    return systemFont(metrics(size_).fontSize, QFont::DemiBold);
}

QSize PrimaryButton::sizeHint() const {
    const auto m = metrics(size_);
    const QFontMetricsF fonts(labelFont());
    // The width is the title's advance rounded up, plus padding on both sides. The height is the
    // larger of the minimum and the line height plus 4. For example, regular with a 16 pt line
    // gives max(28, 20) = 28.
    const double width = std::ceil(fonts.horizontalAdvance(text())) + 2 * m.horizontalPadding;
    const double height = std::max(m.minimumHeight, std::ceil(fonts.height()) + 4);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize PrimaryButton::minimumSizeHint() const {
    return sizeHint();
}

void PrimaryButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        // A new font changes the title's width, so the layout is asked to fetch sizeHint again.
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    const auto m = metrics(size_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity fades everything drawn after it, the face and the label alike.
    painter.setOpacity(isEnabled() ? 1.0 : disabledOpacity);

    const QRectF box = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokenColor(Palette::brass));
    painter.drawRoundedRect(box, m.cornerRadius, m.cornerRadius);
    // Pressing draws the same shape again in translucent black over the brass.
    if (isDown()) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(pressedShade)));
        painter.drawRoundedRect(box, m.cornerRadius, m.cornerRadius);
    }

    painter.setFont(labelFont());
    painter.setPen(tokenColor(Palette::onBrass));
    painter.drawText(box.adjusted(m.horizontalPadding, 0, -m.horizontalPadding, 0), Qt::AlignCenter, text());

    if (showsFocus(*this)) {
        // The ring is drawn at full opacity, inset 2 px, with a radius 2 smaller but never under
        // 1.
        painter.setOpacity(1.0);
        // A brass ring would vanish on the brass face: focus shows in the label colour.
        painter.setPen(QPen(translucent(Palette::onBrass, 0.8), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), std::max(m.cornerRadius - 2, 1.0),
                                std::max(m.cornerRadius - 2, 1.0));
    }
}

} // namespace sashwright
