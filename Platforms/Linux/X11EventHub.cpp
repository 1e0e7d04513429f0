#include "Platforms/Linux/X11EventHub.h"

#include <vector>

namespace sashwright {

X11EventHub::X11EventHub(X11Connection& connection, RunLoop& runLoop, FileWatcher& files)
    : x11_(connection), runLoop_(runLoop), self_(this) {
    WeakOwner<X11EventHub> weak = self_.weak();
    auto drainIfAlive = [weak] {
        if (auto* self = weak.get()) {
            self->drain();
        }
    };
    // Events a reply pulled into xcb's queue no longer show on the descriptor: they are looked
    // for each time the run loop is about to wait.
    auto hasBuffered = [weak] {
        auto* self = weak.get();
        return self != nullptr && self->takeBuffered();
    };
    if (!x11_.hasError()) {
        watch_ = files.watchReadableBuffered(x11_.fileDescriptor(), drainIfAlive, hasBuffered);
    }
}

X11EventHub::~X11EventHub() {
    stopWatching();
    self_.release();
}

Subscription X11EventHub::listen(Listener listener) {
    return listeners_.connect(std::move(listener));
}

Subscription X11EventHub::afterDrain(std::function<void()> action) {
    return afterDrain_.connect(std::move(action));
}

std::size_t X11EventHub::readEvents() {
    std::size_t count = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x11_.connection())) {
        queued_.emplace_back(event);
        ++count;
    }
    return count;
}

bool X11EventHub::takeBuffered() {
    if (draining_ || !watch_) {
        // A nested event loop inside a listener: the drain under way takes them when it resumes.
        return false;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(x11_.connection())) {
        queued_.emplace_back(event);
    }
    return !queued_.empty();
}

void X11EventHub::drain() {
    if (!watch_) {
        return;
    }
    posted_ = false;
    if (draining_) {
        // A listener's nested event loop: keep the events for the drain under way.
        readEvents();
        return;
    }
    draining_ = true;
    const WeakOwner<X11EventHub> alive = self_.weak();
    while (readEvents() > 0 || !queued_.empty()) {
        while (!queued_.empty()) {
            auto event = std::move(queued_.front());
            queued_.pop_front();
            listeners_.publish(*event);
            if (alive.expired()) {
                return;
            }
        }
        // The actions read from the server, which may queue more events: go round again.
        afterDrain_.publish();
        if (alive.expired()) {
            return;
        }
    }
    draining_ = false;
    if (x11_.hasError()) {
        stopWatching();
        afterDrain_.publish();
    }
}

void X11EventHub::drainSoon() {
    if (posted_.exchange(true)) {
        return;
    }
    WeakOwner<X11EventHub> weak = self_.weak();
    runLoop_.post([weak] {
        if (auto* self = weak.get()) {
            self->drain();
        }
    });
}

void X11EventHub::stopWatching() {
    if (watch_) {
        watch_->invalidate();
        watch_.reset();
    }
}

} // namespace sashwright
