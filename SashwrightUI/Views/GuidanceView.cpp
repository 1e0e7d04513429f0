/*
 * Builds the guidance window's contents and gives its heading the Heading role for screen readers.
 * The constructor places an icon slot beside a heading and its text, with the button on a row
 * below, pushed right. The icon is not a widget: paintEvent draws it into the slot's geometry.
 * factory turns the shell's GuidanceContent into a Content and builds the view. setChecking
 * switches the button between its own title and the checking title, and Return anywhere in the
 * view presses the button while it is enabled.
 */
#include "SashwrightUI/Views/GuidanceView.h"

#include "SashwrightUI/Drawing/AppIcon.h"
#include "SashwrightUI/Views/PrimaryButton.h"
#include "SashwrightUI/Views/ViewAccessibility.h"
#include "SashwrightUI/Views/ViewStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace sashwright {

namespace {

// Reports the Heading role, and takes the name from the label's text; every other text comes from
// the base class.
class HeadingAccessibility final : public QAccessibleWidget {
public:
    explicit HeadingAccessibility(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

// Only GuidanceHeading objects are served; returning null for anything else lets Qt use its other
// factories.
QAccessibleInterface* guidanceAccessibility(const QString&, QObject* object) {
    if (auto* heading = qobject_cast<GuidanceHeading*>(object)) {
        return new HeadingAccessibility(heading);
    }
    return nullptr;
}

} // namespace

GuidanceView::GuidanceView(Content content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), icon_(AppIcon::image(iconSize)) {
    installViewAccessibility();
    // The function-local static runs the lambda once per process, so building several views
    // installs the factory only a single time.
    static const bool installed = [] {
        QAccessible::installFactory(guidanceAccessibility);
        return true;
    }();
    (void)installed;

    setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(horizontalPadding, topPadding, horizontalPadding, bottomPadding);
    column->setSpacing(spacing);

    auto* top = new QHBoxLayout();
    top->setSpacing(0);
    // The slot only reserves iconSize by iconSize in the row; iconRect reads the slot's geometry
    // at paint time.
    iconSlot_ = new QSpacerItem(iconSize, iconSize, QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addSpacerItem(iconSlot_);
    // Box layouts leave out their spacing next to spacer items.
    top->addSpacing(iconSpacing);
    auto* words = new QVBoxLayout();
    words->setContentsMargins(0, headingTop, 0, 0);
    words->setSpacing(4);
    heading_ = new GuidanceHeading(content_.heading);
    heading_->setFont(systemFont(headingSize, QFont::DemiBold));
    heading_->setWordWrap(true);
    text_ = new QLabel(content_.text);
    text_->setFont(systemFont(textSize));
    text_->setWordWrap(true);
    words->addWidget(heading_);
    words->addWidget(text_);
    // The stretch keeps the heading and text at the top when the icon is taller than they are.
    words->addStretch();
    top->addLayout(words, 1);
    column->addLayout(top);

    auto* actions = new QHBoxLayout();
    actions->addStretch();
    button_ = new PrimaryButton(content_.button);
    button_->setAccessibleName(content_.button);
    actions->addWidget(button_);
    column->addLayout(actions);

    connect(button_, &QAbstractButton::clicked, this, [this] {
        // A Content with an empty action makes the button do nothing.
        if (content_.action) {
            content_.action();
        }
    });
    // Focus given to the view itself goes on to the button.
    setFocusProxy(button_);
    // The application palette changes before the appearance does, so the words follow the
    // appearance itself.
    connect(&EffectiveAppearance::shared(), &EffectiveAppearance::changed, this, [this] { applyColors(); });
    applyColors();
}

GuidanceView::~GuidanceView() = default;

std::function<std::unique_ptr<QWidget>(QtShell::GuidanceContent)> GuidanceView::factory() {
    return [](QtShell::GuidanceContent content) -> std::unique_ptr<QWidget> {
        return std::make_unique<GuidanceView>(Content{QString::fromStdString(content.heading),
                                                      QString::fromStdString(content.instruction),
                                                      QString::fromStdString(content.button),
                                                      std::move(content.openSettings)});
    };
}

QRect GuidanceView::iconRect() const {
    // The slot may be stretched to the row's height; the icon keeps to its top.
    return {iconSlot_->geometry().topLeft(), QSize(iconSize, iconSize)};
}

QSize GuidanceView::sizeHint() const {
    // The words wrap to the fixed width, and the height follows from them.
    return {contentWidth, layout()->heightForWidth(contentWidth)};
}

QSize GuidanceView::minimumSizeHint() const {
    return sizeHint();
}

void GuidanceView::setChecking(bool checking) {
    // A call with the current state returns early, so the focus below is not taken again on
    // repeated calls.
    if (checking == checking_) {
        return;
    }
    checking_ = checking;
    // The accessible name changes together with the title, so screen readers say the same words
    // that are shown.
    const QString title = checking ? QString::fromUtf8(checkingTitle) : content_.button;
    button_->setText(title);
    button_->setAccessibleName(title);
    button_->setEnabled(!checking);
    // Disabling took the focus from the button; it gets it back for the next try.
    if (!checking && window()->isActiveWindow()) {
        button_->setFocus(Qt::OtherFocusReason);
    }
}

void GuidanceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole view is filled with the background token first, then the icon is drawn on top at
    // iconRect.
    painter.fillRect(rect(), tokenColor(Palette::background));
    icon_.paint(&painter, iconRect());
}

void GuidanceView::keyPressEvent(QKeyEvent* event) {
    // Return runs the button wherever the focus is, as the default button does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (button_->isEnabled()) {
            button_->click();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GuidanceView::applyColors() {
    // The lambda sets WindowText in each label's own palette, the role QLabel draws its text with.
    // update then repaints the background and icon.
    auto paint = [](QLabel& label, const Palette::Token& token) {
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, tokenColor(token));
        label.setPalette(palette);
    };
    paint(*heading_, Palette::ink);
    paint(*text_, Palette::inkSecondary);
    update();
}

} // namespace sashwright
