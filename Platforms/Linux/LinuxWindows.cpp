/*
 * Reports other applications' windows on X11 and moves them, on top of the shared client tracker,
 * event hub and screen space. Reads are cached in `remembered_` per window and kept until the
 * tracker counts a newer event about that window or the window is written; a stale read asks the
 * server only for the parts those events could have changed. `setFrame` queues a move, `flush`
 * sends the queued moves and then a frame-extents request for an unmapped window of the program's
 * own, and `eventArrived` counts the window manager's answers to clear `pending_`, so reads say
 * `settling` until the moves before a fence are known to be applied. Trust and window events reach
 * subscribers through `trustChanged_` and `observations_`, both fed by callbacks that hold only a
 * weak reference to this object.
 */
#include "Platforms/Linux/LinuxWindows.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace sashwright {

namespace {

bool processExists(ProcessID pid) {
    // Signal 0 only checks for the process; EPERM means it exists but belongs to another user, so
    // it still counts as alive.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

int eventType(const xcb_generic_event_t& event) {
    // The high bit marks an event sent with SendEvent; masking it lets sent and server events of
    // the same type match.
    return event.response_type & 0x7f;
}

std::optional<WindowEventKind> eventKind(X11ClientChange change) {
    switch (change) {
    case X11ClientChange::appeared:
        return WindowEventKind::created;
    case X11ClientChange::disappeared:
        return WindowEventKind::destroyed;
    case X11ClientChange::moved:
        return WindowEventKind::moved;
    case X11ClientChange::resized:
        return WindowEventKind::resized;
    case X11ClientChange::minimized:
        return WindowEventKind::minimized;
    case X11ClientChange::restored:
        return WindowEventKind::restored;
    case X11ClientChange::activated:
        return WindowEventKind::focusChanged;
    case X11ClientChange::stateChanged:
        return WindowEventKind::stateChanged;
    // Changes with no window meaning, such as a window manager or desktop change, produce no
    // window event.
    default:
        return std::nullopt;
    }
}

WindowKind kindOf(const X11WindowFacts& facts) {
    switch (facts.type) {
    case X11WindowType::normal:
        // A window that belongs to another one, or blocks it, is that one's dialog.
        return facts.transient || facts.states.modal ? WindowKind::dialog : WindowKind::standard;
    case X11WindowType::dialog:
        return WindowKind::dialog;
    case X11WindowType::utility:
    case X11WindowType::toolbar:
    case X11WindowType::menu:
        return WindowKind::floating;
    default:
        return WindowKind::other;
    }
}

// `gone` is the only X11 error that means the window itself no longer exists; `missing` and
// `failed` both become `failed`.
WindowError windowError(X11Error error) {
    switch (error) {
    case X11Error::gone:
        return WindowError::gone;
    case X11Error::missing:
    case X11Error::failed:
        break;
    }
    return WindowError::failed;
}

// A size of the client area as a size of the outer frame, in points.
Size outer(const X11Size& client, const X11FrameExtents& extents, double pixelsPerPoint) {
    // Example: a client 800 pixels wide with 2-pixel side borders at 2 pixels per point gives (800
    // + 2 + 2) / 2 = 402 points.
    return Size{static_cast<double>(client.width + extents.left + extents.right) / pixelsPerPoint,
                static_cast<double>(client.height + extents.top + extents.bottom) / pixelsPerPoint};
}

} // namespace

LinuxWindows::LinuxWindows(X11Connection& connection, X11EventHub& hub, X11Clients& clients,
                           X11ScreenSpace& space)
    : x11_(connection), hub_(hub), clients_(clients), space_(space), windows_(connection), self_(this) {
    // Every callback below holds only this weak reference, so one that fires after destruction
    // does nothing.
    WeakOwner<LinuxWindows> weak = self_.weak();
    clientEvents_ = clients.observe([weak](const X11ClientEvent& event) {
        if (auto* self = weak.get()) {
            self->clientChanged(event);
        }
    });
    listening_ = hub.listen([weak](const xcb_generic_event_t& event) {
        if (auto* self = weak.get()) {
            self->eventArrived(event);
        }
    });
    drains_ = hub.afterDrain([weak] {
        auto* self = weak.get();
        if (!self) {
            return;
        }
        // `connectionLost_` latches, so a broken connection announces a trust change once, not
        // after every drain.
        if (!self->connectionLost_ && self->x11_.hasError()) {
            self->connectionLost_ = true;
            self->trustChanged();
        }
    });
    if (!x11_.hasError()) {
        // A window of the program's own, never shown: the window manager's answers about it
        // mark how far it has got with the program's requests.
        xcb_connection_t* c = x11_.connection();
        fenceWindow_ = xcb_generate_id(c);
        // Values must follow the order of the mask bits: override-redirect (1, so the window
        // manager leaves the window alone) comes before the event mask, which asks for
        // PropertyNotify to see the answers.
        const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, fenceWindow_, x11_.root(), -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        learnSupport();
    }
}

LinuxWindows::~LinuxWindows() {
    // Released first so no callback reaches this object while it is being torn down.
    self_.release();
    if (fenceWindow_ != XCB_NONE && !x11_.hasError()) {
        xcb_destroy_window(x11_.connection(), fenceWindow_);
        x11_.flush();
    }
}

void LinuxWindows::learnSupport() {
    // The window manager lists the EWMH atoms it supports in `_NET_SUPPORTED` on the root; fences
    // are used only when `_NET_REQUEST_FRAME_EXTENTS` is among them.
    auto supported = windows_.property(x11_.root(), x11_.ewmh()->_NET_SUPPORTED);
    fencesSupported_ = false;
    if (supported && (*supported)->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported->get()));
        // The property length is in bytes and each atom takes 4 of them; a negative count is
        // clamped to 0 in the search below.
        const int count = xcb_get_property_value_length(supported->get()) / 4;
        const xcb_atom_t wanted = x11_.ewmh()->_NET_REQUEST_FRAME_EXTENTS;
        fencesSupported_ = std::find(atoms, atoms + std::max(0, count), wanted) != atoms + std::max(0, count);
    }
}

bool LinuxWindows::isTrusted() {
    return !x11_.hasError() && clients_.hasWindowManager();
}

Subscription LinuxWindows::observeTrustChanged(std::function<void()> handler) {
    return trustChanged_.connect(std::move(handler));
}

void LinuxWindows::trustChanged() {
    trustChanged_.publish();
}

// MARK: Reading

WindowRead LinuxWindows::read(WindowHandle window) {
    // The span version answers once for each window it is given, so `front` always exists.
    return std::move(read(std::span<const WindowHandle>(&window, 1)).front());
}

std::vector<WindowRead> LinuxWindows::read(std::span<const WindowHandle> windows) {
    std::vector<X11Windows::Stale> asked;
    for (const auto window : windows) {
        const auto found = remembered_.find(xid(window));
        // Example: a read taken at event count 12 still stands while the last event about the
        // window is 12 or lower; at 13 the window is read again.
        if ((found != remembered_.end() && found->second.readAt >= clients_.lastEventAbout(xid(window))) ||
            !clients_.isClient(xid(window))) {
            continue;
        }
        // The client tracker read it after the last event about it (a window that just
        // appeared, say): that read is as good as a new one.
        if (auto facts = clients_.freshFacts(xid(window))) {
            // Stored with the current event count so later events, not this read, decide when it
            // goes stale.
            remembered_.insert_or_assign(xid(window), Remembered{clients_.eventsTaken(), *facts});
            continue;
        }
        // What the events since the last good read cannot have changed stands; a title
        // change costs two requests, not the whole read.
        const bool readBefore = found != remembered_.end() && found->second.facts.ok();
        asked.push_back(X11Windows::Stale{
            xid(window),
            readBefore ? clients_.partsChangedSince(xid(window), found->second.readAt) : X11FactPart::all,
            readBefore ? &found->second.facts.value() : nullptr});
    }
    // All stale windows go to the server together, so the whole batch costs one round trip.
    if (!asked.empty()) {
        auto facts = windows_.facts(asked);
        for (std::size_t i = 0; i < asked.size(); ++i) {
            // Results come back in the order of `asked`, so index i belongs to `asked[i].window`.
            remembered_.insert_or_assign(asked[i].window,
                                         Remembered{clients_.eventsTaken(), std::move(facts[i])});
        }
        // Waiting for replies can pull events into xcb's own queue, out of sight of the
        // descriptor the run loop watches.
        hub_.drainSoon();
    }
    std::vector<WindowRead> answers;
    answers.reserve(windows.size());
    for (const auto window : windows) {
        const auto found = remembered_.find(xid(window));
        // A window the window manager no longer manages (closed, or withdrawn to be shown
        // again later as a new window) is gone for the program.
        if (!clients_.isClient(xid(window)) || found == remembered_.end()) {
            answers.emplace_back(WindowError::gone);
            continue;
        }
        // A cached error goes through `info`, which maps it with `windowError`.
        answers.push_back(info(xid(window), found->second.facts));
    }
    return answers;
}

WindowRead LinuxWindows::info(xcb_window_t window, const X11Result<X11WindowFacts>& facts) {
    if (!facts) {
        return windowError(facts.error());
    }
    const X11WindowFacts& f = *facts;
    WindowInfo info;
    const auto client = clients_.client(window);
    // 0 when the tracker has no client entry for the window.
    info.pid = static_cast<ProcessID>(client ? client->pid : 0);
    info.kind = kindOf(f);
    if (f.actions) {
        info.buttons = WindowButtons{f.actions->minimize, f.actions->maximize, f.actions->fullScreen};
    } else {
        // A window manager that does not list actions still iconifies ordinary windows.
        info.buttons.minimize = f.type == X11WindowType::normal;
    }
    info.frame = space_.toGlobal(f.frame());
    info.minimized = f.states.hidden;
    info.fullScreen = f.states.fullScreen;
    info.maximized = f.states.maximized();
    info.title = f.title;
    // Size hints are client-area pixels; they are widened by the frame extents and converted to
    // points, while an increment is a step with no frame around it and is only divided.
    const double scale = space_.pixelsPerPoint();
    if (f.hints.minimum) {
        info.hints.minimum = outer(*f.hints.minimum, f.extents, scale);
    }
    if (f.hints.maximum) {
        info.hints.maximum = outer(*f.hints.maximum, f.extents, scale);
    }
    if (f.hints.base) {
        info.hints.base = outer(*f.hints.base, f.extents, scale);
    }
    if (f.hints.increment) {
        info.hints.increment = Size{static_cast<double>(f.hints.increment->width) / scale,
                                    static_cast<double>(f.hints.increment->height) / scale};
    }
    info.settling = isSettling(window);
    return info;
}

bool LinuxWindows::isSettling(xcb_window_t window) {
    auto found = pending_.find(window);
    if (found == pending_.end()) {
        return false;
    }
    // Example: a window waiting on fence 3 while 2 are answered stays settling for up to
    // `fenceTimeout`; after that, or once fence 3 is answered, it stops.
    if (found->second.fence > fencesAnswered_ &&
        std::chrono::steady_clock::now() - found->second.since < fenceTimeout) {
        return true;
    }
    // Dropping the entry spares later reads the check and lets a late answer find nothing to
    // clear.
    pending_.erase(found);
    return false;
}

// MARK: Writing

void LinuxWindows::setFrame(WindowHandle handle, const Rect& frame) {
    const xcb_window_t window = xid(handle);
    // A non-finite coordinate cannot be turned into X11 pixels, and a window that is not a managed
    // client cannot be moved through the window manager.
    if (!clients_.isClient(window) || !std::isfinite(frame.minX()) || !std::isfinite(frame.minY()) ||
        !std::isfinite(frame.width()) || !std::isfinite(frame.height())) {
        return;
    }
    // The pass read the window just before; its decorations are those of that read.
    auto found = remembered_.find(window);
    if (found == remembered_.end() || !found->second.facts) {
        // The move needs the frame extents and the maximized state, so without a good cached read
        // the window is read synchronously here.
        remembered_.insert_or_assign(window, Remembered{clients_.eventsTaken(), windows_.facts(window)});
        found = remembered_.find(window);
    }
    if (!found->second.facts) {
        return;
    }
    const X11WindowFacts facts = *found->second.facts;
    // Maximized state is passed along because the move depends on it.
    windows_.moveResize(window, space_.toRoot(frame), facts.extents, facts.states.maximized());
    // What it shows from now on is on its way to change.
    remembered_.erase(window);
    // A window set twice before a flush appears twice; `insert_or_assign` in `flush` leaves one
    // entry with the latest fence.
    unflushed_.push_back(window);
}

void LinuxWindows::flush() {
    if (unflushed_.empty()) {
        return;
    }
    // Without fence support the moves are still sent, but no window is marked pending, so reads
    // never say `settling`.
    if (hasFences()) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = fenceWindow_;
        message.type = x11_.ewmh()->_NET_REQUEST_FRAME_EXTENTS;
        // EWMH requests go to the root with both substructure masks so the window manager receives
        // them.
        xcb_send_event(x11_.connection(), 0, x11_.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        // Every window of this flush shares this fence number; the answer to it clears them
        // together.
        ++fencesSent_;
        const auto now = std::chrono::steady_clock::now();
        for (const xcb_window_t window : unflushed_) {
            pending_.insert_or_assign(window, Pending{fencesSent_, now});
        }
    }
    unflushed_.clear();
    // Sends the buffered move requests and the fence in one go.
    x11_.flush();
}

void LinuxWindows::eventArrived(const xcb_generic_event_t& event) {
    if (eventType(event) != XCB_PROPERTY_NOTIFY) {
        return;
    }
    // PropertyNotify is the only type handled, so this reinterpretation matches the event's real
    // layout.
    const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (property.window == fenceWindow_ && property.atom == x11_.ewmh()->_NET_FRAME_EXTENTS &&
        fencesAnswered_ < fencesSent_) {
        // Answers come in the order the requests went out.
        ++fencesAnswered_;
        // Example: with 3 fences sent, the second answer clears every window waiting on fence 1 or
        // 2 and leaves those on fence 3.
        std::erase_if(pending_, [&](const auto& entry) { return entry.second.fence <= fencesAnswered_; });
    }
}

// MARK: Applications

Result<std::vector<WindowHandle>, WindowError> LinuxWindows::windowsOf(ProcessID pid) {
    const std::vector<X11Client> clients = clients_.clientsOf(static_cast<std::uint32_t>(pid));
    // A process that still exists but shows no managed window gets an empty list, not `gone`.
    if (clients.empty() && !processExists(pid)) {
        return WindowError::gone;
    }
    // Like the window lists of other systems, only the windows of the current desktop.
    std::vector<WindowHandle> list;
    for (const X11Client& client : clients) {
        if (clients_.isOnCurrentDesktop(client)) {
            list.push_back(handle(client.window));
        }
    }
    return list;
}

std::optional<WindowHandle> LinuxWindows::focusedWindow(ProcessID pid) {
    // The focus as last reported: reading it from the server would cost a round trip for
    // every window that opens.
    auto focused = clients_.focusedWindowOf(static_cast<std::uint32_t>(pid), false);
    if (!focused) {
        return std::nullopt;
    }
    return handle(*focused);
}

Result<Subscription, WindowError> LinuxWindows::observe(ProcessID pid, WindowEventHandler handler) {
    // Lack of trust is reported before the process is checked, so a lost display never reads as
    // `gone`.
    if (!isTrusted()) {
        return WindowError::noAccess;
    }
    const bool alive = !clients_.clientsOf(static_cast<std::uint32_t>(pid)).empty() || processExists(pid);
    if (pid <= 0 || !alive) {
        return WindowError::gone;
    }
    auto observation = std::make_shared<Observation>(Observation{pid, std::move(handler), true});
    observations_.push_back(observation);
    WeakOwner<LinuxWindows> weak = self_.weak();
    std::weak_ptr<Observation> watched = observation;
    // The subscription holds weak references, so cancelling it twice or after this object is
    // destroyed does nothing.
    return Subscription([weak, watched] {
        auto observation = watched.lock();
        if (!observation) {
            return;
        }
        // Cleared before removal so an event loop already iterating a snapshot skips this
        // observation.
        observation->active = false;
        if (auto* self = weak.get()) {
            std::erase(self->observations_, observation);
        }
    });
}

void LinuxWindows::clientChanged(const X11ClientEvent& event) {
    if (event.change == X11ClientChange::windowManagerChanged) {
        // A new window manager may support fences differently, so support is learned again before
        // subscribers hear of the change.
        learnSupport();
        trustChanged();
        return;
    }
    if (event.change == X11ClientChange::disappeared) {
        // The window is dropped from both caches before observers hear of it, so a read made from
        // a handler answers `gone`.
        pending_.erase(event.window);
        remembered_.erase(event.window);
    }
    const auto kind = eventKind(event.change);
    // A window with no known process cannot be matched to any observation.
    if (!kind || event.pid == 0) {
        return;
    }
    const auto pid = static_cast<ProcessID>(event.pid);
    const WindowEvent windowEvent{*kind, handle(event.window)};
    // A handler may end its own observation or another's.
    const auto snapshot = observations_;
    const WeakOwner<LinuxWindows> alive = self_.weak();
    for (const auto& observation : snapshot) {
        // A handler may destroy this object; the loop stops before touching it again.
        if (alive.expired()) {
            return;
        }
        if (observation->active && observation->pid == pid && observation->handler) {
            auto handler = observation->handler;
            handler(windowEvent);
        }
    }
}

} // namespace sashwright
