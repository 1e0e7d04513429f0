/*
 * Claims a per-screen X selection as a single-instance lock, on an X connection of its own, and
 * then serves it. claim() connects and interns `<prefix><screen>` and MANAGER. It gives up if the
 * selection already has an owner, and otherwise makes a hidden window and gets a real server time
 * by changing a property on it. It then takes the selection at that time, checks that it won, and
 * announces itself on the root window. After a successful claim, watch() hooks the connection's
 * descriptor into the run loop, and handleEvents() sends SelectionRequest events to answer() and a
 * SelectionClear or a broken connection to lose(). Those three share owner_, timestamp_ and
 * onLost_.
 */
#include "Platforms/Linux/X11ManagerSelection.h"
#include "Platforms/Linux/X11Reply.h"

#include <poll.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sashwright {

namespace {

// How long the server may take to report the property change that gives the claim its time.
constexpr auto timestampWait = std::chrono::seconds(5);

// Turns a code from xcb_connection_has_error into the reason shown to the user; claim() also
// reuses the screen case when the number in the display name is past the last screen.
std::string connectionProblem(int error) {
    switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "it is not a valid display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the display has no such screen";
    case XCB_CONN_ERROR:
        return "no X server answers there, or it refused the connection";
    default:
        return "the connection to the X server failed";
    }
}

// A failed reply counts as no owner (XCB_NONE), so a request error reads the same as a free
// selection.
xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    X11Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return reply ? reply->owner : static_cast<xcb_window_t>(XCB_NONE);
}

// Waits, bounded, for the event that reports the change of `property` on `window`, and
// answers its time; other events seen meanwhile are dropped (the window is new: there are
// none of interest yet).
xcb_timestamp_t propertyChangeTime(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    // The deadline is fixed once for all passes, so a stream of unrelated events cannot stretch
    // the wait past timestampWait.
    const auto deadline = std::chrono::steady_clock::now() + timestampWait;
    while (true) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            X11Reply<xcb_generic_event_t> owned(event);
            // The mask strips the bit the server sets on events sent by clients, so a sent
            // PropertyNotify is matched too.
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (notify->window == window && notify->atom == property) {
                    return notify->time;
                }
            }
        }
        // The cast to milliseconds truncates, so under one millisecond left already ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // XCB_CURRENT_TIME is the failure value here; claim() tests for it and treats it as no
        // answer in time.
        if (left.count() <= 0 || xcb_connection_has_error(connection) != 0) {
            return XCB_CURRENT_TIME;
        }
        // The result of poll is ignored: each pass drains the queue and checks the deadline and
        // the connection again anyway.
        pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left.count()));
    }
}

} // namespace

// The object takes over the connection: the destructor disconnects it.
X11ManagerSelection::X11ManagerSelection(xcb_connection_t* connection, std::string display)
    : connection_(connection), display_(std::move(display)) {}

// The watch's callback captures `this`, so it is invalidated before anything is torn down.
X11ManagerSelection::~X11ManagerSelection() {
    if (watch_) {
        watch_->invalidate();
    }
    // Closing the connection destroys the window, which ends the ownership at once.
    xcb_disconnect(connection_);
}

// only_if_exists is 0, so the server creates the atom when needed; a failed reply gives
// XCB_ATOM_NONE, which claim() reports as a refusal.
xcb_atom_t X11ManagerSelection::intern(std::string_view name) {
    X11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

X11ManagerSelection::Claim X11ManagerSelection::claim(const std::string& display, std::string_view prefix) {
    Claim claim;
    int screenNumber = 0;
    // A null display name makes xcb read $DISPLAY itself, and screenNumber receives the screen the
    // name selects.
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // xcb_connect returns an object even on failure, and that object must still be disconnected.
    if (const int error = xcb_connection_has_error(connection); error != 0) {
        xcb_disconnect(connection);
        claim.whyNot = connectionProblem(error);
        return claim;
    }
    const char* named = std::getenv("DISPLAY");
    // From here the unique_ptr owns the connection: each early return below destroys it, which
    // disconnects and so drops the window and any ownership taken.
    std::unique_ptr<X11ManagerSelection> selection(
        new X11ManagerSelection(connection, display.empty() && named != nullptr ? named : display));

    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps the root iterator to the chosen screen; for ":0.1" screenNumber is 1 and the loop
    // advances once.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        claim.whyNot = connectionProblem(XCB_CONN_CLOSED_INVALID_SCREEN);
        return claim;
    }
    selection->root_ = screens.data->root;
    // With the default prefix and screen 0 the atom is "_SASHWRIGHT_S0", so each screen of a
    // display has its own lock.
    selection->selection_ = selection->intern(std::string(prefix) + std::to_string(screenNumber));
    const xcb_atom_t manager = selection->intern("MANAGER");
    if (selection->selection_ == XCB_ATOM_NONE || manager == XCB_ATOM_NONE) {
        claim.whyNot = "the X server refused to name the program's selection";
        return claim;
    }
    // This early check only spares creating a window; the check after taking ownership is the one
    // that decides.
    if (selectionOwner(connection, selection->selection_) != XCB_NONE) {
        claim.outcome = Outcome::heldElsewhere;
        return claim;
    }

    // An unmapped input-only window: nothing the window manager or the program's own
    // window tracking ever sees.
    selection->window_ = xcb_generate_id(connection);
    // Values go in the order of their mask bits, override-redirect before event mask, as the
    // protocol requires; the property-change mask makes the WM_NAME change below report back.
    const std::array<std::uint32_t, 2> values{1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    // An InputOnly window must have depth 0 and border width 0; the 1×1 size at -1,-1 keeps it off
    // the screen.
    xcb_create_window(connection, 0, selection->window_, selection->root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values.data());
    // Naming the window also tells the time of the claim: a selection must be taken with a
    // real server time, never CurrentTime, so later claims can be ordered against it.
    constexpr std::string_view name = "Sashwright";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, selection->window_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(name.size()), name.data());
    // The requests must reach the server before the wait, or no PropertyNotify can come back.
    xcb_flush(connection);
    selection->timestamp_ = propertyChangeTime(connection, selection->window_, XCB_ATOM_WM_NAME);
    if (selection->timestamp_ == XCB_CURRENT_TIME) {
        claim.whyNot = "the X server did not answer in time";
        return claim;
    }

    // The selection is set with the server time obtained above.
    xcb_set_selection_owner(connection, selection->window_, selection->selection_, selection->timestamp_);
    // Two copies may have looked at the same moment; the server's answer decides.
    if (selectionOwner(connection, selection->selection_) != selection->window_) {
        claim.outcome = Outcome::heldElsewhere;
        return claim;
    }
    // owner_ is set before the announcement so requests answered from now on count as current.
    selection->owner_ = true;

    // Following the manager-selection convention, data32 carries the claim's time, the selection
    // atom and the owning window, in that order.
    xcb_client_message_event_t announce{};
    announce.response_type = XCB_CLIENT_MESSAGE;
    announce.format = 32;
    announce.window = selection->root_;
    announce.type = manager;
    announce.data.data32[0] = selection->timestamp_;
    announce.data.data32[1] = selection->selection_;
    announce.data.data32[2] = selection->window_;
    // Sent to the root window with StructureNotify so clients watching the root see the new
    // manager; propagate is 0.
    xcb_send_event(connection, 0, selection->root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&announce));
    // Flushed now so the announcement does not wait for the next request.
    xcb_flush(connection);

    claim.outcome = Outcome::claimed;
    // The object passes to the caller only on success; on every other path it dies here and
    // releases the display.
    claim.selection = std::move(selection);
    return claim;
}

// A second call replaces the first watch and callback, so only one watch ever calls handleEvents.
void X11ManagerSelection::watch(FileWatcher& files, std::function<void()> onLost) {
    onLost_ = std::move(onLost);
    if (watch_) {
        watch_->invalidate();
    }
    watch_ = files.watchReadable(xcb_get_file_descriptor(connection_), [this] { handleEvents(); });
    // Whatever arrived before the watch began would not wake it.
    handleEvents();
}

// Drains every queued event, and each is freed when its X11Reply goes out of scope.
void X11ManagerSelection::handleEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        X11Reply<xcb_generic_event_t> owned(event);
        switch (event->response_type & 0x7F) {
        case XCB_SELECTION_CLEAR: {
            const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
            // A clear for another selection or window is ignored, so it cannot end this claim.
            if (clear->selection == selection_ && clear->owner == window_) {
                lose();
            }
            break;
        }
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
            break;
        default:
            break;
        }
    }
    // A broken connection means the server has dropped the ownership; invalidating the watch stops
    // a dead descriptor from waking the loop.
    if (xcb_connection_has_error(connection_) != 0) {
        if (watch_) {
            watch_->invalidate();
        }
        lose();
    }
}

// Every request gets a SelectionNotify, and property NONE tells the requestor the conversion was
// refused.
void X11ManagerSelection::answer(const xcb_selection_request_event_t& request) {
    // The server copies 32 bytes of every event sent; this one is shorter.
    union {
        xcb_selection_notify_event_t notify;
        char bytes[32];
    } event{};
    auto& notify = event.notify;
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_NONE;
    // A request from before the claim, or for another selection, is refused.
    const bool current = owner_ && request.selection == selection_ && request.owner == window_ &&
                         (request.time == XCB_CURRENT_TIME || request.time >= timestamp_);
    // Clients of the old convention name no property: the target's name serves.
    const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    // Both atoms are interned on each request, at the cost of a round trip each.
    const xcb_atom_t targets = intern("TARGETS");
    const xcb_atom_t timestamp = intern("TIMESTAMP");
    // TARGETS is answered with an ATOM list of the two targets served.
    if (current && request.target == targets) {
        const std::array<xcb_atom_t, 2> offered{targets, timestamp};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                            32, offered.size(), offered.data());
        notify.property = property;
    } else if (current && request.target == timestamp) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER,
                            32, 1, &timestamp_);
        notify.property = property;
    }
    // An empty event mask sends the event to the client that created the requestor window.
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event.bytes);
    xcb_flush(connection_);
}

// Does nothing unless owner_ is set, so SelectionClear followed by a broken connection reports
// only one loss.
void X11ManagerSelection::lose() {
    if (!owner_) {
        return;
    }
    owner_ = false;
    // onLost_ is cleared before it runs, so the callback runs at most once per watch(), even if it
    // leads back here.
    if (auto onLost = std::exchange(onLost_, nullptr)) {
        onLost();
    }
}

} // namespace sashwright
