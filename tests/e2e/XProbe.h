#pragma once

// What the X server reports about the managed windows, read over a connection of the test's own
// with nothing but xcb: the end-to-end tests judge the program by this, never by its own
// reading of the display. The same connection plays the user's mouse and keyboard (XTEST), each
// step taken by the server before the call returns.

#include "Platforms/Linux/X11Reply.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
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

    // The first rectangle of `_NET_WORKAREA`: the screen less the window manager's panels.
    std::optional<XFrame> workArea() {
        std::vector<std::uint32_t> area = cardinals(root_, atom("_NET_WORKAREA"));
        if (area.size() < 4) {
            return std::nullopt;
        }
        return XFrame{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                      static_cast<int>(area[3])};
    }

    // A panel along the top edge of `monitor`, `height` pixels tall, reserving a strip as tall
    // of its monitor only (`_NET_WM_STRUT_PARTIAL`), as a desktop's panel does. It stays until
    // the probe disconnects.
    xcb_window_t panel(const XFrame& monitor, int height) {
        const xcb_window_t window = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, static_cast<std::int16_t>(monitor.x),
                          static_cast<std::int16_t>(monitor.y), static_cast<std::uint16_t>(monitor.width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                            1, &dock);
        reserveTop(window, monitor.x, monitor.width, height);
        xcb_map_window(c_, window);
        xcb_flush(c_);
        return window;
    }

    // Says which strip along the top a panel reserves: `height` pixels over `width` from `x`.
    // A panel says it again where the window manager moved it.
    void reserveTop(xcb_window_t window, int x, int width, int height) {
        // left, right, top, bottom, then the start and end of each strip.
        const std::uint32_t struts[12] = {0,
                                          0,
                                          static_cast<std::uint32_t>(height),
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          static_cast<std::uint32_t>(x),
                                          static_cast<std::uint32_t>(x + width - 1),
                                          0,
                                          0};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, 12, struts);
        xcb_flush(c_);
    }

    // Asks the window manager to take `window` into full screen or out of it, as a pager does.
    void setFullScreen(xcb_window_t window, bool fullScreen) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_WM_STATE");
        message.data.data32[0] = fullScreen ? 1 : 0;
        message.data.data32[1] = atom("_NET_WM_STATE_FULLSCREEN");
        message.data.data32[3] = 2;
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
    }

    bool fullScreen(xcb_window_t window) { return hasState(window, "_NET_WM_STATE_FULLSCREEN"); }

    // The first managed window whose WM_CLASS class is `name`.
    xcb_window_t clientOfClass(const std::string& name) {
        for (xcb_window_t window : clients()) {
            if (windowClass(window) == name) {
                return window;
            }
        }
        return XCB_NONE;
    }

    // A window the window manager does not manage (a child of the root, such as an overlay),
    // found by its WM_NAME.
    xcb_window_t topLevelNamed(const std::string& name) {
        X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
        if (!tree) {
            return XCB_NONE;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (text(children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING) == name ||
                text(children[i], atom("_NET_WM_NAME"), atom("UTF8_STRING")) == name) {
                return children[i];
            }
        }
        return XCB_NONE;
    }

    // A window's own rectangle on the root, without decorations, when it is mapped.
    std::optional<XFrame> viewableGeometry(xcb_window_t window) {
        X11Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
        X11Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
        X11Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || !origin) {
            return std::nullopt;
        }
        return XFrame{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    }

    // The child of the root that the server shows at (x, y): what a click there lands on.
    xcb_window_t topLevelAt(int px, int py) {
        X11Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
            c_,
            xcb_translate_coordinates(c_, root_, root_, static_cast<std::int16_t>(px), static_cast<std::int16_t>(py)),
            nullptr));
        return at ? at->child : static_cast<xcb_window_t>(XCB_NONE);
    }

    // The child of the root that holds `window`: its frame, where a window manager put one.
    xcb_window_t topLevelOf(xcb_window_t window) {
        while (window != XCB_NONE) {
            X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
            if (!tree) {
                return XCB_NONE;
            }
            if (tree->parent == root_) {
                return window;
            }
            window = tree->parent;
        }
        return XCB_NONE;
    }

    // Whether the window's bounding shape covers the point (window coordinates).
    bool shapeCovers(xcb_window_t window, int x, int y) {
        X11Reply<xcb_shape_get_rectangles_reply_t> shape(xcb_shape_get_rectangles_reply(
            c_, xcb_shape_get_rectangles(c_, window, XCB_SHAPE_SK_BOUNDING), nullptr));
        if (!shape) {
            return false;
        }
        const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(shape.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape.get()); ++i) {
            const xcb_rectangle_t& r = rectangles[i];
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) {
                return true;
            }
        }
        return false;
    }

    // ---- the user's hand ---------------------------------------------------------------------

    // Moves the pointer to (x, y) on the root; returns once the server has moved it.
    void movePointer(int px, int py) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(px),
                            static_cast<std::int16_t>(py), 0);
        sync();
    }

    // Presses or releases a mouse button; returns once the server has taken it.
    void button(std::uint8_t number, bool down) {
        xcb_test_fake_input(c_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, number, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        sync();
    }

    // Presses or releases the first key that types `keysym`; false when the keyboard has none.
    bool key(xcb_keysym_t keysym, bool down) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        if (code == 0) {
            return false;
        }
        xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        sync();
        return true;
    }

    // Where the server has the pointer, on the root.
    std::optional<std::pair<int, int>> pointer() {
        X11Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr));
        if (!reply) {
            return std::nullopt;
        }
        return std::pair{static_cast<int>(reply->root_x), static_cast<int>(reply->root_y)};
    }

    // Whether another client holds the keyboard (a pop-up menu grabs it once it takes keys).
    bool keyboardGrabbedElsewhere() {
        X11Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
            c_, xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
            sync();
            return false;
        }
        return reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }

    // Whether another client holds the pointer: a window manager does from the start of a move
    // or resize until it has carried out the drop.
    bool pointerGrabbedElsewhere() {
        X11Reply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(
            c_,
            xcb_grab_pointer(c_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                             XCB_CURRENT_TIME),
            nullptr));
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
            sync();
            return false;
        }
        return reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }

    // A round trip: everything sent before it has been carried out by the server.
    void sync() {
        X11Reply<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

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
