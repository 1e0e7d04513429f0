/*
 * Keeps a list of the EWMH-managed client windows and turns raw X events into per-window changes
 * that observers receive. take() runs for each event from the hub. It stamps the affected client
 * with the running event count and records in pending_ what must be read again. settle() runs
 * after the hub drains a batch: it re-reads only those things, in as few round trips as it can,
 * compares them with the kept state and emits the differences. The constructor's reads set the
 * starting state without reporting it, refresh() forces every read, and the per-client event
 * stamps let callers tell whether a cached read is still current.
 */
#include "Platforms/Linux/X11Clients.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace sashwright {

namespace {

// Masks off the top bit, which X sets on events delivered through SendEvent, so those events are
// handled like any other.
int eventType(const xcb_generic_event_t& event) {
    return event.response_type & 0x7f;
}

bool contains(const std::vector<xcb_window_t>& windows, xcb_window_t window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

} // namespace

X11Clients::X11Clients(X11Connection& connection, X11EventHub& hub)
    : x11_(connection), windows_(connection), self_(this), ownPid_(static_cast<std::uint32_t>(::getpid())) {
    char host[256] = {};
    // The buffer is zero-filled and one byte is held back, so the name stays terminated even if it
    // fills the buffer; on failure host_ stays empty.
    if (::gethostname(host, sizeof host - 1) == 0) {
        host_ = host;
    }
    // Root events are selected before the reads below, so a change made between a read and the
    // watch still arrives as an event.
    x11_.watchRoot();
    // Both hub callbacks reach this object only through a weak handle, which they check on every
    // call, rather than through a raw `this`.
    WeakOwner<X11Clients> weak = self_.weak();
    listening_ = hub.listen([weak](const xcb_generic_event_t& event) {
        if (auto* self = weak.get()) {
            self->take(event);
        }
    });
    settling_ = hub.afterDrain([weak] {
        if (auto* self = weak.get()) {
            self->settle();
        }
    });
    // What is there already is the starting point, not news.
    std::vector<X11ClientEvent> ignored;
    // The client list is read before the active window, so an active window that is already a
    // client is found and recorded in lastActive_ at once.
    readWindowManager(ignored);
    readClientList(ignored);
    readCurrentDesktop(ignored);
    readActiveWindow(ignored);
}

X11Clients::~X11Clients() {
    // Releases the token that the hub callbacks and emit check through their weak handles.
    self_.release();
}

Subscription X11Clients::observe(Observer observer) {
    return observers_.connect(std::move(observer));
}

// MARK: Snapshots

std::vector<X11Client> X11Clients::all() const {
    return clients_;
}

std::optional<X11Client> X11Clients::client(xcb_window_t window) const {
    for (const X11Client& client : clients_) {
        if (client.window == window) {
            return client;
        }
    }
    return std::nullopt;
}

bool X11Clients::isClient(xcb_window_t window) const {
    return client(window).has_value();
}

std::vector<X11Client> X11Clients::clientsOf(std::uint32_t pid) const {
    std::vector<X11Client> result;
    for (const X11Client& client : clients_) {
        // A pid of 0 matches nothing, so asking for 0 always gives an empty list.
        if (client.pid == pid && pid != 0) {
            result.push_back(client);
        }
    }
    return result;
}

std::vector<std::uint32_t> X11Clients::pids() const {
    return pidOrder_;
}

std::optional<xcb_window_t> X11Clients::activeWindow() {
    return windows_.activeWindow();
}

std::optional<std::uint32_t> X11Clients::currentDesktop() const {
    return currentDesktop_;
}

bool X11Clients::isOnCurrentDesktop(const X11Client& client) const {
    // Returns true when no current desktop is known, when the client names no desktop, when it is
    // on all desktops, or when the numbers match. With current desktop 2, a client on 2 passes and
    // a client on 3 does not.
    const auto current = currentDesktop();
    return !current || !client.desktop || *client.desktop == X11Windows::allDesktops ||
           *client.desktop == *current;
}

bool X11Clients::hasWindowManager() const {
    return windowManagerCheck_ != XCB_NONE;
}

std::optional<xcb_window_t> X11Clients::focusedWindowOf(std::uint32_t pid, bool askServer) {
    // askServer costs a round trip but sees a focus change that the hub has not delivered yet;
    // otherwise the last reported active window is used.
    const std::optional<xcb_window_t> active = askServer ? activeWindow() : active_;
    {
        auto isClientOfPid = [&](xcb_window_t window) {
            return std::any_of(clients_.begin(), clients_.end(), [&](const X11Client& client) {
                return client.window == window && client.pid == pid;
            });
        };
        // The active window comes first if it belongs to pid, then the window last recorded as
        // active for pid, provided it is still a client of that pid.
        if (active && isClientOfPid(*active)) {
            return active;
        }
        if (auto last = lastActive_.find(pid); last != lastActive_.end() && isClientOfPid(last->second)) {
            return last->second;
        }
    }
    // Never focused while this program watched: the one on top is what the user sees first.
    const std::vector<xcb_window_t> stacking = windows_.clientsInStackingOrder();
    // Walks from the end of the stacking list, so the first match is the topmost window of pid
    // that is neither hidden nor on another desktop.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        auto found = client(*it);
        if (found && found->pid == pid && pid != 0 && !found->hidden && isOnCurrentDesktop(*found)) {
            return found->window;
        }
    }
    return std::nullopt;
}

// MARK: Events

std::optional<xcb_window_t> X11Clients::clientOf(xcb_window_t window) const {
    for (const X11Client& client : clients_) {
        // Matches the client itself or its topLevel, so events about a window manager's frame are
        // credited to the client inside it; any other window gives none.
        if (client.window == window || client.topLevel == window) {
            return client.window;
        }
    }
    return std::nullopt;
}

std::shared_ptr<const X11WindowFacts> X11Clients::freshFacts(xcb_window_t window) const {
    for (const X11Client& client : clients_) {
        if (client.window == window) {
            // Facts count as fresh only while no event about the window came after the read. Read
            // at 7 with the last event at 7 is fresh; a last event at 8 is not. Unknown windows
            // give null.
            return client.readAt >= client.lastEventAt ? client.facts : nullptr;
        }
    }
    return nullptr;
}

std::uint64_t X11Clients::lastEventAbout(xcb_window_t window) const {
    for (const X11Client& client : clients_) {
        if (client.window == window) {
            return client.lastEventAt;
        }
    }
    // A window that is no client reports the current count, so any read taken before now counts as
    // possibly stale.
    return taken_;
}

std::uint16_t X11Clients::partsChangedSince(xcb_window_t window, std::uint64_t readAt) const {
    for (const X11Client& client : clients_) {
        if (client.window == window) {
            std::uint16_t parts = 0;
            for (int bit = 0; bit < X11FactPart::count; ++bit) {
                // Sets bit n when part n had an event after readAt: a read at 10 with a geometry
                // event at 12 sets the geometry bit.
                if (client.partEventAt[static_cast<std::size_t>(bit)] > readAt) {
                    parts |= static_cast<std::uint16_t>(1U << bit);
                }
            }
            return parts;
        }
    }
    // An unknown window has no record, so every part is treated as changed.
    return X11FactPart::all;
}

void X11Clients::noteEventAbout(std::optional<xcb_window_t> window, std::uint16_t parts) {
    if (!window) {
        return;
    }
    for (X11Client& client : clients_) {
        if (client.window == *window) {
            // Stamps the whole-window time, and the time of each part whose bit is in parts, with
            // the current count; a window that is no client is ignored.
            client.lastEventAt = taken_;
            for (int bit = 0; bit < X11FactPart::count; ++bit) {
                if ((parts & (1U << bit)) != 0) {
                    client.partEventAt[static_cast<std::size_t>(bit)] = taken_;
                }
            }
        }
    }
}

void X11Clients::take(const xcb_generic_event_t& event) {
    // Counted before anything else, so the stamps this event leaves are later than any read taken
    // before it.
    ++taken_;
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    switch (eventType(event)) {
    case XCB_PROPERTY_NOTIFY: {
        const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        // Root properties only raise flags; the reading waits for settle, so a burst of changes
        // costs one read of each.
        if (property.window == x11_.root()) {
            if (property.atom == e._NET_CLIENT_LIST) {
                pending_.clientList = true;
            } else if (property.atom == e._NET_ACTIVE_WINDOW) {
                pending_.activeWindow = true;
            } else if (property.atom == e._NET_CURRENT_DESKTOP) {
                pending_.currentDesktop = true;
            } else if (property.atom == e._NET_SUPPORTING_WM_CHECK) {
                pending_.windowManager = true;
            }
        } else if (property.window == awaitedCheck_ && property.atom == e._NET_SUPPORTING_WM_CHECK) {
            pending_.windowManager = true;
        } else {
            const auto window = clientOf(property.window);
            // Only the properties a read asks for change what it says; these also change
            // what the program is told about the window.
            if (const auto parts = windows_.factPartsOf(property.atom)) {
                noteEventAbout(window, parts);
            }
            if (window && (property.atom == e._NET_WM_STATE || property.atom == e._NET_FRAME_EXTENTS ||
                           property.atom == e._NET_WM_DESKTOP)) {
                pending_.dirty.insert(*window);
            }
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        // Moves of the window manager's frame arrive through the root; resizes through the
        // client itself.
        const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        // clientOf maps a configure on a frame to its client, so both the frame's moves and the
        // client's resizes land here.
        if (auto window = clientOf(configure.window)) {
            noteEventAbout(window, X11FactPart::geometry);
            pending_.dirty.insert(*window);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& destroy = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        {
            // The window manager's check window going away means the manager may be gone, so it is
            // checked again.
            if (destroy.window == windowManagerCheck_ && windowManagerCheck_ != XCB_NONE) {
                pending_.windowManager = true;
            }
        }
        // A destroyed client is dropped only when the client list is re-read, which also reports
        // it as disappeared.
        if (auto window = clientOf(destroy.window)) {
            noteEventAbout(window);
            pending_.clientList = true;
        }
        break;
    }
    case XCB_UNMAP_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_REPARENT_NOTIFY: {
        // Minimising unmaps; reparenting gives the client a new frame.
        const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        if (auto window = clientOf(map.window)) {
            noteEventAbout(window);
            pending_.dirty.insert(*window);
        }
        break;
    }
    default:
        break;
    }
}

void X11Clients::settle() {
    // Taking pending_ by exchange leaves an empty set for events that arrive during the reads
    // below.
    Pending pending = std::exchange(pending_, {});
    std::vector<X11ClientEvent> events;
    // The client list is read before the windows and the active window, so those steps see clients
    // added in this batch.
    if (pending.windowManager) {
        readWindowManager(events);
    }
    if (pending.clientList) {
        // A window that just appeared was read after the events about it.
        for (xcb_window_t added : readClientList(events)) {
            // Windows just added were read in full by readClientList, so reading them again would
            // only repeat the round trip.
            pending.dirty.erase(added);
        }
    }
    readWindows(pending.dirty, events);
    if (pending.currentDesktop) {
        readCurrentDesktop(events);
    }
    if (pending.activeWindow) {
        readActiveWindow(events);
    }
    emit(events);
}

void X11Clients::refresh() {
    // Raises every flag, marks every kept client dirty and settles at once; only differences from
    // the kept state are reported.
    pending_.clientList = pending_.activeWindow = pending_.currentDesktop = pending_.windowManager = true;
    for (const X11Client& client : all()) {
        pending_.dirty.insert(client.window);
    }
    settle();
}

void X11Clients::emit(const std::vector<X11ClientEvent>& events) {
    if (events.empty()) {
        return;
    }
    const WeakOwner<X11Clients> alive = self_.weak();
    for (const X11ClientEvent& event : events) {
        // An observer may end this object's life.
        if (alive.expired()) {
            return;
        }
        observers_.publish(event);
    }
}

// MARK: Reading

std::vector<std::optional<X11Client>> X11Clients::read(const std::vector<xcb_window_t>& windows) {
    // facts holds one entry per window, empty for a window that could not be read; such a window
    // gets an empty slot in the result.
    const auto facts = windows_.facts(windows);
    std::vector<std::optional<X11Client>> clients(windows.size());
    // The ancestor just below the root is what moves when the window manager moves the
    // window. Most are found by the first look: a parent that is the root's child on top at the
    // window's origin is one (the window manager's frame of a window just mapped on top). The
    // rest climb one level at a time, together.
    std::vector<std::pair<std::size_t, xcb_window_t>> climbing;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!facts[i]) {
            continue;
        }
        const X11WindowFacts& f = *facts[i];
        X11Client client;
        client.window = windows[i];
        client.frame = f.frame();
        const X11Owner owner = ownerOf(f, windows[i], host_, ownPid_);
        client.own = owner.own;
        client.pid = owner.pid;
        // A window with no known process gets a number for its owner group. The first group seen
        // gets firstGroup and the second firstGroup + 1. A group seen before keeps its number,
        // since try_emplace leaves existing entries alone.
        if (owner.pid == 0) {
            const auto [group, added] =
                groups_.try_emplace(owner.group, firstGroup + static_cast<std::uint32_t>(groups_.size()));
            client.pid = group->second;
        }
        client.windowClass = f.windowClass;
        client.type = f.type;
        client.hidden = f.states.hidden;
        client.fullScreen = f.states.fullScreen;
        client.maximized = f.states.maximized();
        client.desktop = f.desktop;
        client.facts = std::make_shared<const X11WindowFacts>(f);
        // All stamps start at the current count, so the new facts count as fresh until the next
        // event about this window.
        client.readAt = taken_;
        client.lastEventAt = taken_;
        client.partEventAt.fill(taken_);
        client.topLevel = windows[i];
        // A client whose parent is the root is its own top level. Otherwise the parent is a first
        // guess, kept as final when it is the topmost root child at the window's origin.
        if (f.parent != XCB_NONE && f.parent != x11_.root()) {
            client.topLevel = f.parent;
            if (f.parent != f.topAtOrigin) {
                climbing.emplace_back(i, f.parent);
            }
        }
        clients[i] = std::move(client);
    }
    xcb_connection_t* c = x11_.connection();
    // Each pass sends a QueryTree for every climbing window before waiting for any reply, so one
    // round trip moves them all up a level. A window stops when its parent is the root or cannot
    // be read, and the climb ends after 16 levels at most.
    for (int depth = 0; depth < 16 && !climbing.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const auto& [index, window] : climbing) {
            cookies.push_back(xcb_query_tree(c, window));
        }
        std::vector<std::pair<std::size_t, xcb_window_t>> higher;
        for (std::size_t k = 0; k < climbing.size(); ++k) {
            auto tree = x11_.reply(xcb_query_tree_reply, cookies[k]);
            if (tree && tree->parent != x11_.root() && tree->parent != XCB_NONE) {
                // climbing only holds indexes whose slot was filled above, so a client is there to
                // update.
                clients[climbing[k].first]->topLevel = tree->parent;
                higher.emplace_back(climbing[k].first, tree->parent);
            }
        }
        climbing = std::move(higher);
    }
    return clients;
}

std::set<xcb_window_t> X11Clients::readClientList(std::vector<X11ClientEvent>& events) {
    const std::vector<xcb_window_t> listed = windows_.clients();
    const std::vector<X11Client> before = all();

    std::vector<X11Client> after;
    after.reserve(listed.size());
    // Clients that are no longer listed are reported as disappeared, with their last known pid.
    for (const X11Client& client : before) {
        if (!contains(listed, client.window)) {
            events.push_back({X11ClientChange::disappeared, client.window, client.pid});
        }
    }
    std::vector<xcb_window_t> fresh;
    for (xcb_window_t window : listed) {
        auto known = std::find_if(before.begin(), before.end(),
                                  [&](const X11Client& client) { return client.window == window; });
        if (known == before.end()) {
            // Watch first, so no change between the read and the watch goes unseen.
            windows_.watch(window);
            fresh.push_back(window);
        }
    }
    // The new windows are read together; those gone already are left out.
    const auto read = this->read(fresh);
    std::vector<xcb_window_t> added;
    // next walks read in step with fresh: the loop below visits unknown windows in the same order
    // as the loop that built fresh, so read[next] belongs to this window.
    std::size_t next = 0;
    for (xcb_window_t window : listed) {
        auto known = std::find_if(before.begin(), before.end(),
                                  [&](const X11Client& client) { return client.window == window; });
        if (known != before.end()) {
            // Known clients are kept as they were, since their changes come through readWindows;
            // after follows the list's order.
            after.push_back(*known);
            continue;
        }
        // An empty read means the window went away before it could be read; it is left out and
        // reported neither way.
        if (const auto& client = read[next++]) {
            after.push_back(*client);
            added.push_back(window);
            events.push_back({X11ClientChange::appeared, window, client->pid});
        }
    }

    std::optional<xcb_window_t> activeAmongAdded;
    {
        clients_ = std::move(after);
        std::vector<std::uint32_t> order;
        // Processes that still own a client keep their old order, and new ones are appended in the
        // order of their first client. Old [5, 9] with clients of 9 and 12 now gives [9, 12].
        for (std::uint32_t pid : pidOrder_) {
            if (std::any_of(clients_.begin(), clients_.end(),
                            [&](const X11Client& c) { return c.pid == pid; })) {
                order.push_back(pid);
            }
        }
        for (const X11Client& client : clients_) {
            if (client.pid != 0 && std::find(order.begin(), order.end(), client.pid) == order.end()) {
                order.push_back(client.pid);
            }
        }
        pidOrder_ = std::move(order);
        // Forgets last-focus entries whose window has left the list, so focusedWindowOf does not
        // fall back to a closed window.
        std::erase_if(lastActive_, [&](const auto& entry) { return !contains(listed, entry.second); });
        if (active_ && contains(added, *active_)) {
            activeAmongAdded = active_;
        }
    }
    // The focus may have been announced before the window was listed.
    if (activeAmongAdded) {
        if (auto client = this->client(*activeAmongAdded)) {
            lastActive_[client->pid] = client->window;
        }
        events.push_back({X11ClientChange::activated, *activeAmongAdded, client(*activeAmongAdded)->pid});
    }
    return std::set<xcb_window_t>(added.begin(), added.end());
}

void X11Clients::readWindows(const std::set<xcb_window_t>& dirty, std::vector<X11ClientEvent>& events) {
    std::vector<xcb_window_t> windows;
    for (xcb_window_t window : dirty) {
        // Windows that stopped being clients after they were marked are skipped.
        if (isClient(window)) {
            windows.push_back(window);
        }
    }
    const auto read = this->read(windows);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const xcb_window_t window = windows[i];
        const auto before = client(window);
        const auto& fresh = read[i];
        if (!before || !fresh) {
            continue; // gone: the client list will say so
        }
        for (X11Client& client : clients_) {
            if (client.window == window) {
                // What happened to it stays known to those who read it before.
                const auto lastEvent = client.lastEventAt;
                const auto partEvents = client.partEventAt;
                // readAt comes from the new read while the event stamps stay, so freshFacts serves
                // these facts until the next event.
                client = *fresh;
                client.lastEventAt = lastEvent;
                client.partEventAt = partEvents;
            }
        }
        const std::uint32_t pid = fresh->pid;
        // Each difference gives its own event, so one read can report restored, moved and resized
        // together.
        if (fresh->hidden && !before->hidden) {
            events.push_back({X11ClientChange::minimized, window, pid});
        }
        if (!fresh->hidden && before->hidden) {
            events.push_back({X11ClientChange::restored, window, pid});
        }
        if (fresh->fullScreen != before->fullScreen || fresh->maximized != before->maximized) {
            events.push_back({X11ClientChange::stateChanged, window, pid});
        }
        // A minimised window's frame is the window manager's business (animations); it says
        // nothing about where the window will be.
        if (!fresh->hidden) {
            if (fresh->frame.x != before->frame.x || fresh->frame.y != before->frame.y) {
                events.push_back({X11ClientChange::moved, window, pid});
            }
            if (fresh->frame.width != before->frame.width || fresh->frame.height != before->frame.height) {
                events.push_back({X11ClientChange::resized, window, pid});
            }
        }
        // Also fires when a desktop appears or goes away, since an empty optional compares unequal
        // to a set one.
        if (fresh->desktop != before->desktop) {
            events.push_back({X11ClientChange::desktopChanged, window, pid});
        }
    }
}

void X11Clients::readActiveWindow(std::vector<X11ClientEvent>& events) {
    const std::optional<xcb_window_t> active = windows_.activeWindow();
    {
        // An unchanged value reports nothing, and a change to none clears active_ without an
        // event.
        if (active == active_) {
            return;
        }
        active_ = active;
    }
    if (!active) {
        return;
    }
    // An active window that is not yet a client is still stored in active_, and readClientList
    // reports it once it is listed.
    if (auto found = client(*active)) {
        { lastActive_[found->pid] = found->window; }
        events.push_back({X11ClientChange::activated, found->window, found->pid});
    }
}

void X11Clients::readCurrentDesktop(std::vector<X11ClientEvent>& events) {
    const std::optional<std::uint32_t> desktop = windows_.currentDesktop();
    {
        // Only a change is reported, with no window and a pid of 0.
        if (desktop == currentDesktop_) {
            return;
        }
        currentDesktop_ = desktop;
    }
    events.push_back({X11ClientChange::currentDesktopChanged, XCB_NONE, 0});
}

void X11Clients::readWindowManager(std::vector<X11ClientEvent>& events) {
    xcb_window_t check = x11_.windowManagerCheck();
    if (check == XCB_NONE) {
        // A window manager names its check window on the root first and has that window name
        // itself after: read in between, it would pass for none until it restarts. So the
        // window the root names is watched until it names itself, and asked again once the
        // watch is in place, in case it did so meanwhile.
        const xcb_window_t named = x11_.namedWindowManagerCheck();
        // Each named window is watched once. A failed change leaves awaitedCheck_ as it was, so
        // the next look tries again.
        if (named != XCB_NONE && named != awaitedCheck_) {
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_connection_t* c = x11_.connection();
            // A check window already gone (a stale name) answers with an error, which is all.
            if (xcb_generic_error_t* error = xcb_request_check(
                    c, xcb_change_window_attributes_checked(c, named, XCB_CW_EVENT_MASK, &mask))) {
                std::free(error);
            } else {
                awaitedCheck_ = named;
                check = x11_.windowManagerCheck();
            }
        }
    }
    if (check != XCB_NONE) {
        // Once a check window is found, nothing is awaited any more.
        awaitedCheck_ = XCB_NONE;
    }
    {
        // Reports only when the check window changes, including going to or from none.
        if (check == windowManagerCheck_) {
            return;
        }
        windowManagerCheck_ = check;
    }
    events.push_back({X11ClientChange::windowManagerChanged, XCB_NONE, 0});
}

} // namespace sashwright
