#pragma once

#include <QColorDialog>
#include <QPointer>
#include <QWidget>

namespace sashwright {

class ColorWell;
class GapSlider;
struct LearnedMinimum;
class ResetButton;
class SegmentedPicker;
class SettingsModel;
class SettingsRow;
class SettingsSection;
class SmallButton;
class ToggleSwitch;

// The general settings: the gap, the active-window border and its colour, the appearance,
// and the minimum sizes the program has learned.
class GeneralTab : public QWidget {
    Q_OBJECT

public:
    explicit GeneralTab(SettingsModel& model, QWidget* parent = nullptr);

    // Shows the model's settings (gap, border, colour, appearance).
    void showSettings();
    // Rebuilds the list of learned minimum sizes from the model.
    void showMinimums();

    // Opens the colour picker for the border colour.
    void openColorPanel();
    // The colour picker, once it has been opened.
    QColorDialog* colorPanel() const { return colorPanel_; }

    GapSlider& gapSlider() const { return *gap_; }
    ToggleSwitch& borderSwitch() const { return *border_; }
    SettingsRow& colorRow() const { return *colorRow_; }
    ResetButton& colorReset() const { return *colorReset_; }
    ColorWell& colorWell() const { return *colorWell_; }
    SegmentedPicker& appearancePicker() const { return *appearance_; }
    SettingsSection& minimumsSection() const { return *minimums_; }
    // The "Clear" buttons of the learned sizes, in the order shown.
    QList<SmallButton*> clearButtons() const;

    static constexpr int sectionSpacing = 16;
    // From this many learned sizes on, the list scrolls.
    static constexpr int scrollingRows = 7;
    static constexpr int scrollHeight = 227;
    static constexpr int rowControlSpacing = 10;
    static constexpr int colorControlSpacing = 6;

private:
    QWidget* learnedRow(const LearnedMinimum& row);

    SettingsModel& model_;
    GapSlider* gap_;
    ToggleSwitch* border_;
    SettingsRow* colorRow_;
    ResetButton* colorReset_;
    ColorWell* colorWell_;
    SegmentedPicker* appearance_;
    SettingsSection* minimums_;
    QPointer<QColorDialog> colorPanel_;
};

} // namespace sashwright
