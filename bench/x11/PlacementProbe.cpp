// placement-probe: an ordinary X11 application for bench/x11-placement.sh, with an independent
// observer beside it that dates where its windows go.
//
// It holds two connections to the display:
//   - the application connection creates, maps and destroys plain windows and selects no
//     events, the way a simple client would;
//   - the listener connection selects structure events: SubstructureNotify on the root (the
//     frames a window manager creates, maps, moves and resizes) and StructureNotify on every
//     probe window (its reparenting, mapping and place inside its frame). Each change is dated
//     by the monotonic clock when its event is read from the socket.
// While windows are being placed neither connection waits for a reply: the listener sends no
// request at all once a window is mapped. A window manager that grabs the server while it
// manages a window (i3 does) therefore neither hides its own work from the clock nor delays the
// dates of events it has sent, and one that does not grab is not slowed by queries competing
// with it. Nothing is measured by polling.
//
// A window's state is: viewable (it and its frame mapped), its outer frame on the root (the
// root's child that holds it, border included, or the window itself while it has no frame) and
// its own geometry inside that frame. "Map to final tile" is the time from the map request to
// the first moment the listener sees the window in the state it finally rests in.
//
//   placement-probe place <windows> <per-round> <quiet-ms> [<marks-file>]
//       Opens <windows> windows one at a time in rounds of <per-round>, closing each round
//       before the next. A window has rested when no followed window changed for <quiet-ms>.
//       Prints one line per window: its number, the milliseconds from its map request to its
//       final state, and to its last change (larger only when it left its final state and came
//       back). With <marks-file>, also writes "create <n> <window> <seconds>", "round-closed
//       <seconds>" and "end <seconds>" lines dated by the monotonic clock, for matching a
//       protocol trace to the windows.
//   placement-probe burst <windows> <quiet-ms> <timeout-seconds>
//       Creates <windows> windows spread over the RandR monitors (at user-specified positions,
//       so the window manager keeps them on their monitor), maps all of them at once and waits
//       until nothing changed for <quiet-ms>. Prints "name value" lines: settled-ms (from the
//       map requests to the last change; the quiet period is not included), viewable,
//       distinct-frames (among the viewable windows: a tiler that stacks windows onto its tiles
//       leaves no more than its tiles), changes, rested (yes or no, last). Then keeps the windows open until it is terminated, so that a
//       tiler can be stopped before it sees them close.
//   placement-probe hold <windows> <ready-file>
//       Opens <windows> windows one at a time until each rests (500 ms), creates <ready-file>
//       and keeps the windows open until it is terminated.
//
// Built by the script itself (it is not part of the CMake project).

#include "Platforms/Linux/X11Reply.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

using sashwright::X11Reply;

namespace {

using Clock = std::chrono::steady_clock;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct State {
    bool viewable = false;
    Rect frame;  // on the root, border included
    Rect inside; // the window within its frame (the whole frame while it has none)
    bool operator==(const State&) const = default;
};

struct Change {
    Clock::time_point at;
    State state;
};

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double seconds(Clock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

xcb_screen_t* screenOf(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < number; ++i) {
        xcb_screen_next(&it);
    }
    return it.data;
}

void sync(xcb_connection_t* connection) {
    X11Reply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// The structure of the window tree as far as it tells where a probe window is: every child of
// the root, and every probe window wherever it is.
class Listener {
public:
    Listener(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root) {
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        // Frames that existed before the listener: read once, before anything is timed.
        X11Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (tree == nullptr) {
            return;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            X11Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr));
            X11Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
            if (geometry != nullptr && attributes != nullptr) {
                windows_[children[i]] = Known{root_,
                                              outer(geometry->x, geometry->y, geometry->width,
                                                    geometry->height, geometry->border_width),
                                              attributes->map_state != XCB_MAP_STATE_UNMAPPED};
            }
        }
    }

    // Follows a window that exists but is not mapped yet; answers once the server has taken
    // the selection, so no event about it can be missed.
    void follow(const std::vector<xcb_window_t>& windows) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (xcb_window_t window : windows) {
            xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
        }
        sync(connection_);
        const Clock::time_point now = Clock::now();
        for (xcb_window_t window : windows) {
            followed_[window] = {Change{now, stateOf(window)}};
        }
        drainQueued(now);
    }

    void forget(xcb_window_t window) { followed_.erase(window); }

    // Reads events until `until`.
    void readUntil(Clock::time_point until) {
        const int fd = xcb_get_file_descriptor(connection_);
        while (xcb_connection_has_error(connection_) == 0) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                // Everything that one read brought in arrived together.
                const Clock::time_point now = Clock::now();
                handle(X11Reply<xcb_generic_event_t>(event).get(), now);
                drainQueued(now);
                continue;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) {
                return;
            }
            pollfd watch{fd, POLLIN, 0};
            ::poll(&watch, 1, static_cast<int>(left));
        }
    }

    const std::vector<Change>& history(xcb_window_t window) const { return followed_.at(window); }
    // The last change of any followed window (or when the last one was followed).
    Clock::time_point lastChange() const { return lastChange_; }
    std::size_t changes() const { return changes_; }
    // A probe window inside a frame inside a frame: its outer frame is not followed.
    bool nested() const { return nested_; }
    bool connected() const { return xcb_connection_has_error(connection_) == 0; }

private:
    struct Known {
        xcb_window_t parent = XCB_NONE;
        Rect rect; // relative to the parent, border included
        bool mapped = false;
    };

    static Rect outer(int x, int y, int width, int height, int border) {
        return Rect{x, y, width + 2 * border, height + 2 * border};
    }

    void drainQueued(Clock::time_point now) {
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
            handle(X11Reply<xcb_generic_event_t>(event).get(), now);
        }
    }

    void handle(const xcb_generic_event_t* event, Clock::time_point at) {
        // Events a client sent (a window manager's synthetic ConfigureNotify) change nothing on
        // the server.
        if ((event->response_type & 0x80) != 0) {
            return;
        }
        switch (event->response_type & 0x7F) {
        case XCB_CREATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            windows_[e->window] = Known{e->parent, outer(e->x, e->y, e->width, e->height, e->border_width), false};
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (auto found = windows_.find(e->window); found != windows_.end()) {
                found->second.rect = outer(e->x, e->y, e->width, e->height, e->border_width);
            }
            break;
        }
        case XCB_GRAVITY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_gravity_notify_event_t*>(event);
            if (auto found = windows_.find(e->window); found != windows_.end()) {
                found->second.rect.x = e->x;
                found->second.rect.y = e->y;
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (auto found = windows_.find(e->window); found != windows_.end()) {
                found->second.mapped = true;
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            if (auto found = windows_.find(e->window); found != windows_.end()) {
                found->second.mapped = false;
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            Known& known = windows_[e->window];
            known.parent = e->parent;
            known.rect.x = e->x;
            known.rect.y = e->y;
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            windows_.erase(e->window);
            break;
        }
        default:
            return;
        }
        for (auto& [window, history] : followed_) {
            const State state = stateOf(window);
            if (!(state == history.back().state)) {
                history.push_back(Change{at, state});
                lastChange_ = at;
                ++changes_;
            }
        }
    }

    State stateOf(xcb_window_t window) {
        const auto found = windows_.find(window);
        if (found == windows_.end()) {
            return {};
        }
        const Known& self = found->second;
        if (self.parent == root_) {
            return State{self.mapped, self.rect, Rect{0, 0, self.rect.width, self.rect.height}};
        }
        const auto frame = windows_.find(self.parent);
        if (frame == windows_.end() || frame->second.parent != root_) {
            nested_ = true;
            return {};
        }
        return State{self.mapped && frame->second.mapped, frame->second.rect, self.rect};
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::unordered_map<xcb_window_t, Known> windows_;
    std::unordered_map<xcb_window_t, std::vector<Change>> followed_;
    Clock::time_point lastChange_ = Clock::now();
    std::size_t changes_ = 0;
    bool nested_ = false;
};

class Probe {
public:
    Probe(xcb_connection_t* application, xcb_screen_t* screen, Listener& listener)
        : connection_(application), screen_(screen), listener_(listener) {}

    xcb_window_t create(int number, std::optional<std::pair<int, int>> position = std::nullopt) {
        const xcb_window_t window = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen_->white_pixel};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root,
                          static_cast<std::int16_t>(position ? position->first : 0),
                          static_cast<std::int16_t>(position ? position->second : 0), 640, 420, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, values);
        const std::string title = "Placement Probe " + std::to_string(number);
        xcb_icccm_set_wm_name(connection_, window, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(title.size()),
                              title.data());
        static const char wmClass[] = "placement-probe\0SashwrightPlacementProbe";
        xcb_icccm_set_wm_class(connection_, window, sizeof(wmClass), wmClass);
        const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                            32, 1, &pid);
        const xcb_atom_t normal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &normal);
        xcb_size_hints_t hints{};
        xcb_icccm_size_hints_set_size(&hints, 0, 640, 420);
        if (position) {
            xcb_icccm_size_hints_set_position(&hints, 1, position->first, position->second);
        }
        xcb_icccm_set_wm_normal_hints(connection_, window, &hints);
        xcb_icccm_wm_hints_t wmHints{};
        xcb_icccm_wm_hints_set_input(&wmHints, 1);
        xcb_icccm_wm_hints_set_normal(&wmHints);
        xcb_icccm_set_wm_hints(connection_, window, &wmHints);
        return window;
    }

    // Makes the created windows known to the server and to the listener.
    void follow(const std::vector<xcb_window_t>& windows) {
        sync(connection_);
        listener_.follow(windows);
    }

    // Maps the windows with one write; answers when the requests were written.
    Clock::time_point map(const std::vector<xcb_window_t>& windows) {
        for (xcb_window_t window : windows) {
            xcb_map_window(connection_, window);
        }
        const Clock::time_point at = Clock::now();
        xcb_flush(connection_);
        return at;
    }

    // Reads until no followed window changed for `quietMs` since `since`, and `ready` holds;
    // false when that does not happen before `deadline`.
    template <typename Ready>
    bool rest(Clock::time_point since, int quietMs, Clock::time_point deadline, Ready ready) {
        const auto quiet = std::chrono::milliseconds(quietMs);
        while (listener_.connected()) {
            const Clock::time_point now = Clock::now();
            const Clock::time_point calm = std::max(listener_.lastChange(), since) + quiet;
            if (now >= calm && ready()) {
                return true;
            }
            if (now >= deadline) {
                return false;
            }
            listener_.readUntil(std::min(now >= calm ? now + quiet : calm, deadline));
        }
        return false;
    }

    void close(std::vector<xcb_window_t>& windows) {
        for (xcb_window_t window : windows) {
            listener_.forget(window);
            xcb_destroy_window(connection_, window);
        }
        windows.clear();
        xcb_flush(connection_);
        // Give the window manager (and a tiler) time to finish with the departures.
        listener_.readUntil(Clock::now() + std::chrono::milliseconds(300));
    }

    bool viewable(xcb_window_t window) const { return listener_.history(window).back().state.viewable; }

private:
    xcb_atom_t atom(const char* name) {
        auto found = atoms_.find(name);
        if (found != atoms_.end()) {
            return found->second;
        }
        X11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        const xcb_atom_t value = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        atoms_.emplace(name, value);
        return value;
    }

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    Listener& listener_;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
};

struct Timing {
    double finalMs = 0;  // map request to the first moment in the final state
    double restedMs = 0; // map request to the last change
};

// Maps one window and dates its final state; nothing when it does not come to rest viewable
// within ten seconds.
std::optional<Timing> mapAndTime(Probe& probe, const Listener& listener, xcb_window_t window, int quietMs) {
    const Clock::time_point mapped = probe.map({window});
    if (!probe.rest(mapped, quietMs, mapped + std::chrono::seconds(10), [&] { return probe.viewable(window); })) {
        return std::nullopt;
    }
    const auto& history = listener.history(window);
    const State& final = history.back().state;
    const auto first = std::find_if(history.begin(), history.end(), [&](const Change& c) { return c.state == final; });
    return Timing{milliseconds(first->at - mapped), milliseconds(history.back().at - mapped)};
}

int place(Probe& probe, const Listener& listener, int count, int perRound, int quietMs, const char* marksFile) {
    std::ofstream marks;
    if (marksFile != nullptr) {
        marks.open(marksFile);
    }
    auto mark = [&](const std::string& what) {
        if (marks.is_open()) {
            char when[32];
            std::snprintf(when, sizeof when, "%.6f", seconds(Clock::now()));
            marks << what << ' ' << when << '\n' << std::flush;
        }
    };
    std::vector<xcb_window_t> open;
    int failures = 0;
    for (int i = 1; i <= count; ++i) {
        char name[16];
        const xcb_window_t window = probe.create(i);
        std::snprintf(name, sizeof name, "0x%08x", window);
        mark("create " + std::to_string(i) + ' ' + name);
        probe.follow({window});
        open.push_back(window);
        if (auto timing = mapAndTime(probe, listener, window, quietMs)) {
            std::printf("%d %.2f %.2f\n", i, timing->finalMs, timing->restedMs);
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "placement-probe: window %d did not come to rest where it can be seen\n", i);
            ++failures;
        }
        if (static_cast<int>(open.size()) == perRound || i == count) {
            mark("round-closed");
            probe.close(open);
        }
    }
    mark("end");
    if (listener.nested()) {
        std::fprintf(stderr, "placement-probe: a window sat in a frame inside a frame; its frame was not followed\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

std::vector<Rect> monitors(xcb_connection_t* connection, xcb_screen_t* screen) {
    std::vector<Rect> found;
    X11Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, screen->root, 1), nullptr));
    if (reply != nullptr) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
             xcb_randr_monitor_info_next(&it)) {
            found.push_back(Rect{it.data->x, it.data->y, it.data->width, it.data->height});
        }
    }
    if (found.empty()) {
        found.push_back(Rect{0, 0, screen->width_in_pixels, screen->height_in_pixels});
    }
    return found;
}

int burst(Probe& probe, Listener& listener, const std::vector<Rect>& screens, int count, int quietMs,
          int timeoutSeconds) {
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < count; ++i) {
        // Round robin over the monitors, cascading within each.
        const Rect& on = screens[static_cast<std::size_t>(i) % screens.size()];
        const int step = i / static_cast<int>(screens.size()) % 16;
        windows.push_back(probe.create(i + 1, std::pair{on.x + 20 + 24 * step, on.y + 20 + 16 * step}));
    }
    probe.follow(windows);
    const Clock::time_point mapped = probe.map(windows);
    const bool rested = probe.rest(mapped, quietMs, mapped + std::chrono::seconds(timeoutSeconds), [] { return true; });
    std::vector<std::tuple<int, int, int, int>> frames;
    for (xcb_window_t window : windows) {
        const State& state = listener.history(window).back().state;
        if (state.viewable) {
            frames.emplace_back(state.frame.x, state.frame.y, state.frame.width, state.frame.height);
        }
    }
    const std::size_t viewable = frames.size();
    std::sort(frames.begin(), frames.end());
    const std::size_t distinct = static_cast<std::size_t>(std::unique(frames.begin(), frames.end()) - frames.begin());
    std::printf("windows %d\nmonitors %zu\nsettled-ms %.1f\nviewable %zu\ndistinct-frames %zu\nchanges %zu\nrested %s\n",
                count, screens.size(), milliseconds(std::max(listener.lastChange(), mapped) - mapped), viewable,
                distinct, listener.changes(), rested ? "yes" : "no");
    std::fflush(stdout);
    while (listener.connected()) {
        listener.readUntil(Clock::now() + std::chrono::seconds(1));
    }
    return rested && !listener.nested() ? 0 : 1;
}

int hold(Probe& probe, Listener& listener, int count, const char* readyFile) {
    std::vector<xcb_window_t> open;
    for (int i = 1; i <= count; ++i) {
        open.push_back(probe.create(i));
        probe.follow({open.back()});
        if (!mapAndTime(probe, listener, open.back(), 500)) {
            std::fprintf(stderr, "placement-probe: window %d did not come to rest\n", i);
            return 1;
        }
    }
    std::ofstream(readyFile) << "ready\n";
    while (listener.connected()) {
        listener.readUntil(Clock::now() + std::chrono::seconds(1));
    }
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: placement-probe place <windows> <per-round> <quiet-ms> [<marks-file>]\n"
                         "       placement-probe burst <windows> <quiet-ms> <timeout-seconds>\n"
                         "       placement-probe hold <windows> <ready-file>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return usage();
    }
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;
    int screenNumber = 0;
    const Connection application(xcb_connect(nullptr, &screenNumber));
    const Connection observer(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(application.get()) != 0 || xcb_connection_has_error(observer.get()) != 0) {
        std::fprintf(stderr, "placement-probe: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = screenOf(application.get(), screenNumber);
    Listener listener(observer.get(), screen->root);
    Probe probe(application.get(), screen, listener);

    const std::string mode = argv[1];
    if (mode == "place" && (argc == 5 || argc == 6)) {
        return place(probe, listener, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                     argc == 6 ? argv[5] : nullptr);
    }
    if (mode == "burst" && argc == 5) {
        return burst(probe, listener, monitors(application.get(), screen), std::atoi(argv[2]), std::atoi(argv[3]),
                     std::atoi(argv[4]));
    }
    if (mode == "hold" && argc == 4) {
        return hold(probe, listener, std::atoi(argv[2]), argv[3]);
    }
    return usage();
}
