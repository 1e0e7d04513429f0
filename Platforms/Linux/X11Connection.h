#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sashwright {

// The program's own connection to the X server, separate from any toolkit's, with the EWMH
// atoms loaded. Requests may come from any thread (xcb is thread-safe, and so is the atom
// cache); events are drained on the main thread only.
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
    bool hasWindowManager();
    // `_NET_WM_NAME` of that window manager, when one runs.
    std::optional<std::string> windowManagerName();

    // Asks to be told of client creation, destruction, moves and root property changes.
    void watchRoot();

    void flush();
    // Flushes and waits for the server to process everything sent so far.
    bool sync();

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
    xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;
    std::mutex atomsLock_;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
};

} // namespace sashwright
