#pragma once

#include "SashwrightStore/ShortcutAction.h"

#include <QWidget>

#include <vector>

namespace sashwright {

class RecorderField;
class ResetButton;
class SettingsModel;
class SettingsSection;
class WarningRow;

// One action's shortcut: its title, the reset arrow and the recorder field, and below them
// the warning about a proposed or refused combination, if any.
class ShortcutRow : public QWidget {
    Q_OBJECT

public:
    ShortcutRow(SettingsModel& model, ShortcutAction action, QWidget* parent = nullptr);

    // Shows the model's state for this action.
    void refresh();

    const ShortcutAction& action() const { return action_; }
    RecorderField& field() const { return *field_; }
    ResetButton& reset() const { return *reset_; }
    WarningRow& warning() const { return *warning_; }

    static constexpr int controlSpacing = 6;

private:
    SettingsModel& model_;
    ShortcutAction action_;
    ResetButton* reset_;
    RecorderField* field_;
    WarningRow* warning_;
};

// Every global shortcut in three sections: the layouts, the window actions, and pausing.
class ShortcutsTab : public QWidget {
    Q_OBJECT

public:
    explicit ShortcutsTab(SettingsModel& model, QWidget* parent = nullptr);

    void refresh();

    ShortcutRow& row(const ShortcutAction& action) const;
    const std::vector<SettingsSection*>& sections() const { return sections_; }

    static constexpr int sectionSpacing = 16;

private:
    std::vector<SettingsSection*> sections_;
    std::vector<ShortcutRow*> rows_;
};

} // namespace sashwright
