#include "Platforms/Linux/X11SuperDrag.h"

#include "Platforms/Linux/X11HotKeys.h"

#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace sashwright {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* answer) {
    return Reply<T>(answer, &std::free);
}

constexpr std::uint16_t super = XCB_MOD_MASK_4;
// A combination no one binds: refused only by a grab of every combination.
constexpr std::uint16_t unusedCombination = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                            XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
// Frames nest a few windows deep at most (frame, wrapper, client).
constexpr int clientSearchDepth = 4;

enum class GrabOutcome { granted, refused, failed };

// Tries a passive grab of button 1 with `modifiers` on `window` and gives it back at once.
GrabOutcome tryGrab(xcb_connection_t* c, xcb_window_t window, std::uint16_t modifiers) {
    const xcb_void_cookie_t cookie =
        xcb_grab_button_checked(c, 0, window, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_BUTTON_INDEX_1, modifiers);
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        const bool refused = error->error_code == XCB_ACCESS;
        std::free(error);
        return refused ? GrabOutcome::refused : GrabOutcome::failed;
    }
    xcb_ungrab_button(c, XCB_BUTTON_INDEX_1, window, modifiers);
    return GrabOutcome::granted;
}

bool hasProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    auto answer = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    return answer && answer->type != XCB_NONE;
}

} // namespace

X11SuperDrag::X11SuperDrag(X11Connection& connection, X11EventHub& hub) : x11_(connection) {
    // The window manager announces itself and its windows in root properties.
    x11_.watchRoot();
    events_ = hub.listen([this](const xcb_generic_event_t& event) { take(event); });
    judge();
}

X11SuperDrag::~X11SuperDrag() {
    events_.cancel();
    release();
}

void X11SuperDrag::judge() {
    const xcb_window_t check = x11_.windowManagerCheck();
    if (check != windowManagerCheck_) {
        // Another window manager binds what it likes: probe again.
        windowManagerCheck_ = check;
        windowManagerBinds_.reset();
    }
    if (check == XCB_NONE || !windowManagerMoves()) {
        release();
        owner_ = Owner::nobody;
        return;
    }
    if (!windowManagerBinds_) {
        if (auto client = ordinaryClient()) {
            if (const Binding binding = probe(x11_, *client); binding != Binding::unknown) {
                windowManagerBinds_ = binding == Binding::bound;
            }
        }
    }
    if (windowManagerBinds_ == true) {
        release();
        owner_ = Owner::windowManager;
        return;
    }
    // Until an ordinary window can be probed the program holds the combination: the first drag
    // should move a window whoever turns out to bind it.
    owner_ = holding_ || grab() ? Owner::program : Owner::windowManager;
}

bool X11SuperDrag::windowManagerMoves() {
    xcb_ewmh_get_atoms_reply_t supported{};
    if (xcb_ewmh_get_supported_reply(x11_.ewmh(), xcb_ewmh_get_supported(x11_.ewmh(), x11_.screenNumber()),
                                     &supported, nullptr) == 0) {
        return false;
    }
    xcb_atom_t* end = supported.atoms + supported.atoms_len;
    const bool moves = std::find(supported.atoms, end, x11_.ewmh()->_NET_WM_MOVERESIZE) != end;
    xcb_ewmh_get_atoms_reply_wipe(&supported);
    return moves;
}

std::optional<xcb_window_t> X11SuperDrag::ordinaryClient() {
    xcb_ewmh_get_windows_reply_t clients{};
    if (xcb_ewmh_get_client_list_reply(x11_.ewmh(),
                                       xcb_ewmh_get_client_list(x11_.ewmh(), x11_.screenNumber()), &clients,
                                       nullptr) == 0) {
        return std::nullopt;
    }
    std::optional<xcb_window_t> found;
    for (std::uint32_t i = 0; i < clients.windows_len && !found; ++i) {
        const xcb_window_t window = clients.windows[i];
        xcb_ewmh_get_atoms_reply_t types{};
        if (xcb_ewmh_get_wm_window_type_reply(x11_.ewmh(), xcb_ewmh_get_wm_window_type(x11_.ewmh(), window),
                                              &types, nullptr) == 0) {
            // No type: an ordinary window.
            found = window;
            continue;
        }
        xcb_atom_t* end = types.atoms + types.atoms_len;
        if (std::find(types.atoms, end, x11_.ewmh()->_NET_WM_WINDOW_TYPE_NORMAL) != end) {
            found = window;
        }
        xcb_ewmh_get_atoms_reply_wipe(&types);
    }
    xcb_ewmh_get_windows_reply_wipe(&clients);
    return found;
}

X11SuperDrag::Binding X11SuperDrag::probe(X11Connection& connection, xcb_window_t client) {
    xcb_connection_t* c = connection.connection();
    // The client and every window the window manager put around it, up to the root's child.
    std::vector<xcb_window_t> chain;
    for (xcb_window_t window = client; window != XCB_NONE && window != connection.root();) {
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) {
            return Binding::unknown;
        }
        chain.push_back(window);
        window = tree->parent;
    }
    if (chain.empty()) {
        return Binding::unknown;
    }

    // Nothing else runs while the server is held, so no grab the window manager makes now can
    // meet one of the probes and fail.
    xcb_grab_server(c);
    Binding binding = Binding::free;
    for (xcb_window_t window : chain) {
        const GrabOutcome withSuper = tryGrab(c, window, super);
        const GrabOutcome unused = tryGrab(c, window, unusedCombination);
        if (withSuper == GrabOutcome::failed || unused == GrabOutcome::failed) {
            binding = Binding::unknown;
            break;
        }
        if (withSuper == GrabOutcome::refused && unused == GrabOutcome::granted) {
            binding = Binding::bound;
            break;
        }
    }
    xcb_ungrab_server(c);
    connection.flush();
    return binding;
}

xcb_window_t X11SuperDrag::clientWindowAt(X11Connection& connection, xcb_window_t window) {
    xcb_connection_t* c = connection.connection();
    const xcb_atom_t wmState = connection.atom("WM_STATE");
    std::vector<xcb_window_t> level = {window};
    for (int depth = 0; depth < clientSearchDepth && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t candidate : level) {
            if (hasProperty(c, candidate, wmState)) {
                return candidate;
            }
            auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, candidate), nullptr));
            if (!tree) {
                continue;
            }
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
        }
        level = std::move(next);
    }
    return XCB_NONE;
}

std::vector<std::uint16_t> X11SuperDrag::lockVariants() {
    std::vector<std::uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
    std::uint16_t numLock = 0;
    if (xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x11_.connection())) {
        numLock = X11HotKeys::numLockMaskOf(x11_.connection(), symbols);
        xcb_key_symbols_free(symbols);
    }
    if (numLock != 0) {
        variants.push_back(numLock);
        variants.push_back(static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

bool X11SuperDrag::grab() {
    xcb_connection_t* c = x11_.connection();
    const std::vector<std::uint16_t> variants = lockVariants();
    // Presses, releases and motion come to this client while the grab is active: the pointer
    // belongs to it from the press until the drag is handed over or the button goes up.
    const std::uint16_t events =
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t variant : variants) {
        cookies.push_back(xcb_grab_button_checked(c, 0, x11_.root(), events, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_BUTTON_INDEX_1,
                                                  static_cast<std::uint16_t>(super | variant)));
    }
    std::vector<std::uint16_t> granted;
    bool all = true;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookies[i])) {
            all = false;
            std::free(error);
        } else {
            granted.push_back(variants[i]);
        }
    }
    // Lock variants held before and not now (NumLock moved to another modifier) go last, so
    // that no press meets a moment without the grab.
    for (std::uint16_t variant : heldVariants_) {
        if (std::find(variants.begin(), variants.end(), variant) == variants.end()) {
            xcb_ungrab_button(c, XCB_BUTTON_INDEX_1, x11_.root(),
                              static_cast<std::uint16_t>(super | variant));
        }
    }
    heldVariants_ = std::move(granted);
    holding_ = true;
    if (!all) {
        // Someone holds it on the root already (in some lock state): it is theirs.
        release();
    }
    x11_.flush();
    return holding_;
}

void X11SuperDrag::release() {
    press_.reset();
    if (!holding_) {
        return;
    }
    for (std::uint16_t variant : heldVariants_) {
        xcb_ungrab_button(x11_.connection(), XCB_BUTTON_INDEX_1, x11_.root(),
                          static_cast<std::uint16_t>(super | variant));
    }
    heldVariants_.clear();
    holding_ = false;
    // Processed before anyone who waits on this client can ask for the same combination.
    x11_.sync();
}

void X11SuperDrag::take(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (notify.window != x11_.root()) {
            return;
        }
        const bool windowManager = notify.atom == x11_.ewmh()->_NET_SUPPORTING_WM_CHECK ||
                                   notify.atom == x11_.ewmh()->_NET_SUPPORTED;
        if (windowManager || (notify.atom == x11_.ewmh()->_NET_CLIENT_LIST && !judged())) {
            judge();
        }
        return;
    }
    case XCB_MAPPING_NOTIFY: {
        // NumLock may sit on another modifier now. The server announces modifier changes
        // whenever the keyboard in use switches, right before that keyboard's keys arrive: the
        // grab must stay in place throughout, so only changed lock variants move.
        const auto& notify = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
        if (notify.request == XCB_MAPPING_MODIFIER && holding_ && lockVariants() != heldVariants_) {
            owner_ = grab() ? Owner::program : Owner::windowManager;
        }
        return;
    }
    case XCB_BUTTON_PRESS: {
        const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
        if (holding_ && press.event == x11_.root() && press.detail == XCB_BUTTON_INDEX_1) {
            press_ = Press{press.root_x, press.root_y, press.child};
        }
        return;
    }
    case XCB_MOTION_NOTIFY: {
        const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
        if (!press_ || motion.event != x11_.root()) {
            return;
        }
        if (std::abs(motion.root_x - press_->rootX) >= dragThreshold ||
            std::abs(motion.root_y - press_->rootY) >= dragThreshold) {
            const Press press = *press_;
            press_.reset();
            handOver(press, motion.time);
        }
        return;
    }
    case XCB_BUTTON_RELEASE: {
        const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(event);
        if (release.detail == XCB_BUTTON_INDEX_1) {
            press_.reset();
        }
        return;
    }
    default:
        return;
    }
}

void X11SuperDrag::handOver(const Press& press, xcb_timestamp_t time) {
    xcb_connection_t* c = x11_.connection();
    const xcb_window_t client = press.child != XCB_NONE ? clientWindowAt(x11_, press.child) : XCB_NONE;
    // The window manager can only take the pointer once this client lets it go.
    xcb_ungrab_pointer(c, time);
    // A button already up would leave the window manager moving until the next click.
    auto pointer = reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, x11_.root()), nullptr));
    const bool stillDown = pointer && (pointer->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0;
    if (client != XCB_NONE && stillDown) {
        // Source "other": a direct action of the user, like a pager's.
        xcb_ewmh_request_wm_moveresize(x11_.ewmh(), x11_.screenNumber(), client,
                                       static_cast<std::uint32_t>(press.rootX),
                                       static_cast<std::uint32_t>(press.rootY), XCB_EWMH_WM_MOVERESIZE_MOVE,
                                       XCB_BUTTON_INDEX_1, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    }
    x11_.flush();
}

} // namespace sashwright
