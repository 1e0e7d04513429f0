#include "Platforms/Qt/QtStatusItem.h"

#include "Platforms/Qt/MenuKeySequence.h"
#include "Platforms/Qt/QtAppearance.h"
#include "SashwrightUI/Drawing/Colors.h"
#include "SashwrightUI/Palette.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QWidget>

#include <cstring>
#include <string_view>

namespace sashwright {

namespace {

// Qt draws no mixed checkmark in menus: a checked item with a dash icon stands in for it.
QIcon mixedStateIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QApplication::palette().color(QPalette::Text), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 8), QPointF(12, 8));
    return QIcon(pixmap);
}

// Menu icons as large as the layout glyphs' own 17 × 14 points, so they draw at their size.
class GlyphMenuStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) {
            return static_cast<int>(Glyph::layoutWidth);
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

QtStatusItem::QtStatusItem() : menuStyle_(std::make_unique<GlyphMenuStyle>()) {
    menu_.setStyle(menuStyle_.get());
    tray_.setContextMenu(&menu_);
    showIcon();
    // Glyphs and the icon are drawn in colours of the appearance: a new one redraws them.
    QObject::connect(&EffectiveAppearance::shared(), &EffectiveAppearance::changed, &menu_, [this] {
        showIcon();
        if (rendered_) {
            render();
        }
    });
    QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] {
        if (onWillOpen_) {
            onWillOpen_();
        }
    });
    // A plain click opens the same menu as the context click, as a status item does. So does
    // a click that comes soon after the last one: Qt reports it as a double click, and it
    // would otherwise do nothing (a quick second click after closing the menu).
    QObject::connect(&tray_, &QSystemTrayIcon::activated, &menu_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) &&
                             !menu_.isVisible()) {
                             menu_.popup(QCursor::pos());
                         }
                     });
}

QtStatusItem::~QtStatusItem() {
    tray_.hide();
    tray_.setContextMenu(nullptr);
}

void QtStatusItem::setOnChoose(std::function<void(const MenuItem&)> action) {
    onChoose_ = std::move(action);
}

void QtStatusItem::setOnWillOpen(std::function<void()> action) {
    onWillOpen_ = std::move(action);
}

void QtStatusItem::show(const StatusItemModel& model) {
    if (rendered_ && model == model_) {
        return;
    }
    bool menuChanged =
        !rendered_ || !(model.menu == model_.menu) || model.menuAppearance != model_.menuAppearance;
    bool iconChanged =
        !rendered_ || model.appearsDisabled != model_.appearsDisabled || model.icon != model_.icon;
    model_ = model;
    if (iconChanged) {
        showIcon();
    }
    tray_.setToolTip(QString::fromStdString(model_.toolTip));
    if (menuChanged) {
        render();
    }
    rendered_ = true;
    // Shown even while no tray host runs: Qt embeds the icon once one appears.
    if (!tray_.isVisible()) {
        tray_.show();
    }
}

void QtStatusItem::setTrayForeground(std::optional<QColor> color) {
    if (color == trayForeground_) {
        return;
    }
    trayForeground_ = color;
    showIcon();
}

void QtStatusItem::setPanelBackground(std::optional<QColor> color) {
    if (color == panelBackground_) {
        return;
    }
    panelBackground_ = color;
    showIcon();
}

QColor QtStatusItem::glyphColor() const {
    if (trayForeground_) {
        return *trayForeground_;
    }
    if (panelBackground_) {
        return standingOut(*panelBackground_, tokenColor(Palette::ink, false), tokenColor(Palette::ink, true));
    }
    return tokenColor(Palette::ink);
}

namespace {

// Qt's own widget for an icon embedded in an X tray.
bool isTrayIconWidget(const QObject* object) {
    return object->isWidgetType() && object->objectName() == QLatin1String("QSystemTrayIconSys");
}

class PanelWatch final : public QObject {
public:
    explicit PanelWatch(std::function<void(QWidget&)> look) : look_(std::move(look)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
            if (isTrayIconWidget(watched)) {
                look_(static_cast<QWidget&>(*watched));
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void(QWidget&)> look_;
};

} // namespace

void QtStatusItem::followPanel(std::function<std::optional<QColor>(WId)> sample) {
    samplePanel_ = std::move(sample);
    if (!panelWatch_) {
        // Qt makes the icon's widget only once a tray takes the icon: it is found by watching.
        panelWatch_ = std::make_unique<PanelWatch>([this](QWidget& icon) {
            if (samplePanel_ && !trayForeground_) {
                setPanelBackground(samplePanel_(icon.winId()));
            }
        });
        qApp->installEventFilter(panelWatch_.get());
    }
}

void QtStatusItem::showIcon() {
    const QColor color = glyphColor();
    tray_.setIcon(glyphIcon(model_.icon.empty() ? GlyphNames::menuBar : model_.icon,
                            {color, color, model_.appearsDisabled}));
}

bool QtStatusItem::menuIsDark() const {
    return model_.menuAppearance ? *model_.menuAppearance == InterfaceStyle::dark
                                 : EffectiveAppearance::shared().isDark();
}

QIcon QtStatusItem::glyphIcon(const std::string& name, const Glyph::Tint& tint) {
    if (name == GlyphNames::menuBar) {
        return Glyph::menuBar(tint);
    }
    if (name.starts_with(GlyphNames::layoutPrefix)) {
        if (auto layout =
                layoutFromRawValue(std::string_view(name).substr(std::strlen(GlyphNames::layoutPrefix)))) {
            return Glyph::layout(*layout, tint);
        }
    }
    return {};
}

void QtStatusItem::render() {
    discardRendered();
    // A chosen look is set on the menu; otherwise it takes the program's palette as that changes.
    menu_.setPalette(model_.menuAppearance ? paletteFor(model_.menuAppearance) : QPalette());
    fill(menu_, model_.menu.items);
}

void QtStatusItem::fill(QMenu& menu, const std::vector<MenuItem>& items) {
    for (const auto& item : items) {
        QAction* action = nullptr;
        switch (item.kind) {
        case MenuItemKind::separator:
            action = menu.addSeparator();
            break;
        case MenuItemKind::sectionHeader:
            action = menu.addSection(QString::fromStdString(item.title));
            action->setEnabled(false);
            break;
        case MenuItemKind::item:
            action = new QAction(QString::fromStdString(item.title), &menu);
            menu.addAction(action);
            action->setEnabled(item.enabled);
            if (item.state != MenuItemState::off) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            if (item.state == MenuItemState::mixed) {
                action->setIcon(mixedStateIcon());
            }
            if (const QKeySequence sequence =
                    menuKeySequence(item.keyEquivalent, item.keyModifiers, item.keyIsGlobal);
                item.keyRefused && !sequence.isEmpty()) {
                // Where the shortcut would be, marked, and never made active.
                action->setText(QString::fromStdString(item.title) + QLatin1Char('\t') + menuKeyText(sequence) +
                                QLatin1Char(' ') + QString::fromUtf8(refusedShortcutMark));
            } else if (item.keyIsGlobal && !sequence.isEmpty()) {
                // Qt would call the Super key Meta; the menu writes the keys itself.
                action->setText(QString::fromStdString(item.title) + QLatin1Char('\t') + menuKeyText(sequence));
            } else {
                action->setShortcut(sequence);
            }
            // The shortcut is only shown: the global hot keys are registered separately.
            action->setShortcutContext(Qt::WidgetShortcut);
            action->setToolTip(QString::fromStdString(item.toolTip));
            if (!item.image.empty()) {
                const bool dark = menuIsDark();
                action->setIcon(glyphIcon(
                    item.image, {tokenColor(Palette::ink, dark), tokenColor(Palette::onBrass, dark), false}));
            }
            if (item.hasSubmenu) {
                auto* submenu = new QMenu(&menu);
                submenu->setPalette(menu.palette());
                fill(*submenu, item.submenu);
                action->setMenu(submenu);
                renderedObjects_.emplace_back(submenu);
            } else {
                MenuItem chosen = item;
                QObject::connect(action, &QAction::triggered, &menu_, [this, chosen] { choose(chosen); });
            }
            break;
        }
        action->setVisible(!item.hidden);
        if (!item.accessibilityLabel.empty()) {
            action->setProperty("accessibilityLabel", QString::fromStdString(item.accessibilityLabel));
        }
        renderedObjects_.emplace_back(action);
    }
}

void QtStatusItem::discardRendered() {
    for (const auto& object : renderedObjects_) {
        if (object.isNull()) {
            continue;
        }
        if (auto* action = qobject_cast<QAction*>(object.data())) {
            for (auto* widget : action->associatedObjects()) {
                if (auto* owner = qobject_cast<QWidget*>(widget)) {
                    owner->removeAction(action);
                }
            }
        }
        object->deleteLater();
    }
    renderedObjects_.clear();
}

void QtStatusItem::choose(const MenuItem& item) {
    if (item.action == MenuItem::terminateAction) {
        QCoreApplication::quit();
        return;
    }
    if (item.action == MenuItem::closeWindowAction) {
        if (auto* window = QApplication::activeWindow()) {
            window->close();
        }
        return;
    }
    if (onChoose_) {
        onChoose_(item);
    }
}

} // namespace sashwright
