/*
 * Declares a small bordered text button whose sizes are given in layout points.
 */
#pragma once

#include <QAbstractButton>

namespace sashwright {

// A small bordered button for secondary actions ("Clear", "Cancel").
class SmallButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SmallButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Returning sizeHint stops a layout from squeezing the button below its title.
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double fontSize = 11;
    static constexpr double horizontalPadding = 9;
    static constexpr double boxHeight = 20;
    static constexpr double cornerRadius = 5;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sashwright
