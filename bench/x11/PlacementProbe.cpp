// placement-probe: an ordinary X11 application for bench/x11-placement.sh. It opens plain
// windows and times, for each one, how long after its map request its outer frame (root
// position and size of the client plus _NET_FRAME_EXTENTS) stops changing: the moment the
// window reached its final tile, whoever put it there.
//
//   placement-probe place <windows> <per-round> <quiet-ms>
//       Opens <windows> windows in rounds of <per-round>; after each round closes them. Prints one
//       line per window: the milliseconds from the map request to the last change of its frame
//       that was followed by <quiet-ms> without a change.
//   placement-probe hold <windows> <ready-file>
//       Opens <windows> windows, waits until their frames rest, creates <ready-file> and keeps
//       the windows open until it is terminated.
//
// Built by the script itself (it is not part of the CMake project).

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Frame&) const = default;
};

xcb_connection_t* connection = nullptr;
xcb_screen_t* screen = nullptr;

xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

std::optional<Frame> frameOf(xcb_window_t window, xcb_atom_t extentsAtom) {
    auto geometryCookie = xcb_get_geometry(connection, window);
    auto originCookie = xcb_translate_coordinates(connection, window, screen->root, 0, 0);
    auto extentsCookie = xcb_get_property(connection, 0, window, extentsAtom, XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, geometryCookie, nullptr);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(connection, originCookie, nullptr);
    xcb_get_property_reply_t* extents = xcb_get_property_reply(connection, extentsCookie, nullptr);
    std::optional<Frame> frame;
    if (geometry != nullptr && origin != nullptr) {
        std::array<std::uint32_t, 4> e{0, 0, 0, 0};
        if (extents != nullptr && extents->format == 32 && xcb_get_property_value_length(extents) >= 16) {
            std::memcpy(e.data(), xcb_get_property_value(extents), 16);
        }
        frame = Frame{origin->dst_x - static_cast<int>(e[0]), origin->dst_y - static_cast<int>(e[2]),
                      geometry->width + static_cast<int>(e[0] + e[1]),
                      geometry->height + static_cast<int>(e[2] + e[3])};
    }
    std::free(geometry);
    std::free(origin);
    std::free(extents);
    return frame;
}

xcb_window_t create(int number) {
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = {screen->white_pixel,
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 640, 420, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const std::string title = "Placement Probe " + std::to_string(number);
    xcb_icccm_set_wm_name(connection, window, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(title.size()),
                          title.data());
    static const char wmClass[] = "placement-probe\0SashwrightPlacementProbe";
    xcb_icccm_set_wm_class(connection, window, sizeof(wmClass), wmClass);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                        1, &pid);
    const xcb_atom_t normal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, 1, &normal);
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_size(&hints, 0, 640, 420);
    xcb_icccm_set_wm_normal_hints(connection, window, &hints);
    xcb_icccm_wm_hints_t wmHints{};
    xcb_icccm_wm_hints_set_input(&wmHints, 1);
    xcb_icccm_wm_hints_set_normal(&wmHints);
    xcb_icccm_set_wm_hints(connection, window, &wmHints);
    return window;
}

// Drains the event queue, waiting up to `milliseconds` for the first event.
void pump(int milliseconds) {
    pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
    ::poll(&watch, 1, milliseconds);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        std::free(event);
    }
}

bool viewable(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool result = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return result;
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Maps the window and answers the milliseconds until its frame last changed before resting for
// `quietMs` (it must be viewable by then); nothing when it does not rest within 10 seconds.
std::optional<double> mapAndTime(xcb_window_t window, int quietMs) {
    static const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    const Clock::time_point mapped = Clock::now();
    xcb_map_window(connection, window);
    xcb_flush(connection);
    std::optional<Frame> last;
    Clock::time_point changed = mapped;
    const Clock::time_point deadline = mapped + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        pump(2);
        const Clock::time_point now = Clock::now();
        const std::optional<Frame> frame = frameOf(window, extents);
        if (frame != last) {
            last = frame;
            changed = now;
        } else if (milliseconds(now - changed) >= quietMs && viewable(window)) {
            return milliseconds(changed - mapped);
        }
    }
    return std::nullopt;
}

void closeAll(std::vector<xcb_window_t>& windows) {
    for (xcb_window_t window : windows) {
        xcb_destroy_window(connection, window);
    }
    windows.clear();
    xcb_flush(connection);
    // Let the window manager (and a tiler) finish with the departures.
    for (int i = 0; i < 15; ++i) {
        pump(20);
    }
}

int place(int count, int perRound, int quietMs) {
    std::vector<xcb_window_t> open;
    int failures = 0;
    for (int i = 1; i <= count; ++i) {
        const xcb_window_t window = create(i);
        open.push_back(window);
        if (auto ms = mapAndTime(window, quietMs)) {
            std::printf("%.2f\n", *ms);
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "placement-probe: window %d did not come to rest\n", i);
            ++failures;
        }
        if (static_cast<int>(open.size()) == perRound) {
            closeAll(open);
        }
    }
    closeAll(open);
    return failures == 0 ? 0 : 1;
}

int hold(int count, const char* readyFile) {
    std::vector<xcb_window_t> open;
    for (int i = 1; i <= count; ++i) {
        open.push_back(create(i));
        if (!mapAndTime(open.back(), 500)) {
            std::fprintf(stderr, "placement-probe: window %d did not come to rest\n", i);
            return 1;
        }
    }
    std::ofstream(readyFile) << "ready\n";
    while (xcb_connection_has_error(connection) == 0) {
        pump(1000);
    }
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: placement-probe place <windows> <per-round> <quiet-ms>\n"
                         "       placement-probe hold <windows> <ready-file>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return usage();
    }
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "placement-probe: no X display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    screen = it.data;
    const std::string mode = argv[1];
    if (mode == "place" && argc == 5) {
        return place(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (mode == "hold" && argc == 4) {
        return hold(std::atoi(argv[2]), argv[3]);
    }
    return usage();
}
