/*
 * Builds a segmented picker from one auto-exclusive checkable button per title, laid out in a row
 * over a painted track. When a segment turns on, its toggled signal reports its index through
 * onSelect. setSelectedIndex changes the checked segment without that report, so only user input
 * reaches the caller. Segments repaint when their window gains or loses activation, because the
 * checked fill differs between those states.
 */
#include "SashwrightUI/Views/SegmentedPicker.h"

#include "SashwrightUI/Views/ViewStyle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>

#include <cmath>

namespace sashwright {

// ---- PickerSegment ----

PickerSegment::PickerSegment(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCheckable(true);
    // Auto-exclusive buttons that share a parent act as a radio group: checking one unchecks its
    // siblings, and clicking the checked one does not uncheck it.
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PickerSegment::sizeHint() const {
    const QFontMetricsF metrics(systemFont(fontSize));
    // Width is the title's advance plus 11 points on each side, rounded up: a title 40.3 points
    // wide gives 63.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * horizontalPadding)),
            boxHeight};
}

bool PickerSegment::event(QEvent* event) {
    // The selected segment's fill depends on whether the window is the active one; widgets
    // inside a window hear of that through these two events.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        update();
    }
    return QAbstractButton::event(event);
}

void PickerSegment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QColor textColor = tokenColor(Palette::ink);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        if (isActiveWindow()) {
            painter.setBrush(tokenColor(Palette::brass));
            painter.drawRoundedRect(box, cornerRadius, cornerRadius);
            textColor = tokenColor(Palette::onBrass);
        } else {
            // The inactive window's selected segment first gets a 12% black copy shifted half a
            // point down as a shadow. The face is then drawn over it, in translucent white for a
            // dark appearance or the surface colour for a light one.
            const QRectF face = box.adjusted(0, 0, 0, -0.5);
            painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.12f));
            painter.drawRoundedRect(face.translated(0, 0.5), cornerRadius, cornerRadius);
            painter.setBrush(drawsDark() ? QColor::fromRgbF(1, 1, 1, 0.16f) : tokenColor(Palette::surface));
            painter.drawRoundedRect(face, cornerRadius, cornerRadius);
        }
    }
    painter.setFont(systemFont(fontSize));
    painter.setPen(textColor);
    painter.drawText(box, Qt::AlignCenter, text());
    if (showsFocus(*this)) {
        drawFocusRing(painter, box, cornerRadius);
    }
}

// ---- SegmentedPicker ----

SegmentedPicker::SegmentedPicker(const QString& label, const QStringList& titles, QWidget* parent)
    : QWidget(parent), label_(label) {
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    for (int index = 0; index < titles.size(); ++index) {
        // The layout reparents each segment to this widget, so all segments share a parent and
        // form one exclusive group.
        auto* segment = new PickerSegment(titles[index]);
        layout->addWidget(segment);
        segments_.push_back(segment);
        // Clicks, arrow keys and assistive technology all end up toggling the segment on.
        connect(segment, &QAbstractButton::toggled, this, [this, index](bool on) {
            if (on && onSelect) {
                onSelect(index);
            }
        });
    }
}

int SegmentedPicker::selectedIndex() const {
    for (std::size_t index = 0; index < segments_.size(); ++index) {
        if (segments_[index]->isChecked()) {
            return static_cast<int>(index);
        }
    }
    // Returns -1 while no segment is checked, which is the state before the first click or
    // setSelectedIndex.
    return -1;
}

void SegmentedPicker::setSelectedIndex(int index) {
    // Out-of-range indices and the index already selected are ignored, so repeated calls do no
    // work.
    if (index < 0 || index >= count() || index == selectedIndex()) {
        return;
    }
    // Both the segment losing the check and the one gaining it change their fill, so every segment
    // is asked to repaint.
    for (auto* segment : segments_) {
        segment->update();
    }
    PickerSegment& chosen = segment(index);
    const QSignalBlocker blocker(chosen);
    // Turning one segment on turns the others off; only the chosen one is silenced, and
    // the others report nothing when they turn off.
    chosen.setChecked(true);
}

// Only the track is painted here; the segments draw themselves on top of it, inset by padding.
void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokenColor(Palette::line));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

} // namespace sashwright
