/*
 * Assembles the settings content: the section picker centred at the top, with both tabs stacked
 * below it and only one visible at a time. A choice on the picker goes to the model as setTab. The
 * model's observer then sends each changed property to the tab that shows it. A tab change returns
 * through showTab, which updates the picker silently and swaps visibility. Appearance changes
 * repaint every descendant.
 */
#include "SashwrightUI/Views/SettingsView.h"

#include "SashwrightUI/SettingsModel.h"
#include "SashwrightUI/Views/GeneralTab.h"
#include "SashwrightUI/Views/SegmentedPicker.h"
#include "SashwrightUI/Views/ShortcutsTab.h"
#include "SashwrightUI/Views/ViewAccessibility.h"
#include "SashwrightUI/Views/ViewStyle.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace sashwright {

SettingsView::SettingsView(SettingsModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      // Screen readers ask for a widget's interface as soon as it is named: the views' own
      // interfaces must be known before the first one is made.
      picker_((installViewAccessibility(),
               new SegmentedPicker(QStringLiteral("Section"),
                                   {QStringLiteral("General"), QStringLiteral("Shortcuts")}))),
      general_(new GeneralTab(model)), shortcuts_(new ShortcutsTab(model)) {
    setFixedWidth(width);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, pickerTop, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(picker_, 0, Qt::AlignHCenter);
    layout->addSpacing(pickerBottom);
    auto* tabs = new QWidget();
    auto* tabsLayout = new QVBoxLayout(tabs);
    tabsLayout->setContentsMargins(tabHorizontalPadding, tabTop, tabHorizontalPadding, tabBottom);
    tabsLayout->setSpacing(0);
    tabsLayout->addWidget(general_);
    tabsLayout->addWidget(shortcuts_);
    layout->addWidget(tabs);

    // The picker index maps to allSettingsTabs by position; indices outside it are ignored.
    picker_->onSelect = [this](int index) {
        if (index >= 0 && index < static_cast<int>(allSettingsTabs.size())) {
            model_.setTab(allSettingsTabs[static_cast<std::size_t>(index)]);
        }
    };
    // Each notification names one property; the four shortcut-related properties all refresh the
    // shortcuts tab as a whole.
    subscription_ = model_.observe([this](SettingsModel::Property property) {
        switch (property) {
        case SettingsModel::Property::settings:
            general_->showSettings();
            break;
        case SettingsModel::Property::minimums:
            general_->showMinimums();
            break;
        case SettingsModel::Property::tab:
            showTab();
            break;
        case SettingsModel::Property::shortcuts:
        case SettingsModel::Property::recording:
        case SettingsModel::Property::pending:
        case SettingsModel::Property::refused:
            shortcuts_->refresh();
            break;
        }
    });
    connect(&EffectiveAppearance::shared(), &EffectiveAppearance::changed, this, [this] { repaintAll(); });
    // The shortcuts tab is filled and the first tab shown at construction, without waiting for a
    // notification.
    shortcuts_->refresh();
    showTab();
}

SettingsView::~SettingsView() = default;

void SettingsView::showTab() {
    const bool general = model_.tab() == SettingsTab::general;
    // Any tab other than general maps to index 1, the shortcuts segment. setSelectedIndex does not
    // call onSelect, so this does not write back into the model.
    picker_->setSelectedIndex(general ? 0 : 1);
    // The hidden tab takes no space in the layout, so the content's height follows the visible
    // tab.
    general_->setVisible(general);
    shortcuts_->setVisible(!general);
}

void SettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokenColor(Palette::background));
}

void SettingsView::repaintAll() {
    // Every custom-drawn part takes its colours from the appearance as it paints.
    for (auto* child : findChildren<QWidget*>()) {
        child->update();
    }
    update();
}

} // namespace sashwright
