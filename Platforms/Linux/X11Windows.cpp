/*
 * Reads the ICCCM and EWMH state of top-level windows through an X11Connection and sends the
 * window manager requests to change it. Helpers in the anonymous namespace turn property replies
 * into X11Result values: missing when a property is absent or has the wrong type or format, gone
 * when the server reports the window unknown, and failed otherwise. The X11Windows methods pair
 * those helpers with their requests. The batch facts method sends every request for every window
 * before awaiting any reply, then fills one X11WindowFacts per window, starting from previous
 * facts when only some parts are stale. Changes go to the root window as client messages and are
 * then flushed.
 */
#include "Platforms/Linux/X11Windows.h"

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace sashwright {

namespace {

// Longest property read, in 32-bit units: far above any list a window manager keeps, and a
// bound on what a hostile client can make the program read (a title of a megabyte).
constexpr std::uint32_t propertyLength = 4096;

// BadWindow or BadDrawable means the window no longer exists; any other error, or no error object
// at all, is a plain failure.
X11Error errorFrom(const X11Reply<xcb_generic_error_t>& error) {
    if (error && (error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE)) {
        return X11Error::gone;
    }
    return X11Error::failed;
}

// The property's reply, or why there is none. `type` XCB_ATOM_ANY accepts every type.
X11Result<std::shared_ptr<xcb_get_property_reply_t>>
readProperty(X11Connection& x11, xcb_get_property_cookie_t cookie, xcb_atom_t type) {
    X11Reply<xcb_generic_error_t> error;
    std::shared_ptr<xcb_get_property_reply_t> answer = x11.reply(xcb_get_property_reply, cookie, &error);
    if (!answer) {
        return errorFrom(error);
    }
    // A reply of type NONE means the property is not set; a set property of an unwanted type also
    // counts as absent, so no caller parses data of an unexpected layout.
    if (answer->type == XCB_ATOM_NONE || (type != XCB_ATOM_ANY && answer->type != type)) {
        return X11Error::missing;
    }
    return answer;
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                      std::uint32_t length = propertyLength) {
    // delete is 0 and the type is ANY, so the server returns the property whatever its type, cut
    // to `length` 32-bit units; type checks happen on the reply instead.
    return xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, length);
}

// A window's name in a read of everything: enough to tell windows apart in a log, and a bound
// on what every read of a window with a huge title moves.
constexpr std::uint32_t nameLength = 256;

// Divides the byte length by 4, e.g. 12 bytes give 3 values; any format other than 32 gives an
// empty vector, and the max with 0 keeps a negative length from building a range.
std::vector<std::uint32_t> values32(const xcb_get_property_reply_t& reply) {
    if (reply.format != 32) {
        return {};
    }
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(&reply));
    const int length = xcb_get_property_value_length(&reply) / 4;
    return std::vector<std::uint32_t>(data, data + std::max(0, length));
}

// Keeps the 8-bit data as it stands, embedded NULs included, which classOf relies on; other
// formats give an empty string.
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

namespace {

using Property = X11Result<std::shared_ptr<xcb_get_property_reply_t>>;

// 32-bit values of a property of the given type, or why there are none.
X11Result<std::vector<std::uint32_t>> cardinalsOf(const Property& answer) {
    // An earlier error passes through unchanged; a property in another format is reported as
    // missing rather than failed.
    if (!answer) {
        return answer.error();
    }
    if ((*answer)->format != 32) {
        return X11Error::missing;
    }
    return values32(**answer);
}

// Narrows an already read reply to one type, so a single any-type request can serve readers that
// want different types; errors pass through untouched.
Property typed(const Property& answer, xcb_atom_t type) {
    if (answer && type != XCB_ATOM_ANY && (*answer)->type != type) {
        return X11Error::missing;
    }
    return answer;
}

X11Result<std::uint32_t> pidOf(const Property& answer) {
    auto values = cardinalsOf(typed(answer, XCB_ATOM_CARDINAL));
    if (!values) {
        return values.error();
    }
    // An empty list or a zero value is reported as missing, the same as an absent property.
    if (values->empty() || values->front() == 0) {
        return X11Error::missing;
    }
    return values->front();
}

X11Result<X11WindowClass> classOf(const Property& answer) {
    auto text = typed(answer, XCB_ATOM_STRING);
    if (!text) {
        return text.error();
    }
    // Two strings, each ending in NUL: the instance name, then the class name.
    const std::string raw = text8(**text);
    // For the bytes "xterm\0XTerm\0", end is 5, the instance is "xterm" and the rest, cut at its
    // NUL, gives "XTerm"; data without any NUL counts as missing.
    const std::size_t end = raw.find('\0');
    if (end == std::string::npos) {
        return X11Error::missing;
    }
    std::string className = raw.substr(end + 1);
    // A class name that lacks its closing NUL, for instance because the read was cut short, is
    // kept whole.
    if (auto classEnd = className.find('\0'); classEnd != std::string::npos) {
        className.resize(classEnd);
    }
    return X11WindowClass{raw.substr(0, end), std::move(className)};
}

// Takes `_NET_WM_NAME` only when it is typed UTF8_STRING, else WM_NAME of any type, read as raw
// 8-bit text; when both fail, WM_NAME's error is reported only if the modern name was merely
// missing, so a gone or failed read is not hidden behind a missing.
X11Result<std::string> titleOf(const Property& netName, const Property& wmName, xcb_atom_t utf8) {
    auto modern = typed(netName, utf8);
    if (modern) {
        return text8(**modern);
    }
    if (wmName) {
        return text8(**wmName);
    }
    return modern.error() == X11Error::missing ? wmName.error() : modern.error();
}

// Also reads the client-leader property, which likewise holds one WINDOW value; an empty list or
// None counts as missing.
X11Result<xcb_window_t> transientOf(const Property& answer) {
    auto values = cardinalsOf(typed(answer, XCB_ATOM_WINDOW));
    if (!values) {
        return values.error();
    }
    if (values->empty() || values->front() == XCB_NONE) {
        return X11Error::missing;
    }
    return values->front();
}

X11Result<X11WindowType> typeOf(const xcb_ewmh_connection_t& e, const Property& types,
                                const Property& transient) {
    auto atoms = cardinalsOf(typed(types, XCB_ATOM_ATOM));
    if (!atoms) {
        // Only an absent type list falls back to the transient rule; any other failure, such as
        // the window being gone, is returned as it is.
        if (atoms.error() != X11Error::missing) {
            return atoms.error();
        }
        auto parent = transientOf(transient);
        if (!parent && parent.error() != X11Error::missing) {
            return parent.error();
        }
        return parent ? X11WindowType::dialog : X11WindowType::normal;
    }
    // DROPDOWN_MENU and POPUP_MENU fold into menu, so three EWMH atoms map to one kind.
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
    for (std::uint32_t atom : *atoms) {
        for (const auto& [candidate, kind] : known) {
            if (atom == candidate) {
                return kind;
            }
        }
    }
    // Types from an extension of the convention come with a basic one to fall back on; a
    // list of only unknown types is read as no list, the way window managers read it: a
    // transient window is a dialog, any other managed top-level window a normal one.
    auto parent = transientOf(transient);
    if (!parent && parent.error() != X11Error::missing) {
        return parent.error();
    }
    return parent ? X11WindowType::dialog : X11WindowType::normal;
}

X11Result<X11AllowedActions> actionsOf(const xcb_ewmh_connection_t& e, const Property& answer) {
    auto actions = cardinalsOf(typed(answer, XCB_ATOM_ATOM));
    if (!actions) {
        // Unlike states and hints, an absent action list is reported as missing, so callers can
        // tell an unknown set of actions from an empty one.
        return actions.error();
    }
    X11AllowedActions result;
    result.move = contains(*actions, e._NET_WM_ACTION_MOVE);
    result.resize = contains(*actions, e._NET_WM_ACTION_RESIZE);
    result.minimize = contains(*actions, e._NET_WM_ACTION_MINIMIZE);
    // Maximising covers both axes, so it counts as allowed only when both the horizontal and the
    // vertical action are listed.
    result.maximize = contains(*actions, e._NET_WM_ACTION_MAXIMIZE_HORZ) &&
                      contains(*actions, e._NET_WM_ACTION_MAXIMIZE_VERT);
    result.fullScreen = contains(*actions, e._NET_WM_ACTION_FULLSCREEN);
    result.close = contains(*actions, e._NET_WM_ACTION_CLOSE);
    return result;
}

X11Result<X11WindowStates> statesOf(const xcb_ewmh_connection_t& e, const Property& answer) {
    auto atoms = cardinalsOf(typed(answer, XCB_ATOM_ATOM));
    if (!atoms) {
        // No property means no states.
        return atoms.error() == X11Error::missing ? X11Result<X11WindowStates>(X11WindowStates{})
                                                  : X11Result<X11WindowStates>(atoms.error());
    }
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

X11Result<std::uint32_t> desktopOf(const Property& answer) {
    auto values = cardinalsOf(typed(answer, XCB_ATOM_CARDINAL));
    if (!values) {
        return values.error();
    }
    // The first value is returned unfiltered; an empty list counts as missing.
    if (values->empty()) {
        return X11Error::missing;
    }
    return values->front();
}

X11Result<X11SizeHints> hintsOf(const Property& answer) {
    auto values = cardinalsOf(typed(answer, XCB_ATOM_WM_SIZE_HINTS));
    if (!values) {
        return values.error() == X11Error::missing ? X11Result<X11SizeHints>(X11SizeHints{})
                                                   : X11Result<X11SizeHints>(values.error());
    }
    // Old clients write a shorter record; read what is there.
    const std::vector<std::uint32_t>& v = *values;
    auto at = [&](std::size_t index) { return index < v.size() ? static_cast<std::int32_t>(v[index]) : 0; };
    // Indices follow the ICCCM WM_SIZE_HINTS layout: flags at 0, minimum at 5 and 6, maximum at 7
    // and 8, increments at 9 and 10, base at 15 and 16. Each field is taken only when its flag is
    // set and the record is long enough to hold it.
    const std::uint32_t flags = v.empty() ? 0 : v[0];
    X11SizeHints hints;
    if ((flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) != 0 && v.size() >= 7) {
        hints.minimum = X11Size{at(5), at(6)};
    }
    if ((flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) != 0 && v.size() >= 9) {
        hints.maximum = X11Size{at(7), at(8)};
    }
    if ((flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) != 0 && v.size() >= 17) {
        hints.base = X11Size{at(15), at(16)};
    }
    // Increments of 1 or less on both axes mean free resizing and leave the field unset; otherwise
    // each axis is raised to at least 1, e.g. (0, 12) becomes (1, 12).
    if ((flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) != 0 && v.size() >= 11 && (at(9) > 1 || at(10) > 1)) {
        hints.increment = X11Size{std::max(1, at(9)), std::max(1, at(10))};
    }
    // A window manager takes the base size as the minimum when no minimum is given.
    if (!hints.minimum && hints.base) {
        hints.minimum = hints.base;
    }
    // A minimum is dropped only when both sides are non-positive, but a maximum is dropped when
    // either side is, e.g. a maximum of (800, 0) sets no bound at all.
    if (hints.minimum && hints.minimum->width <= 0 && hints.minimum->height <= 0) {
        hints.minimum.reset();
    }
    if (hints.maximum && (hints.maximum->width <= 0 || hints.maximum->height <= 0)) {
        hints.maximum.reset();
    }
    return hints;
}

X11Result<X11FrameExtents> extentsOf(const Property& answer) {
    auto values = cardinalsOf(typed(answer, XCB_ATOM_CARDINAL));
    if (!values) {
        // Without the property there are no decorations to count.
        return values.error() == X11Error::missing ? X11Result<X11FrameExtents>(X11FrameExtents{})
                                                   : X11Result<X11FrameExtents>(values.error());
    }
    // A record with fewer than four values is read as no decorations rather than as an error.
    if (values->size() < 4) {
        return X11FrameExtents{};
    }
    const auto& v = *values;
    return X11FrameExtents{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                           static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3])};
}

// The local process in an answer to a client-id query; none when the server does not know one.
std::optional<std::uint32_t> creatorOf(const X11Reply<xcb_res_query_client_ids_reply_t>& answer) {
    if (!answer) {
        return std::nullopt;
    }
    for (auto it = xcb_res_query_client_ids_ids_iterator(answer.get()); it.rem > 0;
         xcb_res_client_id_value_next(&it)) {
        // Only entries carrying the local-client-pid mask with at least one value are looked at;
        // the first usable pid wins.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
            const std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
            // The server answers -1 for a client whose process it cannot tell.
            if (pid != 0 && pid != 0xFFFFFFFFU) {
                return pid;
            }
        }
    }
    return std::nullopt;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    // Passing each byte as unsigned char keeps tolower defined for bytes above 127.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string hex(xcb_window_t window) {
    // Sixteen bytes hold "0x", up to eight hex digits of a 32-bit id and the NUL, e.g.
    // "0x3a00007".
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<unsigned>(window));
    return buffer;
}

} // namespace

// Compares case-insensitively; a short name matches a qualified one by its first label, e.g.
// "Host" matches "host.lan", but "host.a" and "host.b" do not, and an empty name never matches.
bool sameHost(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) {
        return false;
    }
    const std::string left = lowered(a);
    const std::string right = lowered(b);
    if (left == right) {
        return true;
    }
    const auto leftDot = left.find('.');
    const auto rightDot = right.find('.');
    if ((leftDot == std::string::npos) == (rightDot == std::string::npos)) {
        return false; // both short, or both qualified: they differ
    }
    return left.substr(0, leftDot) == right.substr(0, rightDot);
}

// A pid from `_NET_WM_PID` is trusted when WM_CLIENT_MACHINE names this host, unless it claims
// this process while the server reports another creator. Next come the server-reported creator,
// then a pid with no machine given that is not this process. Failing all of them, windows are
// grouped by client leader, then class name, then the window itself.
X11Owner ownerOf(const X11WindowFacts& facts, xcb_window_t window, std::string_view host,
                 std::uint32_t ownPid) {
    const bool claimsLocal = facts.pid != 0 && sameHost(facts.clientMachine, host);
    // Only a window this process made may say it is this program's.
    const bool claimHolds = facts.pid != ownPid || !facts.creatorPid || *facts.creatorPid == ownPid;
    X11Owner owner;
    if (claimsLocal && claimHolds) {
        owner.pid = facts.pid;
    } else if (facts.creatorPid) {
        owner.pid = *facts.creatorPid;
    } else if (facts.pid != 0 && facts.pid != ownPid && facts.clientMachine.empty()) {
        owner.pid = facts.pid;
    } else if (facts.leader != XCB_NONE) {
        owner.group = "leader " + hex(facts.leader);
    } else if (!facts.windowClass.className.empty()) {
        owner.group = "class " + facts.windowClass.className;
    } else {
        owner.group = "window " + hex(window);
    }
    // Ownership follows the chosen pid only, so a window whose claim was set aside for its creator
    // is counted as this program's only if that creator is this process.
    owner.own = owner.pid == ownPid;
    return owner;
}

X11Result<std::vector<std::uint32_t>> X11Windows::cardinals(xcb_window_t window, xcb_atom_t property,
                                                            xcb_atom_t type) {
    // Absent, wrongly typed or non-32-bit properties come back as missing.
    return cardinalsOf(readProperty(x11_, askProperty(x11_.connection(), window, property), type));
}

std::vector<xcb_window_t> X11Windows::clients() {
    // Any failure, an absent list included, gives an empty list.
    return cardinals(x11_.root(), x11_.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW).value_or({});
}

std::vector<xcb_window_t> X11Windows::clientsInStackingOrder() {
    return cardinals(x11_.root(), x11_.ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW).value_or({});
}

Property X11Windows::property(xcb_window_t window, xcb_atom_t atom) {
    return readProperty(x11_, askProperty(x11_.connection(), window, atom), XCB_ATOM_ANY);
}

X11Result<std::uint32_t> X11Windows::pid(xcb_window_t window) {
    return pidOf(property(window, x11_.ewmh()->_NET_WM_PID));
}

X11Result<X11WindowClass> X11Windows::windowClass(xcb_window_t window) {
    return classOf(property(window, XCB_ATOM_WM_CLASS));
}

X11Result<std::string> X11Windows::title(xcb_window_t window) {
    xcb_connection_t* c = x11_.connection();
    auto netName = askProperty(c, window, x11_.ewmh()->_NET_WM_NAME);
    auto wmName = askProperty(c, window, XCB_ATOM_WM_NAME);
    // Both requests go out before either answer is awaited, so the two reads cost a single round
    // trip; type does the same.
    auto modern = readProperty(x11_, netName, XCB_ATOM_ANY);
    auto legacy = readProperty(x11_, wmName, XCB_ATOM_ANY);
    return titleOf(modern, legacy, x11_.ewmh()->UTF8_STRING);
}

X11Result<xcb_window_t> X11Windows::transientFor(xcb_window_t window) {
    return transientOf(property(window, XCB_ATOM_WM_TRANSIENT_FOR));
}

X11Result<X11WindowType> X11Windows::type(xcb_window_t window) {
    xcb_connection_t* c = x11_.connection();
    auto types = askProperty(c, window, x11_.ewmh()->_NET_WM_WINDOW_TYPE);
    auto transient = askProperty(c, window, XCB_ATOM_WM_TRANSIENT_FOR);
    auto typesAnswer = readProperty(x11_, types, XCB_ATOM_ANY);
    auto transientAnswer = readProperty(x11_, transient, XCB_ATOM_ANY);
    return typeOf(*x11_.ewmh(), typesAnswer, transientAnswer);
}

X11Result<X11AllowedActions> X11Windows::allowedActions(xcb_window_t window) {
    return actionsOf(*x11_.ewmh(), property(window, x11_.ewmh()->_NET_WM_ALLOWED_ACTIONS));
}

X11Result<X11WindowStates> X11Windows::states(xcb_window_t window) {
    return statesOf(*x11_.ewmh(), property(window, x11_.ewmh()->_NET_WM_STATE));
}

X11Result<std::uint32_t> X11Windows::desktop(xcb_window_t window) {
    return desktopOf(property(window, x11_.ewmh()->_NET_WM_DESKTOP));
}

X11Result<X11SizeHints> X11Windows::sizeHints(xcb_window_t window) {
    return hintsOf(property(window, XCB_ATOM_WM_NORMAL_HINTS));
}

X11Result<X11FrameExtents> X11Windows::frameExtents(xcb_window_t window) {
    return extentsOf(property(window, x11_.ewmh()->_NET_FRAME_EXTENTS));
}

X11Result<X11Rect> X11Windows::clientGeometry(xcb_window_t window) {
    xcb_connection_t* c = x11_.connection();
    auto geometryCookie = xcb_get_geometry(c, window);
    // get_geometry gives x and y relative to the parent, so the origin is found by translating the
    // client's (0, 0) into root coordinates instead.
    auto translateCookie = xcb_translate_coordinates(c, window, x11_.root(), 0, 0);
    X11Reply<xcb_generic_error_t> geometryError;
    X11Reply<xcb_generic_error_t> translateError;
    auto geometry = x11_.reply(xcb_get_geometry_reply, geometryCookie, &geometryError);
    auto origin = x11_.reply(xcb_translate_coordinates_reply, translateCookie, &translateError);
    if (!geometry || !origin) {
        // The geometry error is reported first when both requests fail.
        return !geometry ? errorFrom(geometryError) : errorFrom(translateError);
    }
    return X11Rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

X11Result<X11Rect> X11Windows::frame(xcb_window_t window) {
    // Extents change with the window's state (full screen drops them), so they are read anew.
    auto extentsCookie = askProperty(x11_.connection(), window, x11_.ewmh()->_NET_FRAME_EXTENTS);
    auto client = clientGeometry(window);
    auto extents = extentsOf(readProperty(x11_, extentsCookie, XCB_ATOM_ANY));
    if (!client) {
        return client.error();
    }
    if (!extents) {
        return extents.error();
    }
    // Only client and extents are filled in before facts.frame() is asked for the rectangle.
    X11WindowFacts facts;
    facts.client = *client;
    facts.extents = *extents;
    return facts.frame();
}

X11Result<X11WindowFacts> X11Windows::facts(xcb_window_t window) {
    // The batch returns one answer per window, so for one window front() exists.
    return std::move(facts(std::vector<xcb_window_t>{window}).front());
}

std::vector<X11Result<X11WindowFacts>> X11Windows::facts(const std::vector<xcb_window_t>& windows) {
    std::vector<Stale> whole;
    whole.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        // Marked fully stale with no previous facts, which the batch reads as a request for every
        // part.
        whole.push_back(Stale{window, X11FactPart::all, nullptr});
    }
    return facts(whole);
}

std::vector<X11Result<X11WindowFacts>> X11Windows::facts(const std::vector<Stale>& windows) {
    xcb_connection_t* c = x11_.connection();
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    // A cookie of sequence 0 was not asked for.
    struct Asked {
        std::uint16_t parts = 0;
        xcb_get_geometry_cookie_t geometry{};
        xcb_translate_coordinates_cookie_t origin{};
        xcb_query_tree_cookie_t tree{};
        xcb_get_property_cookie_t extents{}, pid{}, windowClass{}, types{}, transient{}, states{}, actions{},
            hints{}, netName{}, wmName{}, desktop{}, machine{}, leader{};
        // Set only when the X-Resource client-id query is sent.
        std::optional<xcb_res_query_client_ids_cookie_t> creator;
    };
    // Creator pids are asked for only when the connection reports client-id support.
    const bool clientIds = x11_.hasClientIds();
    // Every request of every window goes out before the first answer is awaited. The
    // properties asked for are the ones `factPartsOf` names.
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (const Stale& stale : windows) {
        const xcb_window_t window = stale.window;
        Asked a;
        // Without previous facts there is nothing to keep, so every part is read whatever was
        // marked stale.
        a.parts = stale.previous != nullptr ? stale.parts : X11FactPart::all;
        if ((a.parts & X11FactPart::geometry) != 0) {
            a.geometry = xcb_get_geometry(c, window);
            a.origin = xcb_translate_coordinates(c, window, x11_.root(), 0, 0);
            // The tree query supplies the parent kept in facts.parent; its failure alone does not
            // fail the window.
            a.tree = xcb_query_tree(c, window);
        }
        auto ask = [&](std::uint16_t part, xcb_get_property_cookie_t& cookie, xcb_atom_t property,
                       std::uint32_t length = propertyLength) {
            if ((a.parts & part) != 0) {
                cookie = askProperty(c, window, property, length);
            }
        };
        ask(X11FactPart::extents, a.extents, e._NET_FRAME_EXTENTS);
        ask(X11FactPart::owner, a.pid, e._NET_WM_PID);
        ask(X11FactPart::owner, a.machine, XCB_ATOM_WM_CLIENT_MACHINE, nameLength);
        // The client-leader property holds a single window, so one 32-bit unit is enough.
        ask(X11FactPart::owner, a.leader, clientLeader_, 1);
        ask(X11FactPart::windowClass, a.windowClass, XCB_ATOM_WM_CLASS);
        ask(X11FactPart::type, a.types, e._NET_WM_WINDOW_TYPE);
        ask(X11FactPart::type, a.transient, XCB_ATOM_WM_TRANSIENT_FOR);
        ask(X11FactPart::states, a.states, e._NET_WM_STATE);
        ask(X11FactPart::actions, a.actions, e._NET_WM_ALLOWED_ACTIONS);
        ask(X11FactPart::hints, a.hints, XCB_ATOM_WM_NORMAL_HINTS);
        ask(X11FactPart::name, a.netName, e._NET_WM_NAME, nameLength);
        ask(X11FactPart::name, a.wmName, XCB_ATOM_WM_NAME, nameLength);
        ask(X11FactPart::desktop, a.desktop, e._NET_WM_DESKTOP);
        // The spec asks the server for the local pid of the client that created this window.
        if (clientIds && (a.parts & X11FactPart::owner) != 0) {
            const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            a.creator = xcb_res_query_client_ids(c, 1, &spec);
        }
        asked.push_back(a);
    }
    std::vector<X11Result<X11WindowFacts>> answers;
    answers.reserve(windows.size());
    for (std::size_t index = 0; index < asked.size(); ++index) {
        const Asked& a = asked[index];
        auto has = [&](std::uint16_t part) { return (a.parts & part) != 0; };
        // Every reply is collected, also after a failure, so none is left behind in xcb.
        X11Reply<xcb_generic_error_t> geometryError;
        X11Reply<xcb_generic_error_t> originError;
        X11Reply<xcb_get_geometry_reply_t> geometry;
        X11Reply<xcb_translate_coordinates_reply_t> origin;
        X11Reply<xcb_query_tree_reply_t> tree;
        if (has(X11FactPart::geometry)) {
            geometry = x11_.reply(xcb_get_geometry_reply, a.geometry, &geometryError);
            origin = x11_.reply(xcb_translate_coordinates_reply, a.origin, &originError);
            tree = x11_.reply(xcb_query_tree_reply, a.tree);
        }
        auto read = [&](std::uint16_t part, xcb_get_property_cookie_t cookie) -> Property {
            // Parts not asked for read as missing, so a cookie that was never sent is never waited
            // on.
            return has(part) ? readProperty(x11_, cookie, XCB_ATOM_ANY) : Property(X11Error::missing);
        };
        const Property extents = read(X11FactPart::extents, a.extents), pid = read(X11FactPart::owner, a.pid),
                       windowClass = read(X11FactPart::windowClass, a.windowClass),
                       types = read(X11FactPart::type, a.types),
                       transient = read(X11FactPart::type, a.transient),
                       states = read(X11FactPart::states, a.states),
                       actions = read(X11FactPart::actions, a.actions),
                       hints = read(X11FactPart::hints, a.hints),
                       netName = read(X11FactPart::name, a.netName),
                       wmName = read(X11FactPart::name, a.wmName),
                       desktop = read(X11FactPart::desktop, a.desktop),
                       machine = read(X11FactPart::owner, a.machine),
                       leader = read(X11FactPart::owner, a.leader);
        const auto creator =
            a.creator ? creatorOf(x11_.reply(xcb_res_query_client_ids_reply, *a.creator)) : std::nullopt;
        // A failed geometry or translation decides the answer, ahead of any property error.
        if (has(X11FactPart::geometry) && (!geometry || !origin)) {
            answers.emplace_back(!geometry ? errorFrom(geometryError) : errorFrom(originError));
            continue;
        }
        // Without the geometry asked for, a window that went away shows in its properties.
        const Property* const properties[] = {&extents, &pid,     &windowClass, &types,   &transient,
                                              &states,  &actions, &hints,       &netName, &wmName,
                                              &desktop, &machine, &leader};
        const bool gone =
            std::any_of(std::begin(properties), std::end(properties), [](const Property* property) {
                return !*property && property->error() == X11Error::gone;
            });
        if (gone) {
            answers.emplace_back(X11Error::gone);
            continue;
        }
        X11WindowFacts facts =
            windows[index].previous != nullptr ? *windows[index].previous : X11WindowFacts{};
        if (has(X11FactPart::geometry)) {
            facts.client = X11Rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
            facts.parent = tree ? tree->parent : XCB_NONE;
            // origin->child is the root's child that contains the client's top-left corner, kept
            // as topAtOrigin.
            facts.topAtOrigin = origin->child;
        }
        // A property that failed for another reason than being absent fails the read: the
        // window is going away, or the connection is.
        std::optional<X11Error> failed;
        // Keeps only the first failure; later takes still run but cannot replace it, and that
        // first error becomes the window's answer.
        auto take = [&](std::uint16_t part, auto result, auto& into) {
            if (!has(part)) {
                return;
            }
            if (!result) {
                failed = failed.value_or(result.error());
                return;
            }
            into = std::move(*result);
        };
        take(X11FactPart::extents, extentsOf(extents), facts.extents);
        take(X11FactPart::type, typeOf(e, types, transient), facts.type);
        take(X11FactPart::states, statesOf(e, states), facts.states);
        take(X11FactPart::hints, hintsOf(hints), facts.hints);
        // Only extents, type, states and hints can fail a window; the parts below fall back to
        // zero, empty or unset values when unreadable.
        if (failed) {
            answers.emplace_back(*failed);
            continue;
        }
        if (has(X11FactPart::owner)) {
            // A pid that is absent or unreadable becomes 0, which ownerOf treats as no claim.
            facts.pid = pidOf(pid).value_or(0);
            // Cleared first, so a machine name removed since the previous read does not linger in
            // copied facts.
            facts.clientMachine.clear();
            if (auto host = typed(machine, XCB_ATOM_STRING)) {
                facts.clientMachine = text8(**host);
            }
            facts.leader = transientOf(typed(leader, XCB_ATOM_WINDOW)).value_or(XCB_NONE);
            facts.creatorPid = creator;
        }
        if (has(X11FactPart::windowClass)) {
            facts.windowClass = classOf(windowClass).value_or({});
        }
        if (has(X11FactPart::type)) {
            facts.transient = transientOf(transient).ok();
        }
        if (has(X11FactPart::actions)) {
            // Reset before reading, so an absent action list leaves actions unset instead of
            // keeping the previous ones.
            facts.actions.reset();
            if (auto allowed = actionsOf(e, actions)) {
                facts.actions = *allowed;
            }
        }
        if (has(X11FactPart::name)) {
            facts.title = titleOf(netName, wmName, e.UTF8_STRING).value_or({});
        }
        if (has(X11FactPart::desktop)) {
            // Reset likewise, so a window that lost `_NET_WM_DESKTOP` shows no desktop.
            facts.desktop.reset();
            if (auto on = desktopOf(desktop)) {
                facts.desktop = *on;
            }
        }
        answers.emplace_back(std::move(facts));
    }
    return answers;
}

// Maps a changed property to the fact part it feeds, or 0 when no part reads it. The table must
// list the same atoms as the ask calls in the batch facts, or a change would refresh the wrong
// part or none.
std::uint16_t X11Windows::factPartsOf(xcb_atom_t property) const {
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    const std::pair<xcb_atom_t, std::uint16_t> parts[] = {
        {e._NET_FRAME_EXTENTS, X11FactPart::extents},
        {e._NET_WM_PID, X11FactPart::owner},
        {XCB_ATOM_WM_CLIENT_MACHINE, X11FactPart::owner},
        {clientLeader_, X11FactPart::owner},
        {XCB_ATOM_WM_CLASS, X11FactPart::windowClass},
        {e._NET_WM_WINDOW_TYPE, X11FactPart::type},
        {XCB_ATOM_WM_TRANSIENT_FOR, X11FactPart::type},
        {e._NET_WM_STATE, X11FactPart::states},
        {e._NET_WM_ALLOWED_ACTIONS, X11FactPart::actions},
        {XCB_ATOM_WM_NORMAL_HINTS, X11FactPart::hints},
        {e._NET_WM_NAME, X11FactPart::name},
        {XCB_ATOM_WM_NAME, X11FactPart::name},
        {e._NET_WM_DESKTOP, X11FactPart::desktop},
    };
    for (const auto& [atom, part] : parts) {
        if (property == atom) {
            return part;
        }
    }
    return 0;
}

std::optional<std::uint32_t> X11Windows::currentDesktop() {
    auto values = cardinals(x11_.root(), x11_.ewmh()->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
    // Any failure or an empty value gives no desktop.
    if (!values || values->empty()) {
        return std::nullopt;
    }
    return values->front();
}

std::optional<xcb_window_t> X11Windows::activeWindow() {
    auto values = cardinals(x11_.root(), x11_.ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
    // A value of None also counts as no active window.
    if (!values || values->empty() || values->front() == XCB_NONE) {
        return std::nullopt;
    }
    return values->front();
}

// A get_geometry round trip serves as the existence probe: nullopt while the window exists, gone
// once the server no longer knows it.
std::optional<X11Error> X11Windows::exists(xcb_window_t window) {
    X11Reply<xcb_generic_error_t> error;
    if (!x11_.reply(xcb_get_geometry_reply, xcb_get_geometry(x11_.connection(), window), &error)) {
        return errorFrom(error);
    }
    return std::nullopt;
}

// Sends a 32-bit client message about `window` to the root with substructure notify and redirect
// masks, the way EWMH clients address the window manager; it only queues the event, so callers
// flush.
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
// Action codes of `_NET_WM_STATE` messages: data[0] is 0 to remove and 1 to add the states named
// in data[1] and data[2].
constexpr std::uint32_t stateRemove = 0;
constexpr std::uint32_t stateAdd = 1;

} // namespace

void X11Windows::moveResize(xcb_window_t window, const X11Rect& outer, const X11FrameExtents& extents,
                            bool maximized) {
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    // The un-maximise message is queued ahead of the move, so the window manager handles it first.
    if (maximized) {
        sendToRoot(
            window, e._NET_WM_STATE,
            {stateRemove, e._NET_WM_STATE_MAXIMIZED_VERT, e._NET_WM_STATE_MAXIMIZED_HORZ, sourcePager, 0});
    }
    // x and y place the outer frame's top-left corner (NorthWest gravity); width and height
    // are the client area's.
    const std::int32_t width = std::max(1, outer.width - extents.left - extents.right);
    const std::int32_t height = std::max(1, outer.height - extents.top - extents.bottom);
    // In `_NET_MOVERESIZE_WINDOW` flags, bits 0 to 7 hold the gravity, bits 8 to 11 mark x, y,
    // width and height as given, and bits 12 and 13 the source: with NorthWest (1) and source 2
    // this is 0x2F01.
    const std::uint32_t flags = XCB_GRAVITY_NORTH_WEST | (0xFU << 8) | (sourcePager << 12);
    sendToRoot(window, e._NET_MOVERESIZE_WINDOW,
               {flags, static_cast<std::uint32_t>(outer.x), static_cast<std::uint32_t>(outer.y),
                static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
    x11_.countFrameRequest();
}

std::optional<X11Error> X11Windows::setFrame(xcb_window_t window, const X11Rect& outer) {
    // Fresh facts are read, so the extents match the window's present state.
    auto current = facts(window);
    if (!current) {
        return current.error();
    }
    X11FrameExtents extents = current->extents;
    if (current->states.maximized()) {
        // A maximised window's decorations are thinner: leave that state first and use the
        // extents of the plain window, waiting a moment for the window manager to say them.
        const xcb_ewmh_connection_t& e = *x11_.ewmh();
        sendToRoot(
            window, e._NET_WM_STATE,
            {stateRemove, e._NET_WM_STATE_MAXIMIZED_VERT, e._NET_WM_STATE_MAXIMIZED_HORZ, sourcePager, 0});
        x11_.flush();
        // Waits at most 250 ms, polling every 2 ms; if the window manager reports no new extents
        // in time, the extents read before leaving maximisation are used.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        while (std::chrono::steady_clock::now() < deadline) {
            auto now = facts(window);
            if (!now) {
                return now.error();
            }
            // Both conditions must hold, so an update that has dropped the state but not yet the
            // extents keeps the loop waiting.
            if (!now->states.maximized() && now->extents != current->extents) {
                extents = now->extents;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // maximized is false because the state was already lifted above.
    moveResize(window, outer, extents, false);
    x11_.flush();
    return std::nullopt;
}

std::optional<X11Error> X11Windows::activate(xcb_window_t window) {
    if (auto error = exists(window)) {
        return error;
    }
    // Data is the source indication, a timestamp, and the requester's own active window, given as
    // None.
    sendToRoot(window, x11_.ewmh()->_NET_ACTIVE_WINDOW, {sourcePager, XCB_CURRENT_TIME, XCB_NONE, 0, 0});
    x11_.flush();
    return std::nullopt;
}

std::optional<X11Error> X11Windows::minimize(xcb_window_t window) {
    if (auto error = exists(window)) {
        return error;
    }
    // WM_CHANGE_STATE with IconicState is the ICCCM request to iconify, sent to the root like the
    // EWMH messages.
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
    // `_NET_CLOSE_WINDOW` takes the timestamp first and the source second, the reverse of
    // `_NET_ACTIVE_WINDOW`.
    sendToRoot(window, x11_.ewmh()->_NET_CLOSE_WINDOW, {XCB_CURRENT_TIME, sourcePager, 0, 0, 0});
    x11_.flush();
    return std::nullopt;
}

void X11Windows::watch(xcb_window_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Sets this connection's event mask on the window to structure and property-change events,
    // replacing any mask it set there before; the request is only queued, not flushed.
    xcb_change_window_attributes(x11_.connection(), window, XCB_CW_EVENT_MASK, &mask);
}

} // namespace sashwright
