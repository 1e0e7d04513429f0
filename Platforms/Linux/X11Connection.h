#pragma once

#include "Platforms/Linux/X11Reply.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sashwright {

// What the program asked of the server, for benchmarks and the log at exit.
struct X11Counters {
    // Waits for a reply the server had not yet sent: requests sent together and then waited
    // for count once.
    std::uint64_t roundTrips = 0;
    // Frame requests sent to the window manager.
    std::uint64_t frameRequests = 0;

    friend bool operator==(const X11Counters&, const X11Counters&) = default;
};

// The program's own connection to the X server, separate from any toolkit's, with the EWMH
// atoms loaded. Main thread only: on X11 the server answers, never another application, so
// nothing waits long enough to need another thread.
class X11Connection {
public:
    // Connects to `display` (or $DISPLAY when empty); nullptr when no server answers.
    static std::unique_ptr<X11Connection> open(const std::string& display = {});

    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    int screenNumber() const { return screenNumber_; }

    // For a run-loop watch: readable whenever events may be waiting.
    int fileDescriptor() const;

    // True once the connection has broken; nothing more can be read or written.
    bool hasError() const;

    // An interned atom, cached; XCB_ATOM_NONE when the server refuses.
    xcb_atom_t atom(std::string_view name);
    // The name of an atom, or empty when unknown.
    std::string atomName(xcb_atom_t atom);

    // Whether an EWMH window manager runs: the root's `_NET_SUPPORTING_WM_CHECK` names a window
    // whose own property names itself. This is what the program calls being trusted.
    bool hasWindowManager() { return windowManagerCheck() != XCB_NONE; }
    // That window, the running window manager's check window; XCB_NONE when none runs.
    xcb_window_t windowManagerCheck();
    // The window the root names as the check window, whether or not it names itself (yet).
    xcb_window_t namedWindowManagerCheck();
    // `_NET_WM_NAME` of that window manager, when one runs.
    std::optional<std::string> windowManagerName();

    // Whether the server says which local process made a client (the X Resource extension's
    // client ids, version 1.2 on): asked once, then remembered. Requests of an extension the
    // server lacks would end the connection, so they are sent only when this is true.
    bool hasClientIds();

    // Asks to be told of client creation, destruction, moves and root property changes.
    void watchRoot();

    void flush();
    // Flushes and waits for the server to process everything sent so far.
    bool sync();

    // The reply to a request sent earlier, e.g. `reply(xcb_get_geometry_reply, cookie)`; null
    // when the request failed (the error, when asked for, is then the caller's). Every wait
    // for the server goes through here, so the round trips are counted.
    template <typename Reply, typename Cookie>
    X11Reply<Reply> reply(Reply* (*fetch)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie,
                          X11Reply<xcb_generic_error_t>* error = nullptr) {
        noteWait(cookie.sequence);
        xcb_generic_error_t* raw = nullptr;
        X11Reply<Reply> answer(fetch(connection_, cookie, &raw));
        X11Reply<xcb_generic_error_t> owned(raw);
        if (error != nullptr) {
            *error = std::move(owned);
        }
        return answer;
    }
    // The error of a checked request without a reply, or null.
    X11Reply<xcb_generic_error_t> check(xcb_void_cookie_t cookie);

    const X11Counters& counters() const { return counters_; }
    void countFrameRequest() { ++counters_.frameRequests; }

    // Hands every event already received (without blocking) to `handler`; answers their number.
    // X errors of unchecked requests arrive here too, with response_type 0.
    std::size_t drainEvents(const std::function<void(const xcb_generic_event_t&)>& handler);

    // Waits up to `timeoutSeconds` for the connection to become readable.
    bool waitReadable(double timeoutSeconds) const;

private:
    X11Connection(xcb_connection_t* connection, int screenNumber);

    xcb_connection_t* connection_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    std::optional<bool> clientIds_;
    xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;
    void noteWait(unsigned int sequence);

    std::unordered_map<std::string, xcb_atom_t> atoms_;
    X11Counters counters_;
    // The last request sent when an answer was last waited for: answers to it and to every
    // earlier one come back with that wait.
    unsigned int awaited_ = 0;
    bool awaitedAny_ = false;
};

} // namespace sashwright
