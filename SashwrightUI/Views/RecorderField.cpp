/*
 * A fixed-size shortcut field drawn by hand on a button. setContent stores the combination, its
 * spoken form and the state, and keeps the text, tool tip and accessible description in step with
 * them. paintEvent draws a plain box when idle and a brass-edged, brass-washed box in any other
 * state. While recording, it shows a brass dot and the press-keys prompt in place of the
 * combination.
 */
#include "SashwrightUI/Views/RecorderField.h"

#include "SashwrightUI/Views/ViewStyle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace sashwright {

RecorderField::RecorderField(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(boxWidth, boxHeight);
    setAccessibleName(title + QStringLiteral(" shortcut"));
    setToolTip(QString::fromUtf8(idleHelp));
}

QString RecorderField::accessibleValue() const {
    // While recording, screen readers get the recording text instead of the spoken combination.
    return state_ == State::recording ? QString::fromUtf8(recordingValue) : spoken_;
}

void RecorderField::setContent(const QString& combo, const QString& spoken, State state) {
    // Unchanged content returns early, skipping the repaint and the accessibility update.
    if (combo == combo_ && spoken == spoken_ && state == state_) {
        return;
    }
    combo_ = combo;
    spoken_ = spoken;
    state_ = state;
    // The button text is the prompt while recording, and the combination otherwise.
    setText(state == State::recording ? QString::fromUtf8(pressKeys) : combo);
    setToolTip(QString::fromUtf8(state == State::recording ? recordingHelp : idleHelp));
    // Qt's bridge to screen readers carries no value text for a button; the description
    // gives them the combination (or that it is recording).
    setAccessibleDescription(accessibleValue());
    update();
}

void RecorderField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool emphasised = state_ != State::idle;
    const double lineWidth = emphasised ? 1.5 : 1.0;
    // Drawn inside the edge: the pen's middle runs half its width in.
    const QRectF box = QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    painter.setPen(QPen(tokenColor(emphasised ? Palette::brass : Palette::line), lineWidth));
    painter.setBrush(tokenColor(emphasised ? Palette::brassWash : Palette::background));
    // The radius shrinks by half the line width too, so the stroke's outer edge follows a curve of
    // cornerRadius.
    painter.drawRoundedRect(box, cornerRadius - lineWidth / 2, cornerRadius - lineWidth / 2);

    const bool recording = state_ == State::recording;
    const QFont font = systemFont(fontSize, recording ? QFont::Normal : QFont::Medium);
    painter.setFont(font);
    painter.setPen(tokenColor(Palette::ink));
    if (recording) {
        const QString label = QString::fromUtf8(pressKeys);
        const double gap = 5;
        const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
        // The dot, a 5 pt gap and the text are centred as one group: left = (boxWidth −
        // (dotDiameter + 5 + textWidth)) / 2.
        const double left = (boxWidth - (dotDiameter + gap + textWidth)) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokenColor(Palette::brass));
        painter.drawEllipse(QRectF(left, (boxHeight - dotDiameter) / 2, dotDiameter, dotDiameter));
        painter.setPen(tokenColor(Palette::ink));
        // One extra point of width keeps the measured text from being clipped at the rectangle's
        // edge.
        painter.drawText(QRectF(left + dotDiameter + gap, 0, textWidth + 1, boxHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
    } else {
        painter.drawText(QRectF(rect()), Qt::AlignCenter, combo_);
    }
    // The ring is drawn only when idle; the other states already have the brass outline.
    if (showsFocus(*this) && !emphasised) {
        drawFocusRing(painter, QRectF(rect()), cornerRadius);
    }
}

} // namespace sashwright
