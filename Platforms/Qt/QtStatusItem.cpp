#include "Platforms/Qt/QtStatusItem.h"

#include "Platforms/Qt/MenuKeySequence.h"
#include "Platforms/Qt/QtAppearance.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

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

} // namespace

QtStatusItem::QtStatusItem() {
    tray_.setContextMenu(&menu_);
    tray_.setIcon(glyph(false));
    QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] {
        if (onWillOpen_) {
            onWillOpen_();
        }
    });
    // A plain click opens the same menu as the context click, as a status item does.
    QObject::connect(&tray_, &QSystemTrayIcon::activated, &menu_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) {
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
        tray_.setIcon(glyph(model_.appearsDisabled));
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

void QtStatusItem::render() {
    discardRendered();
    menu_.setPalette(paletteFor(model_.menuAppearance));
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
            if (const QKeySequence sequence = menuKeySequence(item.keyEquivalent, item.keyModifiers);
                item.keyRefused && !sequence.isEmpty()) {
                // Where the shortcut would be, marked, and never made active.
                action->setText(QString::fromStdString(item.title) + QLatin1Char('\t') +
                                sequence.toString(QKeySequence::NativeText) + QLatin1Char(' ') +
                                QString::fromUtf8(refusedShortcutMark));
            } else {
                action->setShortcut(sequence);
            }
            // The shortcut is only shown: the global hot keys are registered separately.
            action->setShortcutContext(Qt::WidgetShortcut);
            action->setToolTip(QString::fromStdString(item.toolTip));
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

QIcon QtStatusItem::glyph(bool dimmed) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(dimmed ? 0.4 : 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xd8, 0xd4, 0xcc));
        double margin = size / 8.0;
        double gap = size / 12.0;
        double tile = (size - 2 * margin - gap) / 2;
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                QRectF rect(margin + column * (tile + gap), margin + row * (tile + gap), tile, tile);
                painter.drawRoundedRect(rect, size / 16.0, size / 16.0);
            }
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace sashwright
