/*
 * Wraps one XCB connection. It opens the connection for a display, finds its screen, loads the
 * EWMH atoms, and provides atom lookups, window manager queries and event draining. open() returns
 * an instance only when the screen exists and the EWMH atoms loaded, so the other members can rely
 * on both. noteWait counts round trips, treating requests sent before the last awaited one as
 * already answered.
 */
#include "Platforms/Linux/X11Connection.h"

#include "Platforms/Linux/X11WindowManagerCheck.h"

#include <poll.h>
#include <xcb/res.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sashwright {

namespace {

// Gives null for a number beyond the screens the server lists, and open() then fails.
xcb_screen_t* screenAt(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
        if (i == number) {
            return it.data;
        }
    }
    return nullptr;
}

} // namespace

std::unique_ptr<X11Connection> X11Connection::open(const std::string& display) {
    int screenNumber = 0;
    // An empty name passes null, so xcb takes the display from the DISPLAY environment variable.
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        return nullptr;
    }
    std::unique_ptr<X11Connection> result(new X11Connection(connection, screenNumber));
    // Returning null here destroys result, whose destructor disconnects.
    if (result->screen_ == nullptr || !result->ewmhReady_) {
        return nullptr;
    }
    return result;
}

X11Connection::X11Connection(xcb_connection_t* connection, int screenNumber)
    : connection_(connection), screen_(screenAt(connection, screenNumber)), screenNumber_(screenNumber) {
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
    // ewmhReady_ records whether the atoms loaded, and it guards the wipe in the destructor.
    ewmhReady_ = cookies != nullptr && xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) != 0;
}

X11Connection::~X11Connection() {
    if (ewmhReady_) {
        xcb_ewmh_connection_wipe(&ewmh_);
    }
    xcb_disconnect(connection_);
}

bool X11Connection::hasClientIds() {
    // Asked once and cached. The Res extension must be present at version 1.2 or later, so a
    // server answering 1.1 gives false.
    if (!clientIds_) {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_res_id);
        bool usable = false;
        if (extension != nullptr && extension->present != 0) {
            auto version = reply(xcb_res_query_version_reply, xcb_res_query_version(connection_, 1, 2));
            usable = version && (version->server_major > 1 ||
                                 (version->server_major == 1 && version->server_minor >= 2));
        }
        clientIds_ = usable;
    }
    return *clientIds_;
}

int X11Connection::fileDescriptor() const {
    return xcb_get_file_descriptor(connection_);
}

bool X11Connection::hasError() const {
    return xcb_connection_has_error(connection_) != 0;
}

void X11Connection::noteWait(unsigned int sequence) {
    // Waiting sends everything asked so far, and the answers come back together: one round
    // trip covers every request sent before it. Sequence numbers wrap; the difference tells
    // which came later. The last one sent is that of a request that asks for nothing.
    if (!awaitedAny_ || static_cast<int>(sequence - awaited_) > 0) {
        ++counters_.roundTrips;
        awaited_ = xcb_no_operation(connection_).sequence;
        awaitedAny_ = true;
    }
}

X11Reply<xcb_generic_error_t> X11Connection::check(xcb_void_cookie_t cookie) {
    noteWait(cookie.sequence);
    return X11Reply<xcb_generic_error_t>(xcb_request_check(connection_, cookie));
}

xcb_atom_t X11Connection::atom(std::string_view name) {
    std::string key(name);
    if (auto found = atoms_.find(key); found != atoms_.end()) {
        return found->second;
    }
    auto answer = reply(xcb_intern_atom_reply,
                        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(key.size()), key.data()));
    // A failed lookup is not cached, so the next call asks the server again.
    if (!answer) {
        return XCB_ATOM_NONE;
    }
    atoms_.emplace(std::move(key), answer->atom);
    return answer->atom;
}

std::string X11Connection::atomName(xcb_atom_t atom) {
    auto answer = reply(xcb_get_atom_name_reply, xcb_get_atom_name(connection_, atom));
    if (!answer) {
        return {};
    }
    return std::string(xcb_get_atom_name_name(answer.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(answer.get())));
}

xcb_window_t X11Connection::windowManagerCheck() {
    return windowManagerCheckWindow(connection_, root(), ewmh_._NET_SUPPORTING_WM_CHECK);
}

xcb_window_t X11Connection::namedWindowManagerCheck() {
    return namedCheckWindow(connection_, root(), ewmh_._NET_SUPPORTING_WM_CHECK);
}

std::optional<std::string> X11Connection::windowManagerName() {
    const xcb_window_t check = windowManagerCheck();
    // Returns no name when there is no check window or when its name property can't be read.
    if (check == XCB_NONE) {
        return std::nullopt;
    }
    xcb_ewmh_get_utf8_strings_reply_t name{};
    if (xcb_ewmh_get_wm_name_reply(&ewmh_, xcb_ewmh_get_wm_name(&ewmh_, check), &name, nullptr) == 0) {
        return std::nullopt;
    }
    std::string text(name.strings, name.strings_len);
    xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    return text;
}

void X11Connection::watchRoot() {
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root(), XCB_CW_EVENT_MASK, &mask);
    // Flushed at once, so the selection is in effect before later requests are sent.
    xcb_flush(connection_);
}

void X11Connection::flush() {
    xcb_flush(connection_);
}

bool X11Connection::sync() {
    // A GetInputFocus round trip: true once the server has answered everything sent before it.
    return reply(xcb_get_input_focus_reply, xcb_get_input_focus(connection_)) != nullptr;
}

std::size_t X11Connection::drainEvents(const std::function<void(const xcb_generic_event_t&)>& handler) {
    std::size_t count = 0;
    // Takes only events already queued and never blocks; each raw event is wrapped in X11Reply
    // before the handler sees it.
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
        X11Reply<xcb_generic_event_t> event(raw);
        ++count;
        handler(*event);
    }
    return count;
}

bool X11Connection::waitReadable(double timeoutSeconds) const {
    pollfd watch{fileDescriptor(), POLLIN, 0};
    // A negative timeout becomes 0, an immediate check. 0.0015 s rounds up to 2 ms, so a short
    // wait never becomes no wait.
    const int milliseconds = static_cast<int>(std::ceil(std::max(0.0, timeoutSeconds) * 1000));
    return ::poll(&watch, 1, milliseconds) > 0;
}

} // namespace sashwright
