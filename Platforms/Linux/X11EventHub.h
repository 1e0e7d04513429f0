#pragma once

#include "Platform/FileWatch.h"
#include "Platform/RunLoop.h"
#include "Platform/Subscription.h"
#include "Platforms/Linux/X11Connection.h"

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace sashwright {

// Reads the program's own X connection on the main thread and hands every event to the
// adapters that listen. Listeners see each event as it comes; after a batch, the
// `afterDrain` actions run, so an adapter can gather changes and act on them once.
class X11EventHub {
public:
    using Listener = std::function<void(const xcb_generic_event_t& event)>;

    X11EventHub(X11Connection& connection, RunLoop& runLoop, FileWatcher& files);
    ~X11EventHub();
    X11EventHub(const X11EventHub&) = delete;
    X11EventHub& operator=(const X11EventHub&) = delete;

    X11Connection& connection() { return x11_; }

    // Every event, in arrival order, on the main thread.
    Subscription listen(Listener listener);
    // After each batch of events, and once when the connection breaks. Actions run in the order
    // they were added.
    Subscription afterDrain(std::function<void()> action);

    // Handles every event already received. Main thread; a call from inside a listener (a
    // nested event loop) only reads the events, for the drain under way to hand out.
    void drain();
    // A drain on the main thread soon. Any thread: a reply read on a worker can pull events
    // into xcb's own queue, where the descriptor no longer shows them.
    void drainSoon();

    // False once the connection broke; nothing is read any more then.
    bool isWatching() const { return watch_ != nullptr; }

private:
    struct Entry {
        std::function<void(const xcb_generic_event_t*)> action;
        bool active = true;
    };
    using Entries = std::map<std::uint64_t, std::shared_ptr<Entry>>;

    Subscription add(Entries X11EventHub::*list, std::function<void(const xcb_generic_event_t*)> action);
    static void run(const Entries& entries, const xcb_generic_event_t* event);
    // Moves every event xcb has (read now or queued before) into `queued_`.
    std::size_t readEvents();
    void stopWatching();

    X11Connection& x11_;
    RunLoop& runLoop_;
    std::shared_ptr<FileWatch> watch_;
    std::shared_ptr<Timer> backstop_;
    Entries listeners_;
    Entries afterDrain_;
    std::uint64_t nextKey_ = 1;
    bool draining_ = false;
    // Events read while a listener ran a nested event loop: the descriptor must not stay
    // readable meanwhile, or the loop would be woken for them again and again.
    std::deque<std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>> queued_;
    std::atomic<bool> posted_{false};
    std::shared_ptr<X11EventHub*> self_;
};

} // namespace sashwright
