#pragma once

#include <QSlider>
#include <QWidget>

#include <functional>
#include <optional>

namespace sashwright {

// The slider itself, in the small size: a thin track, brass up to the knob. A press anywhere
// on it takes the knob there and starts a drag.
class GapSliderControl : public QSlider {
    Q_OBJECT

public:
    explicit GapSliderControl(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {boxWidth, boxHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int boxWidth = 150;
    static constexpr int boxHeight = 20;
    static constexpr double knobDiameter = 14;
    static constexpr double trackHeight = 4;

    // The value under a horizontal position.
    int valueAt(double x) const;
    // Where the knob's centre is drawn for a value.
    double positionOf(int value) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The gap: its value in points beside a slider over the gap's range. A drag changes only
// what is shown until the knob is let go, and stores the gap once, then; a change from the
// keyboard or from assistive technology is stored at once.
class GapSlider : public QWidget {
    Q_OBJECT

public:
    explicit GapSlider(QWidget* parent = nullptr);

    // The stored gap. While a drag is under way the knob stays where the user holds it.
    void setStoredGap(int gap);
    int storedGap() const { return stored_; }
    // The value being dragged; none outside a drag.
    const std::optional<double>& dragged() const { return dragged_; }
    // The gap the text shows: the dragged value rounded while dragging, else the stored one.
    int shownGap() const;
    // The text beside the slider, e.g. "8 pt".
    QString shownText() const;

    GapSliderControl& slider() const { return *slider_; }

    // A new gap to store (never the stored one).
    std::function<void(int gap)> onCommit;

    static constexpr int textWidth = 40;
    static constexpr int spacing = 10;
    static constexpr double fontSize = 13;

    // What screen readers say for a gap: "8 points".
    static QString spokenValue(int gap);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void valueChanged(int value);
    void dragStarted();
    void dragEnded();
    void commit(double value);
    void describe(int gap);

    GapSliderControl* slider_;
    int stored_ = 0;
    std::optional<double> dragged_;
};

} // namespace sashwright
