/*
 * Supplies the building blocks of a settings page. A section holds an optional title and a card;
 * the card stacks rows with dividers between them; each row pairs a one- or two-line label with an
 * optional trailing control. Most parts resolve palette tokens as they paint. TokenLabel instead
 * writes its colours into its QPalette and rewrites them whenever the shared appearance signals a
 * change. Widgets added to a card are shown at once, and clear defers their deletion.
 */
#include "SashwrightUI/Views/SettingsLayout.h"

#include "SashwrightUI/Views/ViewStyle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace sashwright {

// ---- TokenLabel ----

TokenLabel::TokenLabel(const QString& text, const Palette::Token& token, double fontSize,
                       QFont::Weight weight, QWidget* parent)
    : QLabel(text, parent), token_(token) {
    setFont(systemFont(fontSize, weight));
    applyColors();
    // This label is the connection's context object, so the connection ends when the label is
    // destroyed.
    connect(&EffectiveAppearance::shared(), &EffectiveAppearance::changed, this, [this] { applyColors(); });
}

void TokenLabel::setToken(const Palette::Token& token) {
    token_ = token;
    applyColors();
}

void TokenLabel::applyColors() {
    // A nested call made while the palette is being written returns at once.
    if (applying_) {
        return;
    }
    applying_ = true;
    QPalette colors = palette();
    const QColor active = tokenColor(token_);
    const QColor disabled = tokenColor(Palette::inkSecondary);
    // The palette is replaced only when a colour differs, so an appearance signal that leaves the
    // colours unchanged sets nothing.
    if (colors.color(QPalette::Active, QPalette::WindowText) != active ||
        colors.color(QPalette::Inactive, QPalette::WindowText) != active ||
        colors.color(QPalette::Disabled, QPalette::WindowText) != disabled) {
        colors.setColor(QPalette::Active, QPalette::WindowText, active);
        // Inactive gets the same colour as Active, so the label does not dim when its window loses
        // focus; Disabled uses the secondary ink.
        colors.setColor(QPalette::Inactive, QPalette::WindowText, active);
        colors.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
        setPalette(colors);
    }
    applying_ = false;
}

// ---- SectionTitle ----

SectionTitle::SectionTitle(const QString& title, QWidget* parent)
    : TokenLabel(title, Palette::inkSecondary, SettingsSection::titleFontSize, QFont::DemiBold, parent) {
    setAccessibleName(title);
}

// ---- RowLabel ----

RowLabel::RowLabel(const QString& label, const std::optional<QString>& detail, QWidget* parent)
    : QWidget(parent), label_(label), detail_(detail) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With a detail, label and detail are joined with a comma, for example "Gap, In points".
    setAccessibleName(detail ? label + ", " + *detail : label);
}

QSize RowLabel::sizeHint() const {
    const QFontMetricsF labelMetrics(systemFont(labelFontSize));
    double width = labelMetrics.horizontalAdvance(label_);
    // Height stacks the lines: the label's line height plus, with a detail, the detail's line
    // height. Width is the wider of the two lines.
    double height = labelMetrics.height();
    if (detail_) {
        const QFontMetricsF detailMetrics(systemFont(detailFontSize));
        width = std::max(width, detailMetrics.horizontalAdvance(*detail_));
        height += detailMetrics.height();
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize RowLabel::minimumSizeHint() const {
    // Width may drop to 40 because paintEvent elides both lines in the middle; height stays what
    // the lines need.
    return {40, sizeHint().height()};
}

void RowLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont labelFont = systemFont(labelFontSize);
    const QFontMetricsF labelMetrics(labelFont);
    // The lines are centred as a block: in a widget 34 high whose lines need 30, top is 2.
    double top = (height() - sizeHint().height()) / 2.0;
    painter.setFont(labelFont);
    painter.setPen(tokenColor(isEnabled() ? Palette::ink : Palette::inkSecondary));
    painter.drawText(QRectF(0, top, width(), labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(label_, Qt::ElideMiddle, width()));
    if (detail_) {
        const QFont detailFont = systemFont(detailFontSize);
        const QFontMetricsF detailMetrics(detailFont);
        painter.setFont(detailFont);
        painter.setPen(tokenColor(Palette::inkSecondary));
        painter.drawText(QRectF(0, top + labelMetrics.height(), width(), detailMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         detailMetrics.elidedText(*detail_, Qt::ElideMiddle, width()));
    }
}

// ---- SettingsRow ----

SettingsRow::SettingsRow(const QString& label, const std::optional<QString>& detail, QWidget* control,
                         QWidget* parent)
    : QWidget(parent), label_(new RowLabel(label, detail)), control_(control) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    layout->setSpacing(spacing);
    layout->addWidget(label_, 1);
    // A row may have no control; the label then takes the full width through its stretch of 1.
    if (control_ != nullptr) {
        layout->addWidget(control_, 0, Qt::AlignVCenter);
    }
    // Rows stay at least 34 high whether or not the label has a detail line.
    setMinimumHeight(minimumHeight);
}

// ---- RowDivider ----

RowDivider::RowDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The line starts 12 points in and runs to the right edge.
    painter.fillRect(QRect(indent, 0, width() - indent, 1), tokenColor(Palette::line));
}

// ---- SectionCard ----

namespace {

// A widget added to a layout that is already on screen would otherwise only appear once the
// event loop comes round: until then screen readers, focus and tests would not find it.
void addShown(QVBoxLayout& layout, QWidget* widget) {
    layout.addWidget(widget);
    widget->show();
}

} // namespace

void addRowTo(QVBoxLayout& layout, QWidget* row, bool first) {
    if (!first) {
        addShown(layout, new RowDivider());
    }
    addShown(layout, row);
}

SectionCard::SectionCard(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void SectionCard::addRow(QWidget* row) {
    // The divider choice counts rows, not layout items, so content added through addContent does
    // not stop the next row from counting as first.
    addRowTo(*layout_, row, rows_ == 0);
    ++rows_;
}

void SectionCard::addContent(QWidget* content) {
    addShown(*layout_, content);
}

bool SectionCard::isEmpty() const {
    // Counts layout items, so dividers and non-row content count as well.
    return layout_->count() == 0;
}

void SectionCard::clear() {
    // takeAt(0) returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The widget may be the one whose signal is being handled: it goes once that is
            // done.
            widget->hide();
            widget->deleteLater();
        }
        // The layout item is taken out and deleted here; deleting it leaves the widget alone.
        delete item;
    }
    // Reset so that the next addRow counts as first and gets no divider.
    rows_ = 0;
}

void SectionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border is drawn inside the edge: half a point in from it.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(tokenColor(Palette::line), 1));
    painter.setBrush(tokenColor(Palette::surface));
    // Inset path and radius each shrink by half a point, so the 1-point stroke's outer edge
    // follows the card's 9-point corner.
    painter.drawRoundedRect(box, cornerRadius - 0.5, cornerRadius - 0.5);
}

// ---- SettingsSection ----

SettingsSection::SettingsSection(const std::optional<QString>& title, QWidget* parent)
    : QWidget(parent), card_(new SectionCard()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    if (title) {
        title_ = new SectionTitle(*title);
        // The 12-point inset lines the title up with the rows' 12-point horizontal padding.
        title_->setContentsMargins(titleIndent, 0, 0, 0);
        layout->addWidget(title_);
    }
    // The card exists whether or not there is a title; without one, title() is null.
    layout->addWidget(card_);
}

} // namespace sashwright
