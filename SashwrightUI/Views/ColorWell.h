#pragma once

#include <QAbstractButton>
#include <QColor>

namespace sashwright {

// A button showing a colour as a swatch in a bordered box; clicking it is meant to open a
// colour picker.
class ColorWell : public QAbstractButton {
    Q_OBJECT

public:
    explicit ColorWell(QWidget* parent = nullptr);

    const QColor& color() const { return color_; }
    void setColor(const QColor& color);

    QSize sizeHint() const override { return {boxWidth, boxHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int boxWidth = 44;
    static constexpr int boxHeight = 24;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

} // namespace sashwright
