#include "Platforms/Linux/X11Windows.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace sashwright {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* raw) {
    return Reply<T>(raw, &std::free);
}

// Longest property read, in 32-bit units: far above any list a window manager keeps.
constexpr std::uint32_t propertyLength = 4096;

X11Error errorFrom(xcb_generic_error_t* error) {
    auto owned = own(error);
    if (owned && (owned->error_code == XCB_WINDOW || owned->error_code == XCB_DRAWABLE)) {
        return X11Error::gone;
    }
    return X11Error::failed;
}

// The property's reply, or why there is none. `type` XCB_ATOM_ANY accepts every type.
X11Result<std::shared_ptr<xcb_get_property_reply_t>>
readProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie, xcb_atom_t type) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* raw = xcb_get_property_reply(c, cookie, &error);
    if (raw == nullptr) {
        return errorFrom(error);
    }
    std::shared_ptr<xcb_get_property_reply_t> answer(raw, &std::free);
    if (answer->type == XCB_ATOM_NONE || (type != XCB_ATOM_ANY && answer->type != type)) {
        return X11Error::missing;
    }
    return answer;
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    return xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, propertyLength);
}

std::vector<std::uint32_t> values32(const xcb_get_property_reply_t& reply) {
    if (reply.format != 32) {
        return {};
    }
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(&reply));
    const int length = xcb_get_property_value_length(&reply) / 4;
    return std::vector<std::uint32_t>(data, data + std::max(0, length));
}

std::string text8(const xcb_get_property_reply_t& reply) {
    if (reply.format != 8) {
        return {};
    }
    const auto* data = static_cast<const char*>(xcb_get_property_value(&reply));
    return std::string(data, static_cast<std::size_t>(std::max(0, xcb_get_property_value_length(&reply))));
}

bool contains(const std::vector<std::uint32_t>& atoms, xcb_atom_t atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

} // namespace

X11Result<std::vector<std::uint32_t>> X11Windows::cardinals(xcb_window_t window, xcb_atom_t property,
                                                            xcb_atom_t type) {
    auto answer = readProperty(x11_.connection(), askProperty(x11_.connection(), window, property), type);
    if (!answer) {
        return answer.error();
    }
    auto values = values32(**answer);
    if ((*answer)->format != 32) {
        return X11Error::missing;
    }
    return values;
}

std::vector<xcb_window_t> X11Windows::clients() {
    return cardinals(x11_.root(), x11_.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW).value_or({});
}

std::vector<xcb_window_t> X11Windows::clientsInStackingOrder() {
    return cardinals(x11_.root(), x11_.ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW).value_or({});
}

X11Result<std::uint32_t> X11Windows::pid(xcb_window_t window) {
    auto values = cardinals(window, x11_.ewmh()->_NET_WM_PID, XCB_ATOM_CARDINAL);
    if (!values) {
        return values.error();
    }
    if (values->empty() || values->front() == 0) {
        return X11Error::missing;
    }
    return values->front();
}

X11Result<X11WindowClass> X11Windows::windowClass(xcb_window_t window) {
    auto answer = readProperty(x11_.connection(), askProperty(x11_.connection(), window, XCB_ATOM_WM_CLASS),
                               XCB_ATOM_STRING);
    if (!answer) {
        return answer.error();
    }
    // Two strings, each ending in NUL: the instance name, then the class name.
    const std::string raw = text8(**answer);
    const std::size_t end = raw.find('\0');
    if (end == std::string::npos) {
        return X11Error::missing;
    }
    std::string className = raw.substr(end + 1);
    if (auto classEnd = className.find('\0'); classEnd != std::string::npos) {
        className.resize(classEnd);
    }
    return X11WindowClass{raw.substr(0, end), std::move(className)};
}

X11Result<std::string> X11Windows::title(xcb_window_t window) {
    xcb_connection_t* c = x11_.connection();
    auto netName = askProperty(c, window, x11_.ewmh()->_NET_WM_NAME);
    auto wmName = askProperty(c, window, XCB_ATOM_WM_NAME);
    auto utf8 = readProperty(c, netName, x11_.ewmh()->UTF8_STRING);
    auto legacy = readProperty(c, wmName, XCB_ATOM_ANY);
    if (utf8) {
        return text8(**utf8);
    }
    if (legacy) {
        return text8(**legacy);
    }
    return utf8.error() == X11Error::missing ? legacy.error() : utf8.error();
}

X11Result<xcb_window_t> X11Windows::transientFor(xcb_window_t window) {
    auto values = cardinals(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    if (!values) {
        return values.error();
    }
    if (values->empty() || values->front() == XCB_NONE) {
        return X11Error::missing;
    }
    return values->front();
}

X11Result<X11WindowType> X11Windows::type(xcb_window_t window) {
    auto types = cardinals(window, x11_.ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM);
    if (!types) {
        if (types.error() != X11Error::missing) {
            return types.error();
        }
        auto parent = transientFor(window);
        if (!parent && parent.error() != X11Error::missing) {
            return parent.error();
        }
        return parent ? X11WindowType::dialog : X11WindowType::normal;
    }
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    const std::pair<xcb_atom_t, X11WindowType> known[] = {
        {e._NET_WM_WINDOW_TYPE_NORMAL, X11WindowType::normal},
        {e._NET_WM_WINDOW_TYPE_DIALOG, X11WindowType::dialog},
        {e._NET_WM_WINDOW_TYPE_UTILITY, X11WindowType::utility},
        {e._NET_WM_WINDOW_TYPE_SPLASH, X11WindowType::splash},
        {e._NET_WM_WINDOW_TYPE_TOOLBAR, X11WindowType::toolbar},
        {e._NET_WM_WINDOW_TYPE_MENU, X11WindowType::menu},
        {e._NET_WM_WINDOW_TYPE_DROPDOWN_MENU, X11WindowType::menu},
        {e._NET_WM_WINDOW_TYPE_POPUP_MENU, X11WindowType::menu},
        {e._NET_WM_WINDOW_TYPE_DOCK, X11WindowType::dock},
        {e._NET_WM_WINDOW_TYPE_DESKTOP, X11WindowType::desktop},
        {e._NET_WM_WINDOW_TYPE_NOTIFICATION, X11WindowType::notification},
    };
    // The list is in order of preference; the first type known here wins.
    for (std::uint32_t atom : *types) {
        for (const auto& [candidate, kind] : known) {
            if (atom == candidate) {
                return kind;
            }
        }
    }
    return types->empty() ? X11WindowType::normal : X11WindowType::other;
}

X11Result<X11AllowedActions> X11Windows::allowedActions(xcb_window_t window) {
    auto actions = cardinals(window, x11_.ewmh()->_NET_WM_ALLOWED_ACTIONS, XCB_ATOM_ATOM);
    if (!actions) {
        return actions.error();
    }
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    X11AllowedActions result;
    result.move = contains(*actions, e._NET_WM_ACTION_MOVE);
    result.resize = contains(*actions, e._NET_WM_ACTION_RESIZE);
    result.minimize = contains(*actions, e._NET_WM_ACTION_MINIMIZE);
    result.maximize = contains(*actions, e._NET_WM_ACTION_MAXIMIZE_HORZ) &&
                      contains(*actions, e._NET_WM_ACTION_MAXIMIZE_VERT);
    result.fullScreen = contains(*actions, e._NET_WM_ACTION_FULLSCREEN);
    result.close = contains(*actions, e._NET_WM_ACTION_CLOSE);
    return result;
}

X11Result<X11WindowStates> X11Windows::states(xcb_window_t window) {
    auto atoms = cardinals(window, x11_.ewmh()->_NET_WM_STATE, XCB_ATOM_ATOM);
    if (!atoms) {
        // No property means no states.
        return atoms.error() == X11Error::missing ? X11Result<X11WindowStates>(X11WindowStates{})
                                                  : X11Result<X11WindowStates>(atoms.error());
    }
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    X11WindowStates result;
    result.hidden = contains(*atoms, e._NET_WM_STATE_HIDDEN);
    result.fullScreen = contains(*atoms, e._NET_WM_STATE_FULLSCREEN);
    result.maximizedVertically = contains(*atoms, e._NET_WM_STATE_MAXIMIZED_VERT);
    result.maximizedHorizontally = contains(*atoms, e._NET_WM_STATE_MAXIMIZED_HORZ);
    result.modal = contains(*atoms, e._NET_WM_STATE_MODAL);
    result.sticky = contains(*atoms, e._NET_WM_STATE_STICKY);
    result.shaded = contains(*atoms, e._NET_WM_STATE_SHADED);
    return result;
}

X11Result<std::uint32_t> X11Windows::desktop(xcb_window_t window) {
    auto values = cardinals(window, x11_.ewmh()->_NET_WM_DESKTOP, XCB_ATOM_CARDINAL);
    if (!values) {
        return values.error();
    }
    if (values->empty()) {
        return X11Error::missing;
    }
    return values->front();
}

X11Result<X11SizeHints> X11Windows::sizeHints(xcb_window_t window) {
    auto values = cardinals(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    if (!values) {
        return values.error() == X11Error::missing ? X11Result<X11SizeHints>(X11SizeHints{})
                                                   : X11Result<X11SizeHints>(values.error());
    }
    // Old clients write a shorter record; read what is there.
    const std::vector<std::uint32_t>& v = *values;
    auto at = [&](std::size_t index) { return index < v.size() ? static_cast<std::int32_t>(v[index]) : 0; };
    const std::uint32_t flags = v.empty() ? 0 : v[0];
    std::optional<X11Size> minimum;
    std::optional<X11Size> maximum;
    std::optional<X11Size> base;
    if ((flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) != 0 && v.size() >= 7) {
        minimum = X11Size{at(5), at(6)};
    }
    if ((flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) != 0 && v.size() >= 9) {
        maximum = X11Size{at(7), at(8)};
    }
    if ((flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) != 0 && v.size() >= 17) {
        base = X11Size{at(15), at(16)};
    }
    std::optional<X11Size> increment;
    if ((flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) != 0 && v.size() >= 11 && (at(9) > 1 || at(10) > 1)) {
        increment = X11Size{std::max(1, at(9)), std::max(1, at(10))};
    }
    // A window manager takes the base size as the minimum when no minimum is given.
    if (!minimum && base) {
        minimum = base;
    }
    if (minimum && minimum->width <= 0 && minimum->height <= 0) {
        minimum.reset();
    }
    if (maximum && (maximum->width <= 0 || maximum->height <= 0)) {
        maximum.reset();
    }
    return X11SizeHints{minimum, maximum, increment};
}

X11Result<X11FrameExtents> X11Windows::frameExtents(xcb_window_t window) {
    auto values = cardinals(window, x11_.ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
    if (!values) {
        return values.error() == X11Error::missing ? X11Result<X11FrameExtents>(X11FrameExtents{})
                                                   : X11Result<X11FrameExtents>(values.error());
    }
    if (values->size() < 4) {
        return X11FrameExtents{};
    }
    const auto& v = *values;
    return X11FrameExtents{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                           static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3])};
}

X11Result<X11Rect> X11Windows::clientGeometry(xcb_window_t window) {
    xcb_connection_t* c = x11_.connection();
    auto geometryCookie = xcb_get_geometry(c, window);
    auto translateCookie = xcb_translate_coordinates(c, window, x11_.root(), 0, 0);
    xcb_generic_error_t* geometryError = nullptr;
    xcb_generic_error_t* translateError = nullptr;
    auto geometry = own(xcb_get_geometry_reply(c, geometryCookie, &geometryError));
    auto origin = own(xcb_translate_coordinates_reply(c, translateCookie, &translateError));
    if (!geometry || !origin) {
        X11Error first = !geometry ? errorFrom(geometryError) : errorFrom(translateError);
        std::free(!geometry ? translateError : geometryError);
        return first;
    }
    return X11Rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

X11Result<X11Rect> X11Windows::frame(xcb_window_t window) {
    // Extents change with the window's state (full screen drops them), so they are read anew.
    xcb_connection_t* c = x11_.connection();
    auto extentsCookie = askProperty(c, window, x11_.ewmh()->_NET_FRAME_EXTENTS);
    auto client = clientGeometry(window);
    auto extentsReply = readProperty(c, extentsCookie, XCB_ATOM_CARDINAL);
    if (!client) {
        return client.error();
    }
    X11FrameExtents extents;
    if (extentsReply) {
        auto v = values32(**extentsReply);
        if (v.size() >= 4) {
            extents = {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                       static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3])};
        }
    } else if (extentsReply.error() != X11Error::missing) {
        return extentsReply.error();
    }
    return X11Rect{client->x - extents.left, client->y - extents.top,
                   client->width + extents.left + extents.right,
                   client->height + extents.top + extents.bottom};
}

std::optional<std::uint32_t> X11Windows::currentDesktop() {
    auto values = cardinals(x11_.root(), x11_.ewmh()->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
    if (!values || values->empty()) {
        return std::nullopt;
    }
    return values->front();
}

std::optional<xcb_window_t> X11Windows::activeWindow() {
    auto values = cardinals(x11_.root(), x11_.ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
    if (!values || values->empty() || values->front() == XCB_NONE) {
        return std::nullopt;
    }
    return values->front();
}

std::optional<X11Error> X11Windows::exists(xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    auto geometry =
        own(xcb_get_geometry_reply(x11_.connection(), xcb_get_geometry(x11_.connection(), window), &error));
    if (!geometry) {
        return errorFrom(error);
    }
    return std::nullopt;
}

void X11Windows::sendToRoot(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::memcpy(message.data.data32, data, sizeof(data));
    xcb_send_event(x11_.connection(), 0, x11_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
}

namespace {

// Source indication 2: the request comes from a pager-like tool acting for the user, which
// window managers honour without focus-stealing checks.
constexpr std::uint32_t sourcePager = 2;
constexpr std::uint32_t stateRemove = 0;
constexpr std::uint32_t stateAdd = 1;
// How long a frame write waits for the window manager to take a window out of maximised state.
constexpr std::chrono::milliseconds maximisedStateTimeout{250};

} // namespace

std::optional<X11Error> X11Windows::setFrame(xcb_window_t window, const X11Rect& outer) {
    auto current = states(window);
    if (!current) {
        return current.error();
    }
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    if (current->maximized()) {
        // A maximised window ignores moves, and its decorations are thinner: leave that state
        // first and use the extents of the plain window.
        // The window manager updates the state before the extents, so wait for both.
        const X11FrameExtents maximisedExtents = frameExtents(window).value_or({});
        sendToRoot(
            window, e._NET_WM_STATE,
            {stateRemove, e._NET_WM_STATE_MAXIMIZED_VERT, e._NET_WM_STATE_MAXIMIZED_HORZ, sourcePager, 0});
        x11_.flush();
        const auto deadline = std::chrono::steady_clock::now() + maximisedStateTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto now = states(window);
            if (!now) {
                return now.error();
            }
            if (!now->maximized() && frameExtents(window).value_or(maximisedExtents) != maximisedExtents) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    auto extents = frameExtents(window);
    if (!extents) {
        return extents.error();
    }
    // x and y place the outer frame's top-left corner (NorthWest gravity); width and height
    // are the client area's.
    const std::int32_t width = std::max(1, outer.width - extents->left - extents->right);
    const std::int32_t height = std::max(1, outer.height - extents->top - extents->bottom);
    const std::uint32_t flags = XCB_GRAVITY_NORTH_WEST | (0xFU << 8) | (sourcePager << 12);
    sendToRoot(window, e._NET_MOVERESIZE_WINDOW,
               {flags, static_cast<std::uint32_t>(outer.x), static_cast<std::uint32_t>(outer.y),
                static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
    x11_.flush();
    return std::nullopt;
}

std::optional<X11Error> X11Windows::activate(xcb_window_t window) {
    if (auto error = exists(window)) {
        return error;
    }
    sendToRoot(window, x11_.ewmh()->_NET_ACTIVE_WINDOW, {sourcePager, XCB_CURRENT_TIME, XCB_NONE, 0, 0});
    x11_.flush();
    return std::nullopt;
}

std::optional<X11Error> X11Windows::minimize(xcb_window_t window) {
    if (auto error = exists(window)) {
        return error;
    }
    sendToRoot(window, x11_.atom("WM_CHANGE_STATE"), {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
    x11_.flush();
    return std::nullopt;
}

std::optional<X11Error> X11Windows::setFullScreen(xcb_window_t window, bool fullScreen) {
    if (auto error = exists(window)) {
        return error;
    }
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    sendToRoot(window, e._NET_WM_STATE,
               {fullScreen ? stateAdd : stateRemove, e._NET_WM_STATE_FULLSCREEN, 0, sourcePager, 0});
    x11_.flush();
    return std::nullopt;
}

std::optional<X11Error> X11Windows::close(xcb_window_t window) {
    if (auto error = exists(window)) {
        return error;
    }
    sendToRoot(window, x11_.ewmh()->_NET_CLOSE_WINDOW, {XCB_CURRENT_TIME, sourcePager, 0, 0, 0});
    x11_.flush();
    return std::nullopt;
}

std::optional<X11Error> X11Windows::watch(xcb_window_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_void_cookie_t cookie =
        xcb_change_window_attributes_checked(x11_.connection(), window, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(x11_.connection(), cookie)) {
        return errorFrom(error);
    }
    return std::nullopt;
}

} // namespace sashwright
