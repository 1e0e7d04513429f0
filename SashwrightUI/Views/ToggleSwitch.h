#pragma once

#include <QAbstractButton>

namespace sashwright {

// An on/off switch in the small size: a brass track with the knob on the right when on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {boxWidth, boxHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int boxWidth = 32;
    static constexpr int boxHeight = 18;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sashwright
