#pragma once

#include <QAbstractButton>

namespace sashwright {

// The well that shows an action's key combination and records a new one when clicked:
// idle shows the combination; recording shows a brass dot and "Press keys"; proposed shows
// a combination that waits for the user's decision. Recording and proposed are drawn
// brass-bordered on the wash colour.
class RecorderField : public QAbstractButton {
    Q_OBJECT

public:
    enum class State { idle, recording, proposed };

    // `title` names the action: screen readers call the field "<title> shortcut".
    explicit RecorderField(const QString& title, QWidget* parent = nullptr);

    // `combo` as drawn, `spoken` as read aloud.
    void setContent(const QString& combo, const QString& spoken, State state);

    State state() const { return state_; }
    const QString& combo() const { return combo_; }
    const QString& spoken() const { return spoken_; }
    // What screen readers give as the field's value.
    QString accessibleValue() const;

    QSize sizeHint() const override { return {boxWidth, boxHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int boxWidth = 116;
    static constexpr int boxHeight = 24;
    static constexpr double cornerRadius = 6;
    static constexpr double fontSize = 12;
    static constexpr double dotDiameter = 6;

    static constexpr const char* pressKeys = "Press keys";
    static constexpr const char* recordingValue = "Recording; press a key combination, or Escape to cancel";
    static constexpr const char* recordingHelp = "Press a key combination, or Esc to cancel";
    static constexpr const char* idleHelp = "Click to record a new shortcut";

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString combo_;
    QString spoken_;
    State state_ = State::idle;
};

} // namespace sashwright
