/*
 * Draws an outline overlay around the tile returned by the `target` callback, converted to
 * coordinates measured up from the bottom of the first screen. The overlay window is created on
 * first use. apply stores the style and colour, and for the active style it starts a repeating
 * timer that refreshes through a weak handle, so the timer stops acting once the border is gone.
 * refresh hides the overlay whenever there is no active style, no usable tile or no screen.
 */
#include "SashwrightApp/ActiveBorder.h"

#include <utility>

namespace sashwright {

ActiveBorder::ActiveBorder(RunLoop& runLoop, Displays& displays, Shell& shell)
    : runLoop_(runLoop), displays_(displays), shell_(shell), self_(this) {}

ActiveBorder::~ActiveBorder() {
    if (timer_) {
        timer_->invalidate();
    }
}

OverlayWindow& ActiveBorder::window() {
    if (!window_) {
        window_ = shell_.makeOverlayWindow();
        window_->setLevel(level);
        window_->setStyle(outline_);
    }
    return *window_;
}

Rect ActiveBorder::platformFrame(const Rect& tile, const Rect& primary) {
    // Flips the vertical axis: with a primary screen maxY of 900 and a tile at y 100 with height
    // 200, the overlay's y is 600.
    return Rect(tile.minX(), primary.maxY() - (tile.minY() + tile.height()), tile.width(), tile.height());
}

void ActiveBorder::apply(const SashwrightSettings& settings) {
    style_ = settings.border;
    outline_.color =
        RGBA{settings.borderColor.red(), settings.borderColor.green(), settings.borderColor.blue(), 1.0};
    window().setStyle(outline_);

    if (style_ == BorderStyle::active) {
        if (!timer_) {
            WeakOwner<ActiveBorder> weak = self_.weak();
            timer_ = runLoop_.scheduleRepeating(refreshInterval, [weak] {
                if (auto* self = weak.get()) {
                    self->refresh();
                }
            });
        }
    } else if (auto timer = std::exchange(timer_, nullptr)) {
        timer->invalidate();
    }
    refresh();
}

void ActiveBorder::refresh() {
    if (style_ != BorderStyle::active) {
        hide();
        return;
    }
    auto tile = target ? target() : std::nullopt;
    if (!tile || tile->width() <= 0 || tile->height() <= 0) {
        hide();
        return;
    }
    auto screens = displays_.screens();
    if (screens.empty()) {
        hide();
        return;
    }
    auto frame = platformFrame(*tile, screens.front().frame);
    auto& overlay = window();
    // Frame and visibility are checked first, so a periodic refresh that changes nothing makes no
    // window calls.
    if (overlay.frame() != frame) {
        overlay.setFrame(frame);
    }
    if (!overlay.isVisible()) {
        overlay.orderFront();
    }
}

void ActiveBorder::hide() {
    auto& overlay = window();
    if (overlay.isVisible()) {
        overlay.orderOut();
    }
}

} // namespace sashwright
