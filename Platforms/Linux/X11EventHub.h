#pragma once

#include "Platform/FileWatch.h"
#include "Platform/RunLoop.h"
#include "Platform/Signal.h"
#include "Platform/Subscription.h"
#include "Platform/WeakOwner.h"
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
    // Moves every event xcb has (read now or queued before) into `queued_`.
    std::size_t readEvents();
    // Moves the events xcb already holds into `queued_`, without reading the descriptor;
    // whether there is anything to hand out. False during a drain.
    bool takeBuffered();
    void stopWatching();

    X11Connection& x11_;
    RunLoop& runLoop_;
    std::shared_ptr<FileWatch> watch_;
    // A listener may end its own or another's subscription, or add one; the ones present when
    // the event came are asked, unless they ended meanwhile.
    Signal<const xcb_generic_event_t&> listeners_;
    Signal<> afterDrain_;
    bool draining_ = false;
    // Events read while a listener ran a nested event loop: the descriptor must not stay
    // readable meanwhile, or the loop would be woken for them again and again.
    std::deque<X11Reply<xcb_generic_event_t>> queued_;
    std::atomic<bool> posted_{false};
    OwnerToken<X11EventHub> self_;
};

} // namespace sashwright
