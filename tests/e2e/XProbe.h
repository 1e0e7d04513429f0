#pragma once

// What the X server reports about the managed windows, read over a connection of the test's own
// with nothing but xcb: the end-to-end tests judge the program by this, never by its own
// reading of the display.

#include "Platforms/Linux/X11Reply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sashwright::testing {

// An outer window frame (decorations included) in root coordinates.
struct XFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const XFrame&, const XFrame&) = default;
    friend std::ostream& operator<<(std::ostream& out, const XFrame& f) {
        return out << "(" << f.x << ", " << f.y << ", " << f.width << ", " << f.height << ")";
    }
};

class XProbe {
public:
    static std::unique_ptr<XProbe> connect(const std::string& display) {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            return nullptr;
        }
        return std::unique_ptr<XProbe>(new XProbe(c));
    }
    ~XProbe() { xcb_disconnect(c_); }
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    xcb_window_t root() const { return root_; }

    // `_NET_CLIENT_LIST`: the windows the window manager manages, oldest first.
    std::vector<xcb_window_t> clients() { return windows(root_, atom("_NET_CLIENT_LIST")); }

    std::optional<XFrame> frame(xcb_window_t window) {
        X11Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
        X11Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr));
        if (!geometry || !origin) {
            return std::nullopt;
        }
        // Left, right, top, bottom: the decorations the window manager put around the client.
        std::vector<std::uint32_t> extents = cardinals(window, atom("_NET_FRAME_EXTENTS"));
        extents.resize(4, 0);
        return XFrame{origin->dst_x - static_cast<int>(extents[0]),
                      origin->dst_y - static_cast<int>(extents[2]),
                      geometry->width + static_cast<int>(extents[0] + extents[1]),
                      geometry->height + static_cast<int>(extents[2] + extents[3])};
    }

    std::string title(xcb_window_t window) {
        std::string name = text(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
        return name.empty() ? text(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) : name;
    }

    // The class part of WM_CLASS.
    std::string windowClass(xcb_window_t window) {
        const std::string both = text(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        const std::size_t split = both.find('\0');
        if (split == std::string::npos) {
            return {};
        }
        return std::string(both.c_str() + split + 1);
    }

    std::optional<std::uint32_t> pid(xcb_window_t window) { return cardinal(window, atom("_NET_WM_PID")); }

    bool hidden(xcb_window_t window) { return hasState(window, "_NET_WM_STATE_HIDDEN"); }

    std::optional<std::uint32_t> desktop(xcb_window_t window) {
        return cardinal(window, atom("_NET_WM_DESKTOP"));
    }
    std::optional<std::uint32_t> currentDesktop() { return cardinal(root_, atom("_NET_CURRENT_DESKTOP")); }
    std::optional<xcb_window_t> activeWindow() { return cardinal(root_, atom("_NET_ACTIVE_WINDOW")); }

private:
    explicit XProbe(xcb_connection_t* c) : c_(c) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }

    xcb_atom_t atom(const char* name) {
        X11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    X11Reply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        return X11Reply<xcb_get_property_reply_t>(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, name, type, 0, 4096), nullptr));
    }

    std::vector<std::uint32_t> cardinals(xcb_window_t window, xcb_atom_t name,
                                         xcb_atom_t type = XCB_ATOM_CARDINAL) {
        auto reply = property(window, name, type);
        if (!reply || reply->format != 32) {
            return {};
        }
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        const auto count =
            static_cast<std::size_t>(std::max(0, xcb_get_property_value_length(reply.get()) / 4));
        return std::vector<std::uint32_t>(data, data + count);
    }

    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t name) {
        auto values = cardinals(window, name, XCB_GET_PROPERTY_TYPE_ANY);
        if (values.empty()) {
            return std::nullopt;
        }
        return values.front();
    }

    std::vector<xcb_window_t> windows(xcb_window_t window, xcb_atom_t name) {
        return cardinals(window, name, XCB_ATOM_WINDOW);
    }

    std::string text(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        auto reply = property(window, name, type);
        if (!reply || reply->format != 8) {
            return {};
        }
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

    bool hasState(xcb_window_t window, const char* state) {
        const xcb_atom_t wanted = atom(state);
        for (std::uint32_t value : cardinals(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM)) {
            if (value == wanted) {
                return true;
            }
        }
        return false;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
};

} // namespace sashwright::testing
