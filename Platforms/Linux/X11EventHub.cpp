#include "Platforms/Linux/X11EventHub.h"

#include <vector>

namespace sashwright {

namespace {

// Events a reply pulled into xcb's queue wait for the next readable descriptor; this bounds
// how long they can wait when nothing else arrives.
constexpr double backstopInterval = 0.25;

} // namespace

X11EventHub::X11EventHub(X11Connection& connection, RunLoop& runLoop, FileWatcher& files)
    : x11_(connection), runLoop_(runLoop), self_(std::make_shared<X11EventHub*>(this)) {
    std::weak_ptr<X11EventHub*> weak = self_;
    auto drainIfAlive = [weak] {
        if (auto self = weak.lock()) {
            (*self)->drain();
        }
    };
    if (!x11_.hasError()) {
        watch_ = files.watchReadable(x11_.fileDescriptor(), drainIfAlive);
        backstop_ = runLoop_.scheduleRepeating(backstopInterval, drainIfAlive);
    }
}

X11EventHub::~X11EventHub() {
    stopWatching();
    self_.reset();
}

Subscription X11EventHub::add(Entries X11EventHub::*list,
                              std::function<void(const xcb_generic_event_t*)> action) {
    const std::uint64_t key = nextKey_++;
    auto entry = std::make_shared<Entry>(Entry{std::move(action), true});
    (this->*list).emplace(key, entry);
    std::weak_ptr<X11EventHub*> weak = self_;
    return Subscription([weak, list, key, entry] {
        entry->active = false;
        if (auto self = weak.lock()) {
            ((*self)->*list).erase(key);
        }
    });
}

Subscription X11EventHub::listen(Listener listener) {
    return add(&X11EventHub::listeners_,
               [listener = std::move(listener)](const xcb_generic_event_t* event) { listener(*event); });
}

Subscription X11EventHub::afterDrain(std::function<void()> action) {
    return add(&X11EventHub::afterDrain_,
               [action = std::move(action)](const xcb_generic_event_t*) { action(); });
}

void X11EventHub::run(const Entries& entries, const xcb_generic_event_t* event) {
    // A listener may end its own or another's subscription, or add one; the ones present when
    // the event came are asked, unless they ended meanwhile.
    std::vector<std::shared_ptr<Entry>> snapshot;
    snapshot.reserve(entries.size());
    for (const auto& [key, entry] : entries) {
        snapshot.push_back(entry);
    }
    for (const auto& entry : snapshot) {
        if (entry->active) {
            entry->action(event);
        }
    }
}

std::size_t X11EventHub::readEvents() {
    std::size_t count = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x11_.connection())) {
        queued_.emplace_back(event, &std::free);
        ++count;
    }
    return count;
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
    const std::weak_ptr<X11EventHub*> alive = self_;
    while (readEvents() > 0 || !queued_.empty()) {
        while (!queued_.empty()) {
            auto event = std::move(queued_.front());
            queued_.pop_front();
            run(listeners_, event.get());
            if (alive.expired()) {
                return;
            }
        }
        // The actions read from the server, which may queue more events: go round again.
        run(afterDrain_, nullptr);
        if (alive.expired()) {
            return;
        }
    }
    draining_ = false;
    if (x11_.hasError()) {
        stopWatching();
        run(afterDrain_, nullptr);
    }
}

void X11EventHub::drainSoon() {
    if (posted_.exchange(true)) {
        return;
    }
    std::weak_ptr<X11EventHub*> weak = self_;
    runLoop_.post([weak] {
        if (auto self = weak.lock()) {
            (*self)->drain();
        }
    });
}

void X11EventHub::stopWatching() {
    if (watch_) {
        watch_->invalidate();
        watch_.reset();
    }
    if (backstop_) {
        backstop_->invalidate();
        backstop_.reset();
    }
}

} // namespace sashwright
