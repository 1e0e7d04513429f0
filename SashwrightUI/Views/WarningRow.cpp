/*
 * Lays out and paints the inline warning bubble. present takes optional content and sets the
 * message, its spoken name and the confirm title. It shows only the buttons that content allows,
 * enables the matching keys, and hides the whole row when there is no content. The key shortcuts
 * click the buttons, so keys and clicks reach onConfirm and onCancel the same way. paintEvent
 * draws the bubble and the sign into the space the layout leaves free.
 */
#include "SashwrightUI/Views/WarningRow.h"

#include "SashwrightUI/Views/PrimaryButton.h"
#include "SashwrightUI/Views/SettingsLayout.h"
#include "SashwrightUI/Views/SmallButton.h"
#include "SashwrightUI/Views/ViewStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

namespace sashwright {

WarningRow::WarningRow(QWidget* parent)
    : QWidget(parent), message_(new TokenLabel(QString(), Palette::ink, messageFontSize)),
      cancel_(new SmallButton(QStringLiteral("Cancel"))),
      confirm_(new PrimaryButton(QString(), PrimaryButton::ControlSize::small)),
      escape_(new QShortcut(QKeySequence(Qt::Key_Escape), this)),
      returnKey_(new QShortcut(QKeySequence(Qt::Key_Return), this)),
      enterKey_(new QShortcut(QKeySequence(Qt::Key_Enter), this)) {
    message_->setWordWrap(true);
    message_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    auto* layout = new QHBoxLayout(this);
    // Margins are the bubble's inner padding plus the outer gap, so the children sit inside the
    // rectangle bubble() paints: 16 on each side, 7 on top and 13 below.
    layout->setContentsMargins(outerHorizontalPadding + horizontalPadding, verticalPadding,
                               outerHorizontalPadding + horizontalPadding,
                               outerBottomPadding + verticalPadding);
    layout->setSpacing(8);
    // The sign is painted here rather than being a widget of its own: it says nothing a
    // screen reader should repeat.
    layout->addSpacing(signWidth + signSpacing);
    layout->addWidget(message_, 1);
    layout->addSpacing(8);
    layout->addWidget(cancel_, 0, Qt::AlignVCenter);
    layout->addWidget(confirm_, 0, Qt::AlignVCenter);

    // The callbacks are optional; while one is unset its button does nothing.
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (onCancel) {
            onCancel();
        }
    });
    connect(confirm_, &QAbstractButton::clicked, this, [this] {
        if (onConfirm) {
            onConfirm();
        }
    });
    // A key press clicks the button, so it runs the same path as a mouse click; Return and the
    // keypad's Enter both confirm.
    connect(escape_, &QShortcut::activated, cancel_, &QAbstractButton::click);
    connect(returnKey_, &QShortcut::activated, confirm_, &QAbstractButton::click);
    connect(enterKey_, &QShortcut::activated, confirm_, &QAbstractButton::click);
    // Starts hidden, with no buttons shown and no keys enabled.
    present(std::nullopt);
}

void WarningRow::present(const std::optional<Content>& content) {
    content_ = content;
    const bool cancellable = content && content->cancellable;
    const bool confirmable = content && content->confirmTitle;
    // Without content the old text stays in place, but the row is hidden, so it is not seen.
    if (content) {
        message_->setText(content->message);
        message_->setAccessibleName(content->spoken);
        confirm_->setText(content->confirmTitle.value_or(QString()));
        // The confirm title changes the button's width, so the layout is told to ask for its size
        // again.
        confirm_->updateGeometry();
    }
    cancel_->setVisible(cancellable);
    confirm_->setVisible(confirmable);
    // The keys belong to a warning only while it is shown with its buttons.
    escape_->setEnabled(cancellable);
    returnKey_->setEnabled(confirmable);
    enterKey_->setEnabled(confirmable);
    setVisible(content.has_value());
    update();
}

// The painted bubble is the widget less the outer gap at the sides and bottom, and it runs to the
// top edge.
QRectF WarningRow::bubble() const {
    return QRectF(rect()).adjusted(outerHorizontalPadding, 0, -outerHorizontalPadding, -outerBottomPadding);
}

void WarningRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = bubble();
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokenColor(Palette::brassWash));
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);

    // A filled warning triangle with the exclamation mark cut out, centred on the message.
    const double side = signWidth;
    // With the 15-pixel sign the triangle is 13.2 high, placed so its middle lines up with the
    // message's middle even when the text wraps.
    const double triangleHeight = side * 0.88;
    const QPointF origin(box.left() + horizontalPadding,
                         message_->geometry().center().y() - triangleHeight / 2);
    QPainterPath triangle;
    triangle.moveTo(origin.x() + side / 2, origin.y());
    triangle.lineTo(origin.x() + side, origin.y() + triangleHeight);
    triangle.lineTo(origin.x(), origin.y() + triangleHeight);
    triangle.closeSubpath();
    painter.setPen(QPen(tokenColor(Palette::brass), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(tokenColor(Palette::brass));
    painter.drawPath(triangle);
    painter.setPen(Qt::NoPen);
    // The exclamation mark is painted in the bubble colour over the triangle: a bar from 30% to
    // 70% of its height and a dot at 84%.
    painter.setBrush(tokenColor(Palette::brassWash));
    const double middle = origin.x() + side / 2;
    painter.drawRoundedRect(
        QRectF(middle - 0.9, origin.y() + triangleHeight * 0.3, 1.8, triangleHeight * 0.4), 0.9, 0.9);
    painter.drawEllipse(QPointF(middle, origin.y() + triangleHeight * 0.84), 1.0, 1.0);
}

} // namespace sashwright
