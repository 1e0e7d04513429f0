// minimal-tiler: the least an EWMH tiler beside a window manager can do, for
// bench/x11-placement.sh to set sashwright beside. When the window manager lists a new client it
// reads the client's place and frame extents (one round trip for all new clients) and asks the
// window manager once to put it in the next slot of a 2×2 grid on its monitor. Nothing else: it
// never moves a window twice, re-flows no neighbour, verifies nothing and learns nothing. What a
// window costs beside it is what the window manager itself spends on managing it and carrying
// out one frame request; the difference to sashwright is sashwright's own.
//
//   minimal-tiler
//       Runs on $DISPLAY until it is terminated.
//
// Built by the script itself (it is not part of the CMake project).

#include "Platforms/Linux/X11Reply.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

using sashwright::X11Reply;

namespace {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

constexpr int gap = 8;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    X11Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<Rect> monitorsOf(xcb_connection_t* c, xcb_screen_t* screen) {
    std::vector<Rect> found;
    X11Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr));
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

// Slot `index` of a 2×2 grid on `monitor`, gaps around and between.
Rect slot(const Rect& monitor, int index) {
    const int width = (monitor.width - 3 * gap) / 2;
    const int height = (monitor.height - 3 * gap) / 2;
    return Rect{monitor.x + gap + (index % 2) * (width + gap), monitor.y + gap + (index / 2) * (height + gap), width,
                height};
}

class Tiler {
public:
    Tiler(xcb_connection_t* c, xcb_screen_t* screen)
        : c_(c), root_(screen->root), monitors_(monitorsOf(c, screen)), clientList_(atom(c, "_NET_CLIENT_LIST")),
          extents_(atom(c, "_NET_FRAME_EXTENTS")), moveResize_(atom(c, "_NET_MOVERESIZE_WINDOW")) {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        // Clients listed before it started stay where they are.
        for (const xcb_window_t window : clients()) {
            known_.insert(window);
        }
    }

    int run() {
        while (xcb_generic_event_t* event = xcb_wait_for_event(c_)) {
            const bool listChanged =
                (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == clientList_;
            std::free(event);
            if (listChanged) {
                placeNewClients();
            }
        }
        return 0;
    }

private:
    std::vector<xcb_window_t> clients() {
        X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root_, clientList_, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
        if (reply == nullptr || reply->format != 32) {
            return {};
        }
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        return std::vector<xcb_window_t>(windows, windows + xcb_get_property_value_length(reply.get()) / 4);
    }

    void placeNewClients() {
        const std::vector<xcb_window_t> listed = clients();
        std::set<xcb_window_t> now(listed.begin(), listed.end());
        for (auto it = known_.begin(); it != known_.end();) {
            if (now.count(*it) != 0) {
                ++it;
            } else {
                forget(*it);
                it = known_.erase(it);
            }
        }
        struct Asked {
            xcb_window_t window;
            xcb_get_geometry_cookie_t geometry;
            xcb_translate_coordinates_cookie_t origin;
            xcb_get_property_cookie_t extents;
        };
        std::vector<Asked> asked;
        for (const xcb_window_t window : listed) {
            if (known_.insert(window).second) {
                asked.push_back(Asked{window, xcb_get_geometry(c_, window),
                                      xcb_translate_coordinates(c_, window, root_, 0, 0),
                                      xcb_get_property(c_, 0, window, extents_, XCB_ATOM_CARDINAL, 0, 4)});
            }
        }
        for (const Asked& a : asked) {
            X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, a.geometry, nullptr));
            X11Reply<xcb_translate_coordinates_reply_t> origin(
                xcb_translate_coordinates_reply(c_, a.origin, nullptr));
            X11Reply<xcb_get_property_reply_t> extents(xcb_get_property_reply(c_, a.extents, nullptr));
            if (geometry == nullptr || origin == nullptr) {
                continue;
            }
            std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
            if (extents != nullptr && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
                const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
                left = e[0], right = e[1], top = e[2], bottom = e[3];
            }
            const int cx = origin->dst_x + geometry->width / 2;
            const int cy = origin->dst_y + geometry->height / 2;
            const auto on = std::find_if(monitors_.begin(), monitors_.end(),
                                         [&](const Rect& m) { return m.contains(cx, cy); });
            const std::size_t monitor = on != monitors_.end() ? static_cast<std::size_t>(on - monitors_.begin()) : 0;
            const Rect tile = slot(monitors_[monitor], static_cast<int>(placed_[monitor]++ % 4));
            onMonitor_[a.window] = monitor;
            request(a.window, tile, left, right, top, bottom);
        }
        xcb_flush(c_);
    }

    void forget(xcb_window_t window) {
        if (auto it = onMonitor_.find(window); it != onMonitor_.end()) {
            --placed_[it->second];
            onMonitor_.erase(it);
        }
    }

    // One request for the whole outer frame: the position of its top-left corner and the size
    // of the client inside it.
    void request(xcb_window_t window, const Rect& tile, std::uint32_t left, std::uint32_t right, std::uint32_t top,
                 std::uint32_t bottom) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = moveResize_;
        // North-west gravity, x, y, width and height given, from a pager-like source.
        message.data.data32[0] = XCB_GRAVITY_NORTH_WEST | (0xfU << 8) | (2U << 12);
        message.data.data32[1] = static_cast<std::uint32_t>(tile.x);
        message.data.data32[2] = static_cast<std::uint32_t>(tile.y);
        message.data.data32[3] = static_cast<std::uint32_t>(std::max<int>(1, tile.width - static_cast<int>(left + right)));
        message.data.data32[4] = static_cast<std::uint32_t>(std::max<int>(1, tile.height - static_cast<int>(top + bottom)));
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    std::vector<Rect> monitors_;
    xcb_atom_t clientList_, extents_, moveResize_;
    std::set<xcb_window_t> known_;
    std::unordered_map<xcb_window_t, std::size_t> onMonitor_;
    std::unordered_map<std::size_t, std::size_t> placed_;
};

} // namespace

int main() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "minimal-tiler: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    Tiler tiler(c, it.data);
    const int status = tiler.run();
    xcb_disconnect(c);
    return status;
}
