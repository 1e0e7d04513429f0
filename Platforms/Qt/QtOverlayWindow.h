#pragma once

#include "Platform/OverlayWindow.h"

#include <QPainterPath>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace sashwright {

class OverlayWidget;

// The border overlay as an X11 window that the window manager leaves alone: frameless,
// above ordinary windows, never focused, input-transparent, and shaped to the outline so the
// rest of the tile shows through without a compositor.
class QtOverlayWindow final : public OverlayWindow {
public:
    // Answers the bottom edge of the primary display in screen coordinates (y down), the
    // line the platform's y axis starts from; absent when there is no screen.
    using PrimaryBottom = std::function<std::optional<double>()>;

    // By default the primary screen is Qt's primary screen.
    explicit QtOverlayWindow(PrimaryBottom primaryBottom = {});
    ~QtOverlayWindow() override;

    QtOverlayWindow(const QtOverlayWindow&) = delete;
    QtOverlayWindow& operator=(const QtOverlayWindow&) = delete;

    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame) override;
    void setStyle(const OutlineStyle& style) override;
    void setLevel(int level) override { level_ = level; }
    bool isVisible() const override;
    void orderFront() override;
    void orderOut() override;

    int level() const { return level_; }
    QWidget& widget();

    // A frame in platform coordinates (y up from `primaryBottom`) as a screen rectangle
    // (y down), rounded outwards to whole pixels.
    static QRect toScreen(const Rect& frame, double primaryBottom);
    // The stroked outline of `style` inside a window of `size`.
    static QPainterPath outline(const QSizeF& size, const OutlineStyle& style);
    // The part of a window of `size` the outline covers: the window's shape.
    static QRegion shape(const QSize& size, const OutlineStyle& style);

private:
    void place();

    PrimaryBottom primaryBottom_;
    std::unique_ptr<OverlayWidget> widget_;
    Rect frame_;
    OutlineStyle style_;
    int level_ = 0;
};

} // namespace sashwright
