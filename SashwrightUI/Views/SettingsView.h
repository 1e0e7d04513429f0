#pragma once

#include "Platform/Subscription.h"

#include <QWidget>

namespace sashwright {

class GeneralTab;
class SegmentedPicker;
class SettingsModel;
class ShortcutsTab;

// The whole content of the settings window: the "Section" picker above the selected tab.
// It shows the model and changes only through the model's operations; the window takes
// the height the selected tab needs.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(SettingsModel& model, QWidget* parent = nullptr);
    ~SettingsView() override;

    SegmentedPicker& sectionPicker() const { return *picker_; }
    GeneralTab& generalTab() const { return *general_; }
    ShortcutsTab& shortcutsTab() const { return *shortcuts_; }

    static constexpr int width = 460;
    static constexpr int pickerTop = 14;
    static constexpr int pickerBottom = 4;
    static constexpr int tabHorizontalPadding = 20;
    static constexpr int tabTop = 14;
    static constexpr int tabBottom = 20;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showTab();
    void repaintAll();

    SettingsModel& model_;
    SegmentedPicker* picker_;
    GeneralTab* general_;
    ShortcutsTab* shortcuts_;
    Subscription subscription_;
};

} // namespace sashwright
