#include "SashwrightApp/DragSwap.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace sashwright {

namespace {

// Coordinates in the drop line read like printf's "%f": six decimals.
std::string fixed(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

// Spans are compared in the clock's own unit, whole nanoseconds, so a span it measured as
// exactly the rest time cannot read as a hair less after the subtraction of two instants.
std::int64_t nanoseconds(double seconds) {
    return std::llround(seconds * 1e9);
}

} // namespace

DragSwap::DragSwap(WindowRegistry& registry, WindowController& controller, const Platform& platform)
    : registry_(registry), windows_(platform.windows), controller_(controller), runLoop_(platform.runLoop),
      input_(platform.input), log_(platform.log, "com.brindlecove.strakel", "drag"),
      hand_(platform.log, "com.brindlecove.strakel", "drag.hand"), self_(this) {}

DragSwap::~DragSwap() {
    stopTimer();
}

bool DragSwap::isSampling() const {
    return timer_ != nullptr;
}

void DragSwap::moved(WindowID id, bool resized) {
    if (auto tracked = drags_.find(id); tracked != drags_.end()) {
        tracked->second.resized = tracked->second.resized || resized;
        return;
    }
    auto window = registry_.tiledWindow(id);
    if (!window) {
        return;
    }
    auto read = windows_.read(*window);
    if (!read) {
        return;
    }
    // The echo of the program's own placement: it wrote the window a moment ago, or the
    // window sits where it was asked to be.
    if (controller_.placedRecently(id, ownPlacementWindow) || controller_.isAtTarget(id, read->frame)) {
        return;
    }
    const double now = runLoop_.now();
    drags_.emplace(id, Drag{now, read->frame, now, false, false, false, resized});

    if (!timer_) {
        WeakOwner<DragSwap> weak = self_.weak();
        timer_ = runLoop_.scheduleRepeating(samplingInterval, [weak] {
            if (auto* self = weak.get()) {
                self->tick();
            }
        });
    }
}

void DragSwap::stop() {
    stopTimer();
    drags_.clear();
}

void DragSwap::stopTimer() {
    if (timer_) {
        timer_->invalidate();
        timer_ = nullptr;
    }
}

void DragSwap::tick() {
    // One reading of the input per tick, shared by every tracked window, of the button and
    // the keys at the same moment.
    const InputState::ButtonsAndModifiers input = input_.buttonsAndModifiers();
    const bool buttonDown = input.leftMouseButtonDown;
    const bool commandDown = (input.modifierFlags & commandFlag) != 0;
    const double now = runLoop_.now();

    std::vector<std::pair<WindowID, Drag>> finished;
    for (auto it = drags_.begin(); it != drags_.end();) {
        auto& [id, drag] = *it;
        auto window = registry_.tiledWindow(id);
        auto read = window ? windows_.read(*window) : WindowRead(WindowError::gone);
        auto frame = read ? std::optional<Rect>(read->frame) : std::nullopt;
        // No longer a tile, unreadable, or held far too long: forgotten without an event.
        if (!frame || nanoseconds(now - drag.started) >= nanoseconds(maximumDragDuration)) {
            it = drags_.erase(it);
            continue;
        }
        if (*frame != drag.frame) {
            drag.frame = *frame;
            drag.stillSince = now;
        }
        if (buttonDown) {
            if (!drag.pressed) {
                hand_.log(toString(id) + " held with the button down");
            }
            drag.pressed = true;
            drag.command = commandDown;
        } else if (!drag.released) {
            drag.released = true;
            // Command pressed only at the moment of release still counts.
            drag.command = drag.command || commandDown;
        }
        if (!drag.released || nanoseconds(now - drag.stillSince) < nanoseconds(restTime)) {
            ++it;
            continue;
        }
        finished.emplace_back(id, drag);
        it = drags_.erase(it);
    }

    // Finishing hands events to the session and may place frames; the tracked set is
    // settled first so nothing it calls can disturb the iteration.
    const WeakOwner<DragSwap> alive = self_.weak();
    for (const auto& [id, drag] : finished) {
        finish(id, drag);
        if (alive.expired()) {
            return;
        }
    }
    if (drags_.empty()) {
        stopTimer();
    }
}

void DragSwap::maximized(WindowID id) {
    if (!canRestore || !canRestore(id)) {
        return;
    }
    const auto target = controller_.targets().find(id);
    const auto window = registry_.tiledWindow(id);
    if (target == controller_.targets().end() || !window) {
        return;
    }
    const auto read = windows_.read(*window);
    if (!read || !read->maximized || read->fullScreen || read->minimized) {
        return;
    }
    log_.log(toString(id) + " maximized by hand; back to its tile");
    controller_.apply({FrameCommand{id, target->second.frame}});
}

void DragSwap::finish(WindowID id, const Drag& drag) {
    const auto description = toString(id);

    if (drag.resized && drag.pressed && !drag.command && canRestore && canRestore(id)) {
        const auto target = controller_.targets().find(id);
        if (target != controller_.targets().end()) {
            const Rect tile = target->second.frame;
            const bool resizedBeyondTolerance =
                std::abs(drag.frame.width() - tile.width()) > resizeTolerance ||
                std::abs(drag.frame.height() - tile.height()) > resizeTolerance;
            const auto window = registry_.tiledWindow(id);
            if (resizedBeyondTolerance && window) {
                const auto read = windows_.read(*window);
                if (read && !read->fullScreen && !read->minimized) {
                    log_.log(description + " resized by hand; back to its tile");
                    controller_.apply({FrameCommand{id, tile}});
                    return;
                }
            }
        }
    }

    if (!drag.command) {
        return; // a plain move is the user's business
    }
    // A drop needs a real drag: a window that moved while the button stayed up all along
    // (a keyboard shortcut, an animation, the application itself) was not dropped anywhere.
    if (!drag.pressed) {
        return;
    }
    if (controller_.isAtTarget(id, drag.frame)) {
        return; // dropped back onto its own tile
    }
    const Point drop{drag.frame.minX() + drag.frame.width() * 0.5,
                     drag.frame.minY() + drag.frame.height() * 0.5};
    log_.log(description + " dropped with ⌘ at " + fixed(drop.x) + ", " + fixed(drop.y));
    if (emit) {
        emit(TilingEvent::swapRequested(id, drop));
    }
}

} // namespace sashwright
