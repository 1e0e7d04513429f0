/*
 * Shows and edits each action's global shortcut. A ShortcutRow sends clicks on its reset button,
 * recorder field and warning buttons to the shared SettingsModel. Its refresh reads back the
 * default, bound, pending and refused state to redraw those parts. ShortcutsTab builds the rows in
 * fixed sections and passes refresh on to each row; rows hold the model by reference, so the model
 * must outlive them.
 */
#include "SashwrightUI/Views/ShortcutsTab.h"

#include "SashwrightStore/ShortcutBindings.h"
#include "SashwrightUI/SettingsModel.h"
#include "SashwrightUI/Views/RecorderField.h"
#include "SashwrightUI/Views/ResetButton.h"
#include "SashwrightUI/Views/SettingsLayout.h"
#include "SashwrightUI/Views/WarningRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <optional>
#include <stdexcept>

namespace sashwright {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

// ---- ShortcutRow ----

ShortcutRow::ShortcutRow(SettingsModel& model, ShortcutAction action, QWidget* parent)
    : QWidget(parent), model_(model), action_(action), reset_(new ResetButton()),
      field_(new RecorderField(text(std::string(action.title())))), warning_(new WarningRow()) {
    // The reset arrow and recorder field sit side by side with no margins, and the Fixed policy
    // keeps the pair at its preferred size.
    auto* controls = new QWidget();
    auto* controlsLayout = new QHBoxLayout(controls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(controlSpacing);
    controlsLayout->addWidget(reset_, 0, Qt::AlignVCenter);
    controlsLayout->addWidget(field_, 0, Qt::AlignVCenter);
    controls->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new SettingsRow(text(std::string(action.title())), std::nullopt, controls));
    // The warning sits under the row, so showing or hiding it leaves the row's controls where they
    // are.
    layout->addWidget(warning_);

    // A reset is proposed like a recorded combination: the same conflicts are found.
    connect(reset_, &QAbstractButton::clicked, this, [this] { model_.reset(action_); });
    // The field's look changes only on the next refresh, not here; the click just toggles
    // recording in the model.
    connect(field_, &QAbstractButton::clicked, this, [this] { model_.toggleRecording(action_); });
    // Both act on the model's single pending proposal, which refresh shows only on the row whose
    // action it names.
    warning_->onConfirm = [this] { model_.confirmPending(); };
    warning_->onCancel = [this] { model_.cancelPending(); };
    refresh();
}

void ShortcutRow::refresh() {
    const QString title = text(std::string(action_.title()));
    const KeyCombo standard = ShortcutBindings::defaults()[action_];
    reset_->setState(model_.shortcuts().isDefault(action_),
                     "Reset " + title + " to " + text(standard.spoken()),
                     "Reset to " + text(standard.display()));

    const auto& pending = model_.pending();
    // Every row other than the proposal's own keeps showing its bound combination.
    const bool proposedHere = pending && pending->action == action_;
    const KeyCombo bound = model_.shortcuts()[action_];
    const KeyCombo shown = proposedHere ? pending->combo : bound;
    RecorderField::State state = RecorderField::State::idle;
    // Recording wins: a recording row shows that state even while a proposal for it is pending.
    if (model_.recording() == action_) {
        state = RecorderField::State::recording;
    } else if (proposedHere) {
        state = RecorderField::State::proposed;
    }
    field_->setContent(text(shown.display()), text(shown.spoken()), state);

    std::optional<WarningRow::Content> warning;
    if (proposedHere) {
        const auto& wording = model_.wording();
        std::optional<QString> confirmTitle;
        // No confirm title means no confirm button and Return does nothing; the warning can still
        // be cancelled.
        if (auto title = pending->confirmTitle()) {
            confirmTitle = text(*title);
        }
        warning = WarningRow::Content{text(pending->warning(wording)), text(pending->spokenWarning(wording)),
                                      confirmTitle, true};
    } else if (model_.refused().count(action_) != 0) {
        // The system would not take the combination: the row only informs.
        const QString lead = text(model_.wording().refusedLead);
        warning = WarningRow::Content{lead + text(bound.display()) + ".", lead + text(bound.spoken()) + ".",
                                      std::nullopt, false};
    }
    // present resets text, titles and visibility, so unchanged content skips it on each refresh.
    if (warning != warning_->content()) {
        warning_->present(warning);
    }
}

// ---- ShortcutsTab ----

ShortcutsTab::ShortcutsTab(SettingsModel& model, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(sectionSpacing);
    // Sections and rows appear in this order; the last section has no title.
    const std::vector<std::pair<std::optional<QString>, std::vector<ShortcutAction>>> groups = {
        {QStringLiteral("Layouts"),
         {ShortcutAction::chooseLayout(Layout::grid), ShortcutAction::chooseLayout(Layout::columns),
          ShortcutAction::chooseLayout(Layout::rows), ShortcutAction::chooseLayout(Layout::side)}},
        {QStringLiteral("Windows"),
         {ShortcutAction::swap(Direction::left), ShortcutAction::swap(Direction::right),
          ShortcutAction::swap(Direction::up), ShortcutAction::swap(Direction::down),
          ShortcutAction::toggleFocus(), ShortcutAction::makeMain()}},
        {std::nullopt, {ShortcutAction::togglePause()}},
    };
    for (const auto& [title, actions] : groups) {
        auto* section = new SettingsSection(title);
        for (const auto& action : actions) {
            auto* row = new ShortcutRow(model, action);
            section->card().addRow(row);
            rows_.push_back(row);
        }
        layout->addWidget(section);
        sections_.push_back(section);
    }
}

void ShortcutsTab::refresh() {
    for (auto* row : rows_) {
        row->refresh();
    }
}

// Linear search; an action in no group throws std::out_of_range carrying the action's description.
ShortcutRow& ShortcutsTab::row(const ShortcutAction& action) const {
    for (auto* row : rows_) {
        if (row->action() == action) {
            return *row;
        }
    }
    throw std::out_of_range("no row for " + action.description());
}

} // namespace sashwright
