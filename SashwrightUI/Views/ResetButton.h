#pragma once

#include <QAbstractButton>

namespace sashwright {

// The small arrow that puts a value back to its default. While the value is the default it
// is invisible but keeps its place, so nothing beside it moves when it appears; it is then
// also disabled and absent for assistive technology.
class ResetButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ResetButton(QWidget* parent = nullptr);

    // `label` is what screen readers call it, `help` its tooltip.
    void setState(bool isDefault, const QString& label, const QString& help);
    bool isDefault() const { return isDefault_; }

    QSize sizeHint() const override { return {side, side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int side = 22;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isDefault_ = true;
};

} // namespace sashwright
