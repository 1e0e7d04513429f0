/*
 * Builds the general settings page from a SettingsModel and keeps the two in step. The constructor
 * lays out three sections and wires each control to a model update. It then calls showSettings and
 * showMinimums once to fill the controls. Controls never change their own shown state; the model's
 * values reach them only when those two methods run. showMinimums tears down the learned-size list
 * and builds it again, so it records which Clear button had focus and restores focus afterwards.
 * The colour picker is made the first time it is needed and kept in a guarded pointer.
 */
#include "SashwrightUI/Views/GeneralTab.h"

#include "SashwrightUI/SettingsModel.h"
#include "SashwrightUI/Views/ColorWell.h"
#include "SashwrightUI/Views/GapSlider.h"
#include "SashwrightUI/Views/ResetButton.h"
#include "SashwrightUI/Views/SegmentedPicker.h"
#include "SashwrightUI/Views/SettingsLayout.h"
#include "SashwrightUI/Views/SmallButton.h"
#include "SashwrightUI/Views/ToggleSwitch.h"
#include "SashwrightUI/Views/ViewStyle.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace sashwright {

namespace {

// Wraps the given widgets in a fixed-size row with no margins, each centred vertically, so a
// SettingsRow can take a pair of controls as one widget.
QWidget* horizontalStack(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* stack = new QWidget();
    auto* layout = new QHBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    stack->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return stack;
}

// Position of appearance in allAppearances, which is also the picker's segment index. If the value
// is absent, std::find returns end and the result equals allAppearances.size(), one past the last
// segment.
int appearanceIndex(Appearance appearance) {
    const auto found = std::find(allAppearances.begin(), allAppearances.end(), appearance);
    return static_cast<int>(found - allAppearances.begin());
}

} // namespace

// Picker segment i stands for allAppearances[i]: onSelect reads the list that way, and
// appearanceIndex maps back the same way.
GeneralTab::GeneralTab(SettingsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), gap_(new GapSlider()), border_(new ToggleSwitch()),
      colorReset_(new ResetButton()), colorWell_(new ColorWell()),
      appearance_(
          new SegmentedPicker(QStringLiteral("Appearance"),
                              {QStringLiteral("Auto"), QStringLiteral("Light"), QStringLiteral("Dark")})),
      minimums_(new SettingsSection(QStringLiteral("Learned minimum sizes"))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(sectionSpacing);

    auto* tiling = new SettingsSection(QStringLiteral("Tiling"));
    tiling->card().addRow(new SettingsRow(QStringLiteral("Gap"), std::nullopt, gap_));
    border_->setAccessibleName(QStringLiteral("Active-window border"));
    tiling->card().addRow(new SettingsRow(QStringLiteral("Active-window border"), std::nullopt, border_));
    colorWell_->setAccessibleName(QStringLiteral("Border color"));
    colorRow_ = new SettingsRow(QStringLiteral("Border color"), std::nullopt,
                                horizontalStack({colorReset_, colorWell_}, colorControlSpacing));
    tiling->card().addRow(colorRow_);
    layout->addWidget(tiling);

    auto* look = new SettingsSection(QStringLiteral("Appearance"));
    look->card().addRow(new SettingsRow(QStringLiteral("Appearance"), std::nullopt, appearance_));
    layout->addWidget(look);

    layout->addWidget(minimums_);

    // The slider calls this only with a gap that differs from the stored one, once when a drag
    // ends or at once for keyboard changes, so each call is one model update.
    gap_->onCommit = [this](int gap) {
        model_.update([gap](SashwrightSettings& settings) { settings.gap = gap; });
    };
    // toggled also fires when the switch is set in code, which is why showSettings blocks it while
    // showing the model's value.
    connect(border_, &QAbstractButton::toggled, this, [this](bool on) { model_.setBorderOn(on); });
    connect(colorReset_, &QAbstractButton::clicked, this, [this] {
        model_.update(
            [](SashwrightSettings& settings) { settings.borderColor = BorderColor::defaultValue(); });
    });
    connect(colorWell_, &QAbstractButton::clicked, this, [this] { openColorPanel(); });
    // An index that is negative or past the end of allAppearances changes nothing in the model.
    appearance_->onSelect = [this](int index) {
        if (index >= 0 && index < static_cast<int>(allAppearances.size())) {
            model_.setAppearance(allAppearances[static_cast<std::size_t>(index)]);
        }
    };

    showSettings();
    showMinimums();
}

void GeneralTab::showSettings() {
    const auto& settings = model_.settings();
    // If a drag is under way, the knob stays where the user holds it; only the stored value
    // changes.
    gap_->setStoredGap(settings.gap);
    {
        // Without the blocker, showing the model's value would emit toggled and write it back
        // through setBorderOn.
        const QSignalBlocker blocker(border_);
        border_->setChecked(model_.borderOn());
    }
    // The colour row is disabled while the border is off, and its label is asked to repaint so it
    // follows the new enabled state.
    colorRow_->setEnabled(model_.borderOn());
    colorRow_->rowLabel().update();
    colorReset_->setState(settings.borderColor == BorderColor::defaultValue(),
                          QStringLiteral("Reset border color to brass"), QStringLiteral("Reset to brass"));
    // Only red, green and blue reach the well; the colour's alpha is not passed on.
    const RGBA color = model_.color();
    colorWell_->setColor(QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                                          static_cast<float>(color.blue)));
    appearance_->setSelectedIndex(appearanceIndex(settings.appearance));
}

QList<SmallButton*> GeneralTab::clearButtons() const {
    QList<SmallButton*> buttons;
    // Buttons of rows on their way out are hidden; findChildren gives creation order, which
    // is the order shown.
    for (auto* button : minimums_->card().findChildren<SmallButton*>()) {
        if (button->isVisibleTo(&minimums_->card())) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

QWidget* GeneralTab::learnedRow(const LearnedMinimum& row) {
    auto* size =
        new TokenLabel(QString::fromStdString(row.size), Palette::inkSecondary, RowLabel::labelFontSize);
    size->setFont(monospacedDigitFont(RowLabel::labelFontSize));
    size->setAccessibleName(QString::fromStdString(row.spokenSize));
    auto* clear = new SmallButton(QStringLiteral("Clear"));
    clear->setAccessibleName(QStringLiteral("Clear minimum size for ") +
                             QString::fromStdString(row.spokenName()));
    // The ID is copied into the lambda, so the button still clears the right entry after row, a
    // reference into the model's list, has gone.
    const std::string bundleID = row.bundleID;
    connect(clear, &QAbstractButton::clicked, this, [this, bundleID] { model_.clear(bundleID); });
    std::optional<QString> detail;
    if (row.detail) {
        detail = QString::fromStdString(*row.detail);
    }
    return new SettingsRow(QString::fromStdString(row.name), detail,
                           horizontalStack({size, clear}, rowControlSpacing));
}

void GeneralTab::showMinimums() {
    // Keyboard users who cleared a size stay in the list: the button now in that place
    // takes the focus.
    const auto before = clearButtons();
    // Index of the focused Clear button, or -1 when none has focus.
    int focused = -1;
    for (int index = 0; index < before.size(); ++index) {
        if (before[index]->hasFocus()) {
            focused = index;
        }
    }

    auto& card = minimums_->card();
    // Every row is rebuilt from the model. The button pointers in before are not used after this
    // point.
    card.clear();
    const auto& rows = model_.minimums();
    // Three cases. With no rows, a placeholder is padded and sized like a row. With fewer than
    // scrollingRows rows (1 to 6), they go straight into the card. From 7 on, they go into a
    // fixed-height scroll area.
    if (rows.empty()) {
        auto* none =
            new TokenLabel(QStringLiteral("None yet"), Palette::inkSecondary, RowLabel::labelFontSize);
        none->setContentsMargins(SettingsRow::horizontalPadding, 0, SettingsRow::horizontalPadding, 0);
        none->setMinimumHeight(SettingsRow::minimumHeight);
        card.addContent(none);
    } else if (static_cast<int>(rows.size()) < scrollingRows) {
        for (const auto& row : rows) {
            card.addRow(learnedRow(row));
        }
    } else {
        auto* list = new QWidget();
        auto* listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->setSpacing(0);
        bool first = true;
        for (const auto& row : rows) {
            addRowTo(*listLayout, learnedRow(row), first);
            first = false;
        }
        // The list is resized to the viewport, so the stretch keeps the rows packed at the top.
        listLayout->addStretch();
        auto* scroll = new QScrollArea();
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With the bar always shown, the rows keep the same width however many there are.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setFixedHeight(scrollHeight);
        // The card shows through: the list has no background of its own.
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        scroll->setWidget(list);
        scroll->setAccessibleName(QStringLiteral("Learned minimum sizes"));
        card.addContent(scroll);
    }

    if (focused >= 0) {
        const auto after = clearButtons();
        if (!after.isEmpty()) {
            // Focus goes to the button at the same index, or to the last one if the list got
            // shorter. For example, clearing the last of 8 (index 7) leaves 7 buttons, and index
            // min(7, 6) = 6 gets focus.
            after[std::min(focused, static_cast<int>(after.size()) - 1)]->setFocus(Qt::OtherFocusReason);
        }
    }
}

void GeneralTab::openColorPanel() {
    // The dialog is made once and reused. QPointer turns null if the dialog is destroyed, and a
    // new one is then made here.
    if (colorPanel_.isNull()) {
        // Belongs to the settings window, so the window manager keeps it above that window.
        colorPanel_ = new QColorDialog(window());
        colorPanel_->setOption(QColorDialog::DontUseNativeDialog);
        colorPanel_->setWindowTitle(QStringLiteral("Border Color"));
        connect(colorPanel_, &QColorDialog::colorSelected, this, [this](const QColor& chosen) {
            // Converting to RGB makes redF, greenF and blueF valid whatever colour spec the dialog
            // gives. An invalid colour changes nothing, and alpha is always stored as 1.
            const QColor srgb = chosen.toRgb();
            if (!srgb.isValid()) {
                return;
            }
            model_.setColor(RGBA{srgb.redF(), srgb.greenF(), srgb.blueF(), 1});
        });
    }
    // Each opening starts from the well's current colour, not from the last choice made in the
    // dialog.
    colorPanel_->setCurrentColor(colorWell_->color());
    // Together with raise and activateWindow, this also brings an already open dialog to the
    // front.
    colorPanel_->show();
    colorPanel_->raise();
    colorPanel_->activateWindow();
}

} // namespace sashwright
