/*
 * Shows the gap setting as a custom horizontal slider with its number painted beside it. The
 * control maps a mouse x onto values between the knob's two end centres. The wrapper keeps the
 * stored gap in stored_ and the value being dragged in dragged_. While a drag runs it shows the
 * dragged value. It calls onCommit only when a drag ends or a key changes the value. commit then
 * re-shows stored_, which onCommit may have changed through setStoredGap.
 */
#include "SashwrightUI/Views/GapSlider.h"

#include "SashwrightStore/SashwrightSettings.h"
#include "SashwrightUI/Views/PrimaryButton.h"
#include "SashwrightUI/Views/ViewStyle.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace sashwright {

// ---- GapSliderControl ----

GapSliderControl::GapSliderControl(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(SashwrightSettings::gapRange.lowerBound, SashwrightSettings::gapRange.upperBound);
    setFixedSize(boxWidth, boxHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Gap"));
}

// Knob centres run from half a knob diameter to boxWidth less that half. The range is at least 1,
// so an empty range puts the knob at the start instead of dividing by zero.
double GapSliderControl::positionOf(int value) const {
    const double start = knobDiameter / 2;
    const double span = boxWidth - knobDiameter;
    const int range = std::max(1, maximum() - minimum());
    return start + span * (value - minimum()) / range;
}

// The inverse of positionOf, clamped so a press beyond either end gives minimum or maximum. For a
// range of 0...20, a fraction of 0.26 gives 5.2, which rounds to 5.
int GapSliderControl::valueAt(double x) const {
    const double start = knobDiameter / 2;
    const double span = boxWidth - knobDiameter;
    const double fraction = std::clamp((x - start) / span, 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(fraction * (maximum() - minimum())));
}

// A press anywhere jumps the knob there. setSliderDown emits sliderPressed before the position
// moves, so the wrapper starts its drag before valueChanged arrives.
void GapSliderControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().x()));
    event->accept();
}

void GapSliderControl::mouseMoveEvent(QMouseEvent* event) {
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAt(event->position().x()));
    event->accept();
}

// The last position is set while still down, so the wrapper records it as dragged. sliderReleased
// then commits it.
void GapSliderControl::mouseReleaseEvent(QMouseEvent* event) {
    if (!isSliderDown() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAt(event->position().x()));
    setSliderDown(false);
    event->accept();
}

void GapSliderControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : PrimaryButton::disabledOpacity);
    const double middle = boxHeight / 2.0;
    const double knobX = positionOf(sliderPosition());
    // The track spans the knob centres plus half a track height at each end for the rounded caps.
    // The brass fill runs from its left end to the knob centre.
    const QRectF track(knobDiameter / 2 - trackHeight / 2, middle - trackHeight / 2,
                       boxWidth - knobDiameter + trackHeight, trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokenColor(Palette::line));
    painter.drawRoundedRect(track, trackHeight / 2, trackHeight / 2);
    painter.setBrush(tokenColor(Palette::brass));
    painter.drawRoundedRect(QRectF(track.left(), track.top(), knobX - track.left(), trackHeight),
                            trackHeight / 2, trackHeight / 2);

    const QRectF knob(knobX - knobDiameter / 2, middle - knobDiameter / 2, knobDiameter, knobDiameter);
    painter.setBrush(QColor(0, 0, 0, 50));
    painter.drawEllipse(knob.translated(0, 0.5));
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(QColor(0xFF, 0xFF, 0xFF));
    painter.drawEllipse(knob.adjusted(0.25, 0.25, -0.25, -0.25));
    if (showsFocus(*this)) {
        painter.setPen(QPen(translucent(Palette::brass, 0.55), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(knob.adjusted(-1, -1, 1, 1));
    }
}

// ---- GapSlider ----

GapSlider::GapSlider(QWidget* parent) : QWidget(parent), slider_(new GapSliderControl()) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The number is painted into this space rather than shown by a label: screen readers
    // hear the slider's own value instead.
    layout->addSpacing(textWidth + spacing);
    layout->addWidget(slider_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Slider signals are routed into the drag and commit logic below.
    connect(slider_, &QSlider::sliderPressed, this, [this] { dragStarted(); });
    connect(slider_, &QSlider::sliderReleased, this, [this] { dragEnded(); });
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { valueChanged(value); });
    describe(stored_);
}

QString GapSlider::spokenValue(int gap) {
    return QString::number(gap) + QStringLiteral(" points");
}

void GapSlider::describe(int gap) {
    // Qt's bridge to screen readers carries only the number of a slider's value; the
    // description gives them the value as it is meant to be read.
    slider_->setAccessibleDescription(spokenValue(gap));
}

int GapSlider::shownGap() const {
    return dragged_ ? static_cast<int>(std::lround(*dragged_)) : stored_;
}

QString GapSlider::shownText() const {
    return QString::number(shownGap()) + QStringLiteral(" pt");
}

// The blocker keeps setValue from reaching valueChanged, which would commit the value again.
// During a drag the knob stays where the pointer put it.
void GapSlider::setStoredGap(int gap) {
    stored_ = gap;
    if (!dragged_) {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(gap);
        describe(gap);
        slider_->update();
    }
    update();
}

void GapSlider::dragStarted() {
    // A press that moves nothing leaves dragged_ equal to stored_, so its release commits nothing.
    dragged_ = static_cast<double>(stored_);
}

void GapSlider::valueChanged(int value) {
    if (slider_->isSliderDown()) {
        dragged_ = static_cast<double>(value);
        describe(value);
        update();
        return;
    }
    // Keys and assistive technology move the knob without a drag: that is the decision.
    commit(value);
}

void GapSlider::dragEnded() {
    if (!dragged_) {
        return;
    }
    const double value = *dragged_;
    // Cleared before commit, so setStoredGap no longer sees a drag and moves the knob and
    // description to the stored value.
    dragged_.reset();
    commit(value);
}

void GapSlider::commit(double value) {
    const int gap = static_cast<int>(std::lround(value));
    // Only a different gap is reported: a drag from 8 that ends at 8 calls nothing.
    if (gap != stored_ && onCommit) {
        onCommit(gap);
    }
    // Whatever the store made of it (nothing, or a clamped value) is what the slider shows.
    setStoredGap(stored_);
}

void GapSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(monospacedDigitFont(fontSize));
    painter.setPen(tokenColor(Palette::inkSecondary));
    // Right-aligned in the space kept before the slider, in a monospaced-digit font, so the text
    // keeps its width as the number changes.
    painter.drawText(QRectF(0, 0, textWidth, height()), Qt::AlignRight | Qt::AlignVCenter, shownText());
}

} // namespace sashwright
