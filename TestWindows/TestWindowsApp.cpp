/*
 * Runs an X11 client that opens and changes plain test windows on request and reports their state.
 * run reads newline-separated requests from one descriptor, and handle carries out each action.
 * Each answer goes back as one encoded snapshot per line, tagged with the request's sequence
 * number. Each action sends its change through xcb, then waitFor pumps events until the window
 * manager's properties show the result or a timeout passes. handleEvent keeps windows_ and
 * configureCount_ current while waiting, and snapshot reads every window's frame, visibility,
 * desktop and EWMH state fresh from the server.
 */
#include "TestWindows/TestWindowsApp.h"

#include "Platforms/Linux/X11Reply.h"

#include "TestWindowsProtocol/TestWindowsChannel.h"

#include <xcb/xcb_icccm.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace sashwright {

namespace {

// Hands a raw xcb reply or error pointer to X11Reply, so callers can test it for null and use it
// through the arrow operator.
template <typename T>
X11Reply<T> own(T* raw) {
    return X11Reply<T>(raw);
}

using Clock = std::chrono::steady_clock;

// How long a request waits for the window manager to carry it out before reporting anyway.
constexpr double managerTimeout = 2.0;
// After the last configure event of a move, how long the frame must stay put to count as settled.
constexpr double settleTime = 0.1;

// One colour per window, picked by id in turn: window 1 takes the first entry, and window 9 starts
// over at the first.
constexpr std::array<std::uint32_t, 8> palette = {0x4e79a7, 0xf28e2b, 0xe15759, 0x76b7b2,
                                                  0x59a14f, 0xedc948, 0xb07aa1, 0xff9da7};

// Gives the kind's word for a new window's title; the return after the switch covers values
// outside the listed kinds.
const char* kindTitle(TestWindowState::Kind kind) {
    switch (kind) {
    case TestWindowState::Kind::standard:
        return "Window";
    case TestWindowState::Kind::minSize:
        return "Min-Size Window";
    case TestWindowState::Kind::sheet:
        return "Sheet";
    case TestWindowState::Kind::dialog:
        return "Dialog";
    case TestWindowState::Kind::panel:
        return "Panel";
    }
    return "Window";
}

struct DefaultSize {
    std::int32_t width;
    std::int32_t height;
};

// Default client size for each kind; standard and min-size windows share the last case.
DefaultSize defaultSize(TestWindowState::Kind kind) {
    switch (kind) {
    case TestWindowState::Kind::sheet:
        return {420, 220};
    case TestWindowState::Kind::dialog:
        return {460, 260};
    case TestWindowState::Kind::panel:
        return {300, 380};
    default:
        return {640, 420};
    }
}

// Rounds a requested coordinate into the 16-bit range X uses and maps NaN and infinities to 0:
// 40000.4 gives 32767, and -12.6 gives -13.
std::int32_t clampToInt(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp(std::round(value), -32768.0, 32767.0));
}

} // namespace

// Connects to the display named by the environment. Returns null if the connection fails, the
// screen is missing or the EWMH atoms cannot be read.
std::unique_ptr<TestWindowsApp> TestWindowsApp::connect() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        // xcb_connect returns a connection object even on failure, and that object still has to be
        // released.
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<TestWindowsApp> app(new TestWindowsApp(connection, screenNumber));
    // Returning here destroys the app, and its destructor disconnects.
    if (app->screen_ == nullptr || !app->ewmhReady_) {
        return nullptr;
    }
    return app;
}

TestWindowsApp::TestWindowsApp(xcb_connection_t* connection, int screenNumber) : connection_(connection) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Walks the list of roots to the screen whose index xcb_connect reported.
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber) {
            screen_ = it.data;
        }
    }
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
    // The EWMH atoms are required; without them connect rejects the app.
    ewmhReady_ = cookies != nullptr && xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) != 0;
    // Without a screen no font or graphics context is set up, and connect discards the app.
    if (screen_ == nullptr) {
        return;
    }
    deleteWindow_ = atom("WM_DELETE_WINDOW");
    protocols_ = atom("WM_PROTOCOLS");
    changeState_ = atom("WM_CHANGE_STATE");

    // Titles are drawn with the server's core font when it has one; colours alone otherwise.
    font_ = xcb_generate_id(connection_);
    // A checked request reports failure as an error, so a non-null result means the font did not
    // open and titles are not drawn.
    if (own(xcb_request_check(connection_, xcb_open_font_checked(connection_, font_, 5, "fixed")))) {
        font_ = XCB_NONE;
    }
    gc_ = xcb_generate_id(connection_);
    // Values follow the order of the mask's bits: foreground, background, then the font when there
    // is one.
    std::uint32_t mask = XCB_GC_FOREGROUND | XCB_GC_BACKGROUND;
    std::vector<std::uint32_t> values = {screen_->black_pixel, screen_->white_pixel};
    if (font_ != XCB_NONE) {
        mask |= XCB_GC_FONT;
        values.push_back(font_);
    }
    xcb_create_gc(connection_, gc_, screen_->root, mask, values.data());
}

TestWindowsApp::~TestWindowsApp() {
    // The EWMH state is wiped only if it was set up.
    if (ewmhReady_) {
        xcb_ewmh_connection_wipe(&ewmh_);
    }
    xcb_disconnect(connection_);
}

xcb_atom_t TestWindowsApp::atom(const char* name) {
    // With only_if_exists set to 0, the server creates the atom if it does not exist yet; a failed
    // reply yields XCB_ATOM_NONE.
    auto answer = own(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::uint32_t TestWindowsApp::allocateColour(std::uint32_t rgb) {
    // Scales an 8-bit channel to X's 16-bit range: 0xff times 257 is 0xffff, and 0x80 becomes
    // 0x8080.
    const auto channel = [&](int shift) { return static_cast<std::uint16_t>(((rgb >> shift) & 0xff) * 257); };
    auto answer = own(xcb_alloc_color_reply(
        connection_,
        xcb_alloc_color(connection_, screen_->default_colormap, channel(16), channel(8), channel(0)),
        nullptr));
    // If the colormap cannot supply the colour, the window falls back to the screen's white pixel.
    return answer ? answer->pixel : screen_->white_pixel;
}

// ---- the request loop -------------------------------------------------------------------

int TestWindowsApp::run(int input, int output) {
    ::fcntl(input, F_SETFL, ::fcntl(input, F_GETFL) | O_NONBLOCK);
    // Holds input read so far that has not yet ended in a newline.
    std::string buffer;
    bool inputOpen = true;
    // Writes one snapshot as a line, looping over partial writes and retrying on EINTR; false
    // means output is gone, and run exits with 1.
    auto write = [&](const TestWindowsSnapshot& snapshot) {
        std::string line = snapshot.encoded() + "\n";
        const char* at = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            const ssize_t written = ::write(output, at, left);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            at += written;
            left -= static_cast<std::size_t>(written);
        }
        return true;
    };

    while (inputOpen) {
        std::array<pollfd, 2> watches = {pollfd{input, POLLIN, 0},
                                         pollfd{xcb_get_file_descriptor(connection_), POLLIN, 0}};
        // Events may already wait in xcb's queue, where poll() cannot see them.
        pump(0);
        // Blocks with no timeout until input or an X event arrives. An interrupted poll just goes
        // round again; any other failure ends the loop as if input had closed.
        if (::poll(watches.data(), watches.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        // A broken X connection ends the program with status 1 and closes no windows.
        if (xcb_connection_has_error(connection_) != 0) {
            return 1;
        }
        if ((watches[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char chunk[4096];
            const ssize_t got = ::read(input, chunk, sizeof(chunk));
            // End of file or a real read error stops reading; EAGAIN from the non-blocking
            // descriptor only means nothing is left to read.
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                inputOpen = false;
            } else if (got > 0) {
                buffer.append(chunk, static_cast<std::size_t>(got));
            }
        }
        std::size_t end;
        // Handles every complete line now buffered, even after input has closed; text after the
        // last newline is dropped when the loop ends.
        while ((end = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            // Lines made only of spaces, tabs and carriage returns get no answer.
            if (line.find_first_not_of(" \t\r") == std::string::npos) {
                continue;
            }
            auto request = TestWindowsRequest::decode(line);
            if (!request) {
                // A line that cannot be decoded is still answered, with an error snapshot.
                if (!write(rejected(line))) {
                    return 1;
                }
                continue;
            }
            // Read before handling, so the reply to quit is written before run returns 0.
            const bool quitting = request->action == TestWindowsRequest::Action::quit;
            if (!write(handle(*request))) {
                return 1;
            }
            if (quitting) {
                return 0;
            }
        }
    }
    // When input closes or poll fails, the windows are destroyed just as for a quit request.
    quit();
    return 0;
}

TestWindowsSnapshot TestWindowsApp::rejected(const std::string& line) {
    // Answer under the line's own sequence number when it has one, so the sender can match it.
    std::int64_t sequence = 0;
    // Parses without exceptions; anything that is not a JSON object keeps sequence 0.
    nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_object()) {
        auto found = parsed.find("sequence");
        // Accepts signed integers, and unsigned ones up to INT64_MAX, so get<std::int64_t> cannot
        // wrap: 2^63 itself falls back to 0.
        if (found != parsed.end() && found->is_number_integer() &&
            (!found->is_number_unsigned() ||
             found->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))) {
            sequence = found->get<std::int64_t>();
        }
    }
    return snapshot(sequence, Outcome{std::nullopt, std::string("invalid request")});
}

TestWindowsSnapshot TestWindowsApp::handle(const TestWindowsRequest& request) {
    using Action = TestWindowsRequest::Action;
    Outcome outcome;
    Window* target = nullptr;
    // These actions work on an existing window, so the request must name one that is still in
    // windows_; the open kinds take an optional parent instead.
    const bool needsWindow = request.action == Action::close || request.action == Action::focus ||
                             request.action == Action::minimize || request.action == Action::restore ||
                             request.action == Action::enterFullScreen ||
                             request.action == Action::exitFullScreen || request.action == Action::move;
    if (needsWindow) {
        if (!request.window) {
            return snapshot(
                request.sequence,
                {std::nullopt, std::string(TestWindowsRequest::name(request.action)) + " needs a window"});
        }
        target = find(*request.window);
        if (target == nullptr) {
            // Errors still return a full snapshot, with no window created.
            return snapshot(request.sequence, {std::nullopt, "no window " + std::to_string(*request.window)});
        }
    }
    switch (request.action) {
    case Action::report:
        break;
    case Action::open:
        // An open request with a minimum size makes a min-size window; without one it makes a
        // standard window.
        outcome = open(request.minSize ? Kind::minSize : Kind::standard, request);
        break;
    case Action::showSheet:
        outcome = open(Kind::sheet, request);
        break;
    case Action::showDialog:
        outcome = open(Kind::dialog, request);
        break;
    case Action::showPanel:
        outcome = open(Kind::panel, request);
        break;
    case Action::close:
        outcome = close(target->id);
        break;
    case Action::focus:
        outcome = focus(*target);
        break;
    case Action::minimize:
        outcome = minimize(*target);
        break;
    case Action::restore:
        outcome = restore(*target);
        break;
    case Action::enterFullScreen:
        outcome = setFullScreen(*target, true);
        break;
    case Action::exitFullScreen:
        outcome = setFullScreen(*target, false);
        break;
    case Action::move:
        // A move without a frame is an error; the window itself was already checked above.
        if (!request.frame) {
            outcome.error = "move needs a frame";
        } else {
            outcome = move(*target, *request.frame);
        }
        break;
    case Action::quit:
        // quit empties windows_, so the snapshot below lists no windows.
        quit();
        break;
    }
    return snapshot(request.sequence, outcome);
}

// ---- requests ---------------------------------------------------------------------------

TestWindowsApp::Window* TestWindowsApp::find(std::int64_t id) {
    // Returns a pointer into windows_, which stays valid only until the vector next changes, for
    // example when an event removes a window.
    auto found = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.id == id; });
    return found == windows_.end() ? nullptr : &*found;
}

std::optional<std::int64_t> TestWindowsApp::parentFor(Kind kind, const TestWindowsRequest& request) {
    // An explicit window in the request is the parent for any kind.
    if (request.window) {
        return request.window;
    }
    if (kind != Kind::sheet) {
        return std::nullopt;
    }
    // A sheet belongs to a window: the focused one of ours, else the newest standard one.
    if (auto active = activeWindow()) {
        for (const Window& w : windows_) {
            if (w.xid == *active) {
                return w.id;
            }
        }
    }
    // Newest first, since windows_ keeps creation order.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (it->kind == Kind::standard || it->kind == Kind::minSize) {
            return it->id;
        }
    }
    return std::nullopt;
}

TestWindowsApp::Outcome TestWindowsApp::open(Kind kind, const TestWindowsRequest& request) {
    const std::optional<std::int64_t> parentID = parentFor(kind, request);
    const Window* parent = parentID ? find(*parentID) : nullptr;
    // A named parent that is not ours, or that was already closed, fails the request before
    // anything is created.
    if (parentID && parent == nullptr) {
        return {std::nullopt, "no window " + std::to_string(*parentID)};
    }
    if (kind == Kind::sheet && parent == nullptr) {
        return {std::nullopt, "a sheet needs a window"};
    }

    Window window;
    // The id also picks the colour and appears in the title, as in "Test Sheet 3".
    window.id = nextID_++;
    window.kind = kind;
    window.title = std::string("Test ") + kindTitle(kind) + " " + std::to_string(window.id);
    window.colour = allocateColour(palette[static_cast<std::size_t>(window.id - 1) % palette.size()]);
    window.xid = xcb_generate_id(connection_);

    DefaultSize size = defaultSize(kind);
    // A minimum size only raises the default size: on a standard window, 500 by 300 gives 640 by
    // 420, and 800 by 300 gives 800 by 420.
    if (request.minSize) {
        size.width = std::max(size.width, clampToInt(request.minSize->width));
        size.height = std::max(size.height, clampToInt(request.minSize->height));
    }
    // Exposure drives painting and structure events feed configureCount_ and destroy tracking;
    // property and focus changes only wake the event loop while it waits.
    const std::uint32_t values[] = {window.colour, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                                       XCB_EVENT_MASK_PROPERTY_CHANGE |
                                                       XCB_EVENT_MASK_FOCUS_CHANGE};
    // A requested frame is where the window appears: its place counts as the user's choice, so
    // the window manager puts the frame's top-left corner there (on that monitor) as it maps it.
    std::int16_t x = 0;
    std::int16_t y = 0;
    if (request.frame) {
        // A requested frame sets both position and size, overriding the defaults and any minimum
        // size; the size is kept between 1 and 32767 because X sizes are unsigned and nonzero.
        x = static_cast<std::int16_t>(std::clamp(clampToInt(request.frame->x), -32768, 32767));
        y = static_cast<std::int16_t>(std::clamp(clampToInt(request.frame->y), -32768, 32767));
        size.width = std::clamp(clampToInt(request.frame->width), 1, 32767);
        size.height = std::clamp(clampToInt(request.frame->height), 1, 32767);
    }
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window.xid, screen_->root, x, y,
                      static_cast<std::uint16_t>(size.width), static_cast<std::uint16_t>(size.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    // The padding goes after the title proper, so a reader that stops short still sees it.
    const std::string shown =
        titlePadding_ == 0 ? window.title : window.title + " ~" + std::string(titlePadding_, 'x');
    xcb_icccm_set_wm_name(connection_, window.xid, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(shown.size()),
                          shown.data());
    xcb_ewmh_set_wm_name(&ewmh_, window.xid, static_cast<std::uint32_t>(shown.size()), shown.data());
    // WM_CLASS: instance name, then class name, each ending in NUL.
    const std::string instance = "sashwright-test-windows";
    // Built as a std::string so the embedded NULs survive and are counted in size().
    std::string wmClass = instance + '\0' + std::string(TestWindowsChannel::bundleID) + '\0';
    xcb_icccm_set_wm_class(connection_, window.xid, static_cast<std::uint32_t>(wmClass.size()),
                           wmClass.data());
    // Listing WM_DELETE_WINDOW makes the manager's close button arrive as a client message, which
    // handleEvent handles.
    xcb_icccm_set_wm_protocols(connection_, window.xid, protocols_, 1, &deleteWindow_);
    xcb_ewmh_set_wm_pid(&ewmh_, window.xid, static_cast<std::uint32_t>(::getpid()));
    // gethostname may leave a truncated name unterminated, so one byte is held back and the buffer
    // starts zeroed.
    char host[256] = {};
    if (::gethostname(host, sizeof(host) - 1) == 0) {
        xcb_icccm_set_wm_client_machine(connection_, window.xid, XCB_ATOM_STRING, 8,
                                        static_cast<std::uint32_t>(std::strlen(host)), host);
    }

    xcb_size_hints_t hints{};
    // Size and position are flagged as the user's when a frame was requested, and as the program's
    // otherwise.
    xcb_icccm_size_hints_set_size(&hints, request.frame ? 1 : 0, size.width, size.height);
    if (request.frame) {
        xcb_icccm_size_hints_set_position(&hints, 1, x, y);
    }
    // NorthWest: a requested position is where the frame's top-left corner goes.
    xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_NORTH_WEST);
    // Only min-size windows carry a minimum-size hint; other kinds given a minimum just open
    // larger.
    if (kind == Kind::minSize && request.minSize) {
        xcb_icccm_size_hints_set_min_size(&hints, std::max(1, clampToInt(request.minSize->width)),
                                          std::max(1, clampToInt(request.minSize->height)));
    }
    xcb_icccm_set_wm_normal_hints(connection_, window.xid, &hints);

    xcb_icccm_wm_hints_t wmHints{};
    // The window accepts input focus when the manager offers it, and it starts in the normal state
    // rather than iconic.
    xcb_icccm_wm_hints_set_input(&wmHints, 1);
    xcb_icccm_wm_hints_set_normal(&wmHints);
    xcb_icccm_set_wm_hints(connection_, window.xid, &wmHints);

    xcb_atom_t type = XCB_ATOM_NONE;
    switch (kind) {
    case Kind::standard:
    case Kind::minSize:
        type = ewmh_._NET_WM_WINDOW_TYPE_NORMAL;
        break;
    case Kind::dialog:
        type = ewmh_._NET_WM_WINDOW_TYPE_DIALOG;
        break;
    case Kind::panel:
        type = ewmh_._NET_WM_WINDOW_TYPE_UTILITY;
        break;
    case Kind::sheet:
        // No type: a transient window without one is a dialog attached to its parent.
        break;
    }
    if (type != XCB_ATOM_NONE) {
        xcb_ewmh_set_wm_window_type(&ewmh_, window.xid, 1, &type);
    }
    // A transient-for link ties sheets, and any kind opened with an explicit parent, to that
    // window.
    if (parent != nullptr) {
        xcb_icccm_set_wm_transient_for(connection_, window.xid, parent->xid);
    }

    xcb_map_window(connection_, window.xid);
    xcb_flush(connection_);
    // Added before the wait so that Expose events handled during the wait find the window and
    // paint it.
    windows_.push_back(window);

    const xcb_window_t xid = window.xid;
    // Both waits end on timeout without failing; the new id is returned either way.
    waitFor([&] { return isViewable(xid) && isManaged(xid); }, managerTimeout);
    // A new window normally takes the focus a moment after it appears; let that happen now
    // rather than in the middle of a later request.
    waitFor([&] { return activeWindow() == xid; }, managerTimeout / 4);
    return {window.id, std::nullopt};
}

// handle has already found this id in windows_, so found is valid here.
TestWindowsApp::Outcome TestWindowsApp::close(std::int64_t id) {
    auto found = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.id == id; });
    const xcb_window_t xid = found->xid;
    // Removed first, so its later DestroyNotify matches nothing in windows_.
    windows_.erase(found);
    xcb_destroy_window(connection_, xid);
    xcb_flush(connection_);
    // Ends once the manager drops the window from _NET_CLIENT_LIST, or after the timeout; either
    // way the close reports success.
    waitFor([&] { return !isManaged(xid); }, managerTimeout);
    return {};
}

TestWindowsApp::Outcome TestWindowsApp::focus(const Window& window) {
    const xcb_window_t xid = window.xid;
    // An iconic window is mapped again before it is activated.
    if (hasState(xid, ewmh_._NET_WM_STATE_HIDDEN)) {
        xcb_map_window(connection_, xid);
    }
    // An EWMH activation request with a normal-application source and the current time.
    sendToRoot(xid, ewmh_._NET_ACTIVE_WINDOW, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL, XCB_CURRENT_TIME, XCB_NONE);
    if (!waitFor([&] { return activeWindow() == xid; }, managerTimeout)) {
        return {std::nullopt, "the window manager did not focus window " + std::to_string(window.id)};
    }
    return {};
}

TestWindowsApp::Outcome TestWindowsApp::minimize(const Window& window) {
    const xcb_window_t xid = window.xid;
    // The ICCCM iconify request: WM_CHANGE_STATE with IconicState, sent to the root window.
    sendToRoot(xid, changeState_, XCB_ICCCM_WM_STATE_ICONIC);
    if (!waitFor([&] { return hasState(xid, ewmh_._NET_WM_STATE_HIDDEN) && !isViewable(xid); },
                 managerTimeout)) {
        return {std::nullopt, "the window manager did not minimise window " + std::to_string(window.id)};
    }
    // Focus moves on a moment later, and the frame animates away and back before it rests.
    waitFor([&] { return activeWindow() != xid; }, managerTimeout / 4);
    settleFrame(xid);
    return {};
}

TestWindowsApp::Outcome TestWindowsApp::restore(const Window& window) {
    const xcb_window_t xid = window.xid;
    // Mapping an iconic window asks the window manager to show it again.
    xcb_map_window(connection_, xid);
    xcb_flush(connection_);
    if (!waitFor([&] { return !hasState(xid, ewmh_._NET_WM_STATE_HIDDEN) && isViewable(xid); },
                 managerTimeout)) {
        return {std::nullopt, "the window manager did not restore window " + std::to_string(window.id)};
    }
    settleFrame(xid);
    return {};
}

TestWindowsApp::Outcome TestWindowsApp::setFullScreen(const Window& window, bool fullScreen) {
    const xcb_window_t xid = window.xid;
    // The _NET_WM_STATE request carries the action, the first property, an empty second property
    // and the source indication, in that order.
    sendToRoot(xid, ewmh_._NET_WM_STATE, fullScreen ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
               ewmh_._NET_WM_STATE_FULLSCREEN, 0, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    if (!waitFor([&] { return hasState(xid, ewmh_._NET_WM_STATE_FULLSCREEN) == fullScreen; },
                 managerTimeout)) {
        return {std::nullopt, std::string("the window manager did not ") + (fullScreen ? "enter" : "exit") +
                                  " full screen for window " + std::to_string(window.id)};
    }
    // The new geometry follows the state change, sometimes in several steps; report it once
    // it has landed.
    settle(configureCount_);
    return {};
}

TestWindowsApp::Outcome TestWindowsApp::move(const Window& window, const TestWindowFrame& target) {
    const xcb_window_t xid = window.xid;
    // The requested frame is rounded to whole pixels in X's 16-bit range.
    const Frame wanted{clampToInt(target.x), clampToInt(target.y), clampToInt(target.width),
                       clampToInt(target.height)};
    auto current = frameOf(xid);
    auto client = own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, xid), nullptr));
    if (!current || !client) {
        return {std::nullopt, "window " + std::to_string(window.id) + " cannot be read"};
    }
    // The frame is the outer one; the client area is what is left inside the decorations.
    const std::int32_t decorationWidth = current->width - client->width;
    const std::int32_t decorationHeight = current->height - client->height;
    const std::uint32_t values[] = {
        static_cast<std::uint32_t>(wanted.x),
        static_cast<std::uint32_t>(wanted.y),
        static_cast<std::uint32_t>(std::max(1, wanted.width - decorationWidth)),
        static_cast<std::uint32_t>(std::max(1, wanted.height - decorationHeight)),
    };
    // Taken before the request, so settle also counts configure events this move causes.
    const std::uint64_t before = configureCount_;
    xcb_configure_window(connection_, xid,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(connection_);

    // Each side of the frame may be off by one pixel and still match.
    auto matches = [&] {
        auto now = frameOf(xid);
        return now && std::abs(now->x - wanted.x) <= 1 && std::abs(now->y - wanted.y) <= 1 &&
               std::abs(now->width - wanted.width) <= 1 && std::abs(now->height - wanted.height) <= 1;
    };
    // The window manager may refuse part of the frame (size hints, screen edges): report what it
    // settled on once no more configure events come.
    if (!waitFor(matches, settleTime)) {
        settle(before);
    }
    // A move reports success even when the manager places the window elsewhere; the snapshot shows
    // where it ended up.
    return {};
}

void TestWindowsApp::settleFrame(xcb_window_t window) {
    // Window-manager animations move the frame without telling the client; the frame has come to
    // rest once it stays unchanged for several animation steps.
    std::optional<Frame> last = frameOf(window);
    auto lastChange = Clock::now();
    waitFor(
        [&] {
            std::optional<Frame> now = frameOf(window);
            const bool same = now.has_value() == last.has_value() &&
                              (!now || (now->x == last->x && now->y == last->y && now->width == last->width &&
                                        now->height == last->height));
            if (!same) {
                last = now;
                lastChange = Clock::now();
            }
            // Waits until the frame has stayed the same for settleTime and gives up after
            // managerTimeout; a frame that becomes unreadable also counts as a change.
            return Clock::now() - lastChange >= std::chrono::duration<double>(settleTime);
        },
        managerTimeout);
}

void TestWindowsApp::settle(std::uint64_t before) {
    // First change, if any comes; then quiet for a while.
    if (!waitFor([&] { return configureCount_ != before; }, settleTime * 3)) {
        return;
    }
    auto lastChange = Clock::now();
    std::uint64_t seen = configureCount_;
    waitFor(
        [&] {
            if (configureCount_ != seen) {
                seen = configureCount_;
                lastChange = Clock::now();
            }
            // Each new event restarts the 0.1-second quiet period; the whole wait stops after
            // managerTimeout.
            return Clock::now() - lastChange >= std::chrono::duration<double>(settleTime);
        },
        managerTimeout);
}

// Destroys every window we opened and forgets them without waiting on the manager.
void TestWindowsApp::quit() {
    for (const Window& window : windows_) {
        xcb_destroy_window(connection_, window.xid);
    }
    windows_.clear();
    xcb_flush(connection_);
}

// ---- reading state ----------------------------------------------------------------------

TestWindowsSnapshot TestWindowsApp::snapshot(std::int64_t sequence, const Outcome& outcome) {
    TestWindowsSnapshot result;
    result.sequence = sequence;
    // Each snapshot carries this process's id along with the request's sequence number.
    result.pid = static_cast<std::int32_t>(::getpid());
    result.created = outcome.created;
    result.error = outcome.error;
    const std::optional<xcb_window_t> active = activeWindow();
    const std::optional<std::uint32_t> currentDesktop = cardinal(screen_->root, ewmh_._NET_CURRENT_DESKTOP);
    for (const Window& window : windows_) {
        auto frame = frameOf(window.xid);
        // A window whose frame cannot be read, such as one the server has already destroyed, is
        // left out of the snapshot.
        if (!frame) {
            continue;
        }
        TestWindowState state;
        state.id = window.id;
        state.kind = window.kind;
        state.x = frame->x;
        state.y = frame->y;
        state.width = frame->width;
        state.height = frame->height;
        state.visible = isViewable(window.xid);
        const std::optional<std::uint32_t> desktop = cardinal(window.xid, ewmh_._NET_WM_DESKTOP);
        // Counts as on the active desktop when either desktop is unknown, when the window is on
        // all desktops (0xFFFFFFFF in EWMH), or when the two numbers match.
        state.onActiveSpace =
            !desktop || !currentDesktop || *desktop == 0xFFFFFFFF || *desktop == *currentDesktop;
        state.key = active == window.xid;
        const std::vector<xcb_atom_t> states = atoms(window.xid, ewmh_._NET_WM_STATE);
        auto has = [&](xcb_atom_t a) { return std::find(states.begin(), states.end(), a) != states.end(); };
        state.minimized = has(ewmh_._NET_WM_STATE_HIDDEN);
        state.fullScreen = has(ewmh_._NET_WM_STATE_FULLSCREEN);
        // active is true when any of our windows has the focus.
        result.active = result.active || state.key;
        result.windows.push_back(state);
    }
    return result;
}

std::optional<TestWindowsApp::Frame> TestWindowsApp::frameOf(xcb_window_t window) {
    // All three requests go out before any reply is awaited, so the three round trips overlap.
    auto geometryCookie = xcb_get_geometry(connection_, window);
    auto translateCookie = xcb_translate_coordinates(connection_, window, screen_->root, 0, 0);
    auto extentsCookie =
        xcb_get_property(connection_, 0, window, ewmh_._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 0, 4);
    auto geometry = own(xcb_get_geometry_reply(connection_, geometryCookie, nullptr));
    auto origin = own(xcb_translate_coordinates_reply(connection_, translateCookie, nullptr));
    auto extents = own(xcb_get_property_reply(connection_, extentsCookie, nullptr));
    // Without geometry or coordinates there is no frame; missing extents just count as no
    // decorations.
    if (!geometry || !origin) {
        return std::nullopt;
    }
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) >= 16) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
        left = static_cast<std::int32_t>(v[0]);
        right = static_cast<std::int32_t>(v[1]);
        top = static_cast<std::int32_t>(v[2]);
        bottom = static_cast<std::int32_t>(v[3]);
    }
    // The frame adds the extents around the client: a client at 100,50 sized 640 by 420 with a
    // 30-pixel top extent gives a frame at 100,20 sized 640 by 450.
    return Frame{origin->dst_x - left, origin->dst_y - top, geometry->width + left + right,
                 geometry->height + top + bottom};
}

std::vector<xcb_atom_t> TestWindowsApp::atoms(xcb_window_t window, xcb_atom_t property) {
    auto reply = own(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, hence the division by 4.
    return std::vector<xcb_atom_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

std::optional<std::uint32_t> TestWindowsApp::cardinal(xcb_window_t window, xcb_atom_t property) {
    auto reply = own(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // Null when the property is absent, of another format or empty.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

bool TestWindowsApp::hasState(xcb_window_t window, xcb_atom_t state) {
    const std::vector<xcb_atom_t> states = atoms(window, ewmh_._NET_WM_STATE);
    return std::find(states.begin(), states.end(), state) != states.end();
}

bool TestWindowsApp::isViewable(xcb_window_t window) {
    auto reply = own(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<xcb_window_t> TestWindowsApp::activeWindow() {
    auto reply = own(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, screen_->root, ewmh_._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    const xcb_window_t window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    // A None active window means nothing has focus, reported as nullopt.
    if (window == XCB_NONE) {
        return std::nullopt;
    }
    return window;
}

bool TestWindowsApp::isManaged(xcb_window_t window) {
    auto reply = own(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, screen_->root, ewmh_._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (!reply || reply->format != 32) {
        return false;
    }
    const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(data, data + count, window) != data + count;
}

void TestWindowsApp::sendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                                std::uint32_t d2, std::uint32_t d3) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = d0;
    message.data.data32[1] = d1;
    message.data.data32[2] = d2;
    message.data.data32[3] = d3;
    // Requests to the window manager go to the root with both substructure masks, so the manager
    // that redirects the root receives them.
    xcb_send_event(connection_, 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

// ---- events -----------------------------------------------------------------------------

void TestWindowsApp::pump(double timeoutSeconds) {
    // Flushes first so requests reach the server before waiting for the events they cause.
    xcb_flush(connection_);
    xcb_generic_event_t* first = xcb_poll_for_event(connection_);
    if (first == nullptr && timeoutSeconds > 0) {
        pollfd watch{xcb_get_file_descriptor(connection_), POLLIN, 0};
        // Waits on the socket only when xcb's queue is empty; 0.01 seconds becomes a
        // 10-millisecond poll.
        if (::poll(&watch, 1, static_cast<int>(std::ceil(timeoutSeconds * 1000))) > 0) {
            first = xcb_poll_for_event(connection_);
        }
    }
    // Drains every queued event and handles each in arrival order.
    for (xcb_generic_event_t* raw = first; raw != nullptr; raw = xcb_poll_for_event(connection_)) {
        auto event = own(raw);
        handleEvent(*event);
    }
}

// The condition is checked at least once, even with a zero timeout; a broken connection ends the
// wait as a failure.
bool TestWindowsApp::waitFor(const std::function<bool()>& condition, double timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    while (true) {
        pump(0);
        if (condition()) {
            return true;
        }
        if (Clock::now() >= deadline || xcb_connection_has_error(connection_) != 0) {
            return false;
        }
        // Between checks it sleeps at most 10 milliseconds, unless an event arrives first.
        pump(0.01);
    }
}

void TestWindowsApp::handleEvent(const xcb_generic_event_t& event) {
    // The top bit marks events sent by another client; masking it handles those like real ones.
    switch (event.response_type & 0x7f) {
    case XCB_EXPOSE: {
        const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
        // A count of 0 marks the last Expose of a series, so a window is repainted once per
        // series.
        if (expose.count == 0) {
            for (const Window& window : windows_) {
                if (window.xid == expose.window) {
                    paint(window);
                }
            }
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY:
        // Counted rather than stored, because settle only needs to know that the frame changed.
        ++configureCount_;
        break;
    case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        // The window manager's close button: close the window like any application would.
        if (message.type == protocols_ && message.data.data32[0] == deleteWindow_) {
            auto found = std::find_if(windows_.begin(), windows_.end(),
                                      [&](const Window& w) { return w.xid == message.window; });
            if (found != windows_.end()) {
                // Unlike close, this does not wait for the manager to unlist the window.
                xcb_destroy_window(connection_, found->xid);
                windows_.erase(found);
                xcb_flush(connection_);
            }
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        // Also drops windows that were destroyed from outside this program.
        std::erase_if(windows_, [&](const Window& w) { return w.xid == destroyed.window; });
        break;
    }
    default:
        break;
    }
}

void TestWindowsApp::paint(const Window& window) {
    auto geometry =
        own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window.xid), nullptr));
    if (!geometry) {
        return;
    }
    const std::uint32_t fill[] = {window.colour};
    xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, fill);
    // Fills the whole client area with the window's colour; then, if the font opened, writes the
    // title in black on that colour at 12,20.
    const xcb_rectangle_t all{0, 0, geometry->width, geometry->height};
    xcb_poly_fill_rectangle(connection_, window.xid, gc_, 1, &all);
    if (font_ != XCB_NONE) {
        const std::uint32_t text[] = {screen_->black_pixel, window.colour};
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, text);
        // xcb_image_text_8 takes an 8-bit length, so titles longer than 255 bytes are cut.
        const std::string label = window.title.substr(0, 255);
        xcb_image_text_8(connection_, static_cast<std::uint8_t>(label.size()), window.xid, gc_, 12, 20,
                         label.c_str());
    }
    xcb_flush(connection_);
}

} // namespace sashwright
