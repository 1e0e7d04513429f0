#pragma once

#include <QAbstractButton>

namespace sashwright {

// The program's emphasised button: a label in the text-on-brass colour on a brass rounded
// rectangle, darkened while pressed and faded while disabled. Comes in the regular size and a
// small one for inline rows.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class ControlSize { regular, small };

    explicit PrimaryButton(const QString& title, ControlSize size = ControlSize::regular,
                           QWidget* parent = nullptr);

    ControlSize controlSize() const { return size_; }
    void setControlSize(ControlSize size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The measures of each size, in points.
    struct Metrics {
        double fontSize;
        double horizontalPadding;
        double minimumHeight;
        double cornerRadius;
    };
    static Metrics metrics(ControlSize size);

    // Opacity of the whole button while disabled.
    static constexpr double disabledOpacity = 0.45;
    // The black laid over the brass while the button is held down.
    static constexpr double pressedShade = 0.15;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont labelFont() const;

    ControlSize size_;
};

} // namespace sashwright
