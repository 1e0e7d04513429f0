/*
 * Lists the RandR monitors of the screen, each with a stable identifier and the area windows may
 * use. current() asks RandR for the active monitors and names each one by a name-based UUID made
 * from the EDID of its first output that has one. It takes each monitor's usable area from the GTK
 * per-monitor work areas of the current desktop when these are published. Otherwise it removes the
 * EWMH struts of the docks found by docks() that lie on that monitor. With a single monitor it
 * also intersects the result with _NET_WORKAREA. watch() subscribes to RandR changes and records
 * the GTK work-area atoms in workAreaAtoms_, which gtkWorkAreas() also fills. isChange() reads
 * both to tell callers which events call for a fresh current().
 */
#include "Platforms/Linux/X11Monitors.h"

#include <algorithm>
#include <set>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sashwright {

namespace {

// Lets the reply type be deduced from the raw pointer, so call sites need not name X11Reply<T>.
template <typename T>
X11Reply<T> own(T* raw) {
    return X11Reply<T>(raw);
}

// SHA-1, only to turn an EDID into a name-based UUID; not used for anything secret.
std::array<std::uint8_t, 20> sha1(const std::vector<std::uint8_t>& message) {
    // Standard SHA-1 over the whole message held in memory, with big-endian words throughout.
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    // Padding: 0x80, then zeros until the length is 56 mod 64, then the 64-bit big-endian bit
    // length. A 144-byte input (16-byte namespace plus a 128-byte EDID) becomes 145, then 184,
    // then 192 bytes, which is three blocks.
    std::vector<std::uint8_t> data = message;
    const std::uint64_t bitLength = static_cast<std::uint64_t>(message.size()) * 8;
    data.push_back(0x80);
    while (data.size() % 64 != 56) {
        data.push_back(0);
    }
    for (int shift = 56; shift >= 0; shift -= 8) {
        data.push_back(static_cast<std::uint8_t>(bitLength >> shift));
    }
    auto rotate = [](std::uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); };
    for (std::size_t block = 0; block < data.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            // Each block's 16 words are read big-endian from its 64 bytes.
            const std::uint8_t* p = &data[block + static_cast<std::size_t>(i) * 4];
            w[i] =
                (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
        }
        // Expands the 16 words to 80, each the XOR of four earlier ones rotated left by 1.
        for (int i = 16; i < 80; ++i) {
            w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t next = rotate(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotate(b, 30);
            b = a;
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> digest{};
    for (int i = 0; i < 20; ++i) {
        // The five state words are written out big-endian, four bytes each: digest byte 5 is the
        // second byte of h[1].
        digest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    }
    return digest;
}

// The namespace of this program's display identifiers (a fixed, random UUID).
constexpr std::array<std::uint8_t, 16> displayNamespace = {0x3b, 0x5e, 0x8a, 0x41, 0x0c, 0x7d, 0x4f, 0x92,
                                                           0xa6, 0x1e, 0x58, 0xd3, 0x2f, 0x90, 0xc7, 0x14};

// Reads a CARDINAL property as signed 32-bit values, up to 1024 items; a wrong format or a failed
// reply gives an empty vector, which callers treat as the property being absent.
std::vector<std::int32_t> cardinals(X11Connection& x11, xcb_window_t window, xcb_atom_t property) {
    auto reply = own(xcb_get_property_reply(
        x11.connection(), xcb_get_property(x11.connection(), 0, window, property, XCB_ATOM_CARDINAL, 0, 1024),
        nullptr));
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    std::vector<std::int32_t> values;
    // The value length is in bytes, so dividing by 4 counts the 32-bit items.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) {
        values.push_back(static_cast<std::int32_t>(data[i]));
    }
    return values;
}

// Whether the centre of `window` lies in `frame` (half-open, as display membership is judged).
bool holdsCentreOf(const X11Rect& frame, const X11Rect& window) {
    // Coordinates are doubled so the centre needs no division: a window at x 10 with width 5 gives
    // cx 25, twice its centre 12.5, and the frame edges are doubled to match.
    const std::int64_t cx = std::int64_t{window.x} * 2 + window.width;
    const std::int64_t cy = std::int64_t{window.y} * 2 + window.height;
    return cx >= std::int64_t{frame.x} * 2 && cx < std::int64_t{frame.maxX()} * 2 && cy >= std::int64_t{frame.y} * 2 &&
           cy < std::int64_t{frame.maxY()} * 2;
}

} // namespace

// The version reply is awaited and dropped, so the version is settled before any other RandR
// request is made.
X11Monitors::X11Monitors(X11Connection& connection) : x11_(connection) {
    // Monitors came with RandR 1.5; say so before asking for them.
    own(xcb_randr_query_version_reply(x11_.connection(), xcb_randr_query_version(x11_.connection(), 1, 5),
                                      nullptr));
}

// Without an EDID the identifier is "display-" followed by the monitor's name, or by its number
// when it has no name, so it is stable only as long as that name or numbering is.
std::string X11Monitors::identifier(const std::vector<std::uint8_t>& edid, const std::string& name,
                                    std::uint32_t number) {
    if (edid.empty()) {
        return "display-" + (name.empty() ? std::to_string(number) : name);
    }
    // A name-based UUID: the namespace bytes come first, then the EDID, and the whole is hashed
    // with SHA-1.
    std::vector<std::uint8_t> hashed(displayNamespace.begin(), displayNamespace.end());
    hashed.insert(hashed.end(), edid.begin(), edid.end());
    std::array<std::uint8_t, 20> digest = sha1(hashed);
    // Only the first 16 of the 20 digest bytes are used, after the version and variant bits are
    // overwritten.
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50); // version 5
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80); // RFC 4122 variant
    // 32 hex digits, 4 dashes and the terminating NUL make 37 bytes.
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  digest[0], digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7],
                  digest[8], digest[9], digest[10], digest[11], digest[12], digest[13], digest[14],
                  digest[15]);
    return text;
}

// Struts are in root-window coordinates, and each side's reserved strip runs over an inclusive
// start-to-end range, hence the +1. A strip that misses the area leaves it alone: a 40-pixel left
// strut does not narrow a monitor that starts at x 1920.
X11Rect X11Monitors::withoutStruts(X11Rect area, const std::vector<X11Strut>& struts,
                                   std::int32_t screenWidth, std::int32_t screenHeight) {
    // The lambda captures area by reference, so each test sees the area already narrowed by
    // earlier struts.
    auto reaches = [&](const X11Rect& reserved) { return !area.intersection(reserved).isEmpty(); };
    for (const X11Strut& s : struts) {
        if (s.left > 0 && reaches({0, s.leftStartY, s.left, s.leftEndY - s.leftStartY + 1})) {
            const std::int32_t right = area.maxX();
            // With area x 0 and width 1920 and a left strut of 40, x becomes 40 and width 1880, so
            // the right edge stays put.
            area.x = std::max(area.x, s.left);
            area.width = std::max(0, right - area.x);
        }
        if (s.right > 0 &&
            reaches({screenWidth - s.right, s.rightStartY, s.right, s.rightEndY - s.rightStartY + 1})) {
            // The right edge moves in to screenWidth - right (1890 for a 30-pixel strut on a
            // 1920-wide screen), and the width is clamped at 0 if that passes the left edge.
            area.width = std::max(0, std::min(area.maxX(), screenWidth - s.right) - area.x);
        }
        if (s.top > 0 && reaches({s.topStartX, 0, s.topEndX - s.topStartX + 1, s.top})) {
            const std::int32_t bottom = area.maxY();
            area.y = std::max(area.y, s.top);
            area.height = std::max(0, bottom - area.y);
        }
        if (s.bottom > 0 &&
            reaches({s.bottomStartX, screenHeight - s.bottom, s.bottomEndX - s.bottomStartX + 1, s.bottom})) {
            area.height = std::max(0, std::min(area.maxY(), screenHeight - s.bottom) - area.y);
        }
    }
    return area;
}

std::vector<std::uint8_t> X11Monitors::edidOf(xcb_randr_output_t output) {
    const xcb_atom_t edidAtom = x11_.atom("EDID");
    auto reply = own(xcb_randr_get_output_property_reply(
        x11_.connection(),
        xcb_randr_get_output_property(x11_.connection(), output, edidAtom, XCB_ATOM_ANY, 0, 256, 0, 0),
        nullptr));
    if (!reply || reply->format != 8) {
        return {};
    }
    const std::uint8_t* data = xcb_randr_get_output_property_data(reply.get());
    return std::vector<std::uint8_t>(data, data + xcb_randr_get_output_property_data_length(reply.get()));
}

// Finds mapped windows that declare struts, with their strut and their place in root coordinates.
// The search covers two levels: the root's children together with the managed clients, then the
// children of any of those without a strut.
std::vector<X11Monitors::Dock> X11Monitors::docks() {
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    xcb_connection_t* c = x11_.connection();
    const std::int32_t width = x11_.screen()->width_in_pixels;
    const std::int32_t height = x11_.screen()->height_in_pixels;
    auto childrenOf = [&](xcb_query_tree_cookie_t cookie) {
        std::vector<xcb_window_t> children;
        if (auto tree = own(xcb_query_tree_reply(c, cookie, nullptr))) {
            const xcb_window_t* list = xcb_query_tree_children(tree.get());
            children.assign(list, list + xcb_query_tree_children_length(tree.get()));
        }
        return children;
    };
    auto values = [&](xcb_get_property_cookie_t cookie) {
        std::vector<std::int32_t> result;
        if (auto reply = own(xcb_get_property_reply(c, cookie, nullptr)); reply && reply->format == 32) {
            const auto* data = static_cast<const std::int32_t*>(xcb_get_property_value(reply.get()));
            result.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
        }
        return result;
    };

    // Panels are not always among the managed clients (openbox leaves docks out of the client
    // list), so every top-level window and every window inside a window-manager frame is asked.
    // All requests of a step are sent before any answer is awaited.
    struct Asked {
        xcb_window_t window;
        xcb_get_property_cookie_t partial, full;
        std::optional<xcb_query_tree_cookie_t> tree;
    };
    struct Reserving {
        xcb_window_t window;
        X11Strut strut;
    };
    std::vector<Reserving> reserving;
    // The client-list request goes out before the root's tree reply is awaited, so both round
    // trips overlap.
    auto clientList = xcb_get_property(c, 0, x11_.root(), e._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, 4096);
    std::vector<xcb_window_t> level = childrenOf(xcb_query_tree(c, x11_.root()));
    // Managed docks may sit deeper in their frame than one level (icewm), so the managed
    // clients are asked as well.
    for (const std::int32_t client : values(clientList)) {
        level.push_back(static_cast<xcb_window_t>(client));
    }
    std::set<xcb_window_t> seen;
    // Depth 0 asks each window for its tree as well; depth 1 does not, so the walk stops one level
    // below the top.
    for (int depth = 0; depth < 2 && !level.empty(); ++depth) {
        std::vector<Asked> asked;
        asked.reserve(level.size());
        for (xcb_window_t window : level) {
            // A managed client is often also a child of the root; seen keeps each window from
            // being asked twice.
            if (!seen.insert(window).second) {
                continue;
            }
            asked.push_back({window,
                             xcb_get_property(c, 0, window, e._NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 0, 12),
                             xcb_get_property(c, 0, window, e._NET_WM_STRUT, XCB_ATOM_CARDINAL, 0, 4),
                             depth == 0 ? std::optional(xcb_query_tree(c, window)) : std::nullopt});
        }
        std::vector<xcb_window_t> next;
        for (const Asked& a : asked) {
            const std::vector<std::int32_t> partial = values(a.partial);
            const std::vector<std::int32_t> full = values(a.full);
            std::vector<xcb_window_t> children = a.tree ? childrenOf(*a.tree) : std::vector<xcb_window_t>{};
            // _NET_WM_STRUT_PARTIAL is preferred; its twelve values are copied in the order the
            // EWMH spec defines.
            if (partial.size() >= 12) {
                const auto& v = partial;
                reserving.push_back({a.window, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]}});
            } else if (full.size() >= 4) {
                const auto& v = full;
                // A plain _NET_WM_STRUT gives only the four widths, so each strip is taken to span
                // the whole screen edge.
                reserving.push_back(
                    {a.window, {v[0], v[1], v[2], v[3], 0, height - 1, 0, height - 1, 0, width - 1, 0, width - 1}});
            } else {
                // Only a window with neither strut is searched further, since it may be a frame
                // holding the panel.
                next.insert(next.end(), children.begin(), children.end());
            }
        }
        level = std::move(next);
    }

    struct Placed {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    std::vector<Placed> placed;
    // All three requests for every window are sent before any reply is read.
    for (const Reserving& r : reserving) {
        placed.push_back({xcb_get_window_attributes(c, r.window), xcb_get_geometry(c, r.window),
                          xcb_translate_coordinates(c, r.window, x11_.root(), 0, 0)});
    }
    std::vector<Dock> found;
    for (std::size_t index = 0; index < reserving.size(); ++index) {
        auto attributes = own(xcb_get_window_attributes_reply(c, placed[index].attributes, nullptr));
        auto geometry = own(xcb_get_geometry_reply(c, placed[index].geometry, nullptr));
        auto origin = own(xcb_translate_coordinates_reply(c, placed[index].origin, nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue; // a hidden panel reserves nothing
        }
        Dock dock{reserving[index].strut, std::nullopt};
        // If the geometry or the translation fails, the dock keeps its strut with no frame, and
        // current() then applies it to every monitor its strut reaches.
        if (geometry && origin) {
            dock.frame = X11Rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
        }
        found.push_back(dock);
    }
    return found;
}

// The atom is recorded even when the property is missing, so isChange() notices when the desktop
// publishes it later.
std::vector<X11Rect> X11Monitors::gtkWorkAreas(std::uint32_t desktop) {
    const xcb_atom_t atom = x11_.atom("_GTK_WORKAREAS_D" + std::to_string(desktop));
    if (atom == XCB_ATOM_NONE) {
        return {};
    }
    workAreaAtoms_.insert(atom);
    const std::vector<std::int32_t> values = cardinals(x11_, x11_.root(), atom);
    std::vector<X11Rect> areas;
    // The values are read in groups of four (x, y, width, height); an incomplete trailing group is
    // ignored.
    for (std::size_t i = 0; i + 3 < values.size(); i += 4) {
        areas.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
    }
    return areas;
}

// For each frame, the work area that overlaps it most is kept, clipped to the frame. Because the
// comparison is strict, the earlier of two equal overlaps wins, and a frame that no area overlaps
// gets nullopt. The result lines up index for index with frames.
std::vector<std::optional<X11Rect>> X11Monitors::fromWorkAreas(const std::vector<X11Rect>& frames,
                                                               const std::vector<X11Rect>& workAreas) {
    std::vector<std::optional<X11Rect>> usable;
    for (const X11Rect& frame : frames) {
        std::optional<X11Rect> best;
        std::int64_t bestOverlap = 0;
        for (const X11Rect& area : workAreas) {
            const X11Rect overlap = frame.intersection(area);
            const std::int64_t size = std::int64_t{overlap.width} * overlap.height;
            if (!overlap.isEmpty() && size > bestOverlap) {
                best = overlap;
                bestOverlap = size;
            }
        }
        usable.push_back(best);
    }
    return usable;
}

// The 1 asks RandR for active monitors only; a failed reply gives no monitors.
std::vector<X11Monitor> X11Monitors::current() {
    auto reply = own(xcb_randr_get_monitors_reply(
        x11_.connection(), xcb_randr_get_monitors(x11_.connection(), x11_.root(), 1), nullptr));
    if (!reply) {
        return {};
    }
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    const std::int32_t screenWidth = x11_.screen()->width_in_pixels;
    const std::int32_t screenHeight = x11_.screen()->height_in_pixels;

    std::vector<X11Monitor> monitors;
    std::uint32_t number = 0;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& info = *it.data;
        // Numbers start at 1 in the server's order and keep that value after the primary monitor
        // is moved to the front.
        ++number;
        X11Monitor monitor;
        monitor.number = number;
        monitor.name = info.name == XCB_ATOM_NONE ? std::string() : x11_.atomName(info.name);
        monitor.primary = info.primary != 0;
        monitor.frame = {info.x, info.y, info.width, info.height};
        std::vector<std::uint8_t> edid;
        const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(&info);
        // Outputs are tried in order until one yields an EDID, so a monitor spanning several
        // outputs is named after the first that has one.
        for (int i = 0; i < xcb_randr_monitor_info_outputs_length(&info) && edid.empty(); ++i) {
            edid = edidOf(outputs[i]);
        }
        monitor.id = identifier(edid, monitor.name, number);
        monitor.usable = monitor.frame;
        monitors.push_back(std::move(monitor));
    }

    // The whole-screen _NET_WORKAREA is no use here: it takes every panel's strip from every
    // monitor. Areas per monitor come from the desktop where it publishes them, else from the
    // struts of the docks on each monitor.
    const std::vector<std::int32_t> desktop = cardinals(x11_, x11_.root(), e._NET_CURRENT_DESKTOP);
    // A missing or negative current desktop counts as desktop 0.
    const auto current = static_cast<std::uint32_t>(desktop.empty() ? 0 : std::max(0, desktop.front()));
    std::vector<X11Rect> frames;
    for (const X11Monitor& monitor : monitors) {
        frames.push_back(monitor.frame);
    }
    const std::vector<std::optional<X11Rect>> published = fromWorkAreas(frames, gtkWorkAreas(current));
    // A dock belongs to the monitor that holds its centre; one that none holds, or whose place
    // is unknown, counts wherever its strut reaches.
    std::vector<std::vector<X11Strut>> struts(monitors.size());
    for (const Dock& dock : docks()) {
        std::optional<std::size_t> owner;
        // Without a frame the loop does not run, so owner stays empty and the dock counts on every
        // monitor.
        for (std::size_t index = 0; dock.frame && !owner && index < frames.size(); ++index) {
            if (holdsCentreOf(frames[index], *dock.frame)) {
                owner = index;
            }
        }
        for (std::size_t index = 0; index < monitors.size(); ++index) {
            if (!owner || *owner == index) {
                struts[index].push_back(dock.strut);
            }
        }
    }
    for (std::size_t index = 0; index < monitors.size(); ++index) {
        // A published work area takes the place of the strut calculation completely; the struts
        // apply only where none was published.
        monitors[index].usable = published[index] ? *published[index]
                                                  : withoutStruts(monitors[index].frame, struts[index],
                                                                  screenWidth, screenHeight);
    }
    // With one monitor the whole-screen area is that monitor's, and it also knows the panels a
    // window manager draws itself without a dock window (icewm's taskbar).
    if (monitors.size() == 1 && !published.front()) {
        const std::vector<std::int32_t> area = cardinals(x11_, x11_.root(), e._NET_WORKAREA);
        // The property holds four values per desktop, so for desktop 2 it must have at least 12
        // values and the area is read from values 8 to 11.
        if (area.size() >= 4 * (static_cast<std::size_t>(current) + 1)) {
            const std::size_t at = 4 * static_cast<std::size_t>(current);
            const X11Rect workArea{area[at], area[at + 1], area[at + 2], area[at + 3]};
            const X11Rect both = monitors.front().usable.intersection(workArea);
            // An empty intersection would leave no room at all, so the strut-based area is kept
            // instead.
            if (!both.isEmpty()) {
                monitors.front().usable = both;
            }
        }
    }
    // The primary monitor leads, as the first display does everywhere in the program.
    std::stable_partition(monitors.begin(), monitors.end(), [](const X11Monitor& m) { return m.primary; });
    return monitors;
}

// Records the work-area atoms of every desktop (at least 1 and at most 64) and, when RandR is
// present, subscribes the root to its screen, output, CRTC and output-property notifications.
void X11Monitors::watch() {
    // Desktops that publish an area per monitor change it as panels come and go.
    const std::vector<std::int32_t> count = cardinals(x11_, x11_.root(), x11_.ewmh()->_NET_NUMBER_OF_DESKTOPS);
    // A missing desktop count reads as one desktop, and the clamp keeps a bad value from interning
    // too many atoms.
    const std::int32_t desktops = std::clamp(count.empty() ? 1 : count.front(), 1, 64);
    for (std::int32_t desktop = 0; desktop < desktops; ++desktop) {
        if (const xcb_atom_t atom = x11_.atom("_GTK_WORKAREAS_D" + std::to_string(desktop)); atom != XCB_ATOM_NONE) {
            workAreaAtoms_.insert(atom);
        }
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x11_.connection(), &xcb_randr_id);
    if (extension == nullptr || extension->present == 0) {
        return;
    }
    // RandR events are numbered from the extension's first_event; isChange() needs this base to
    // recognise them.
    eventBase_ = extension->first_event;
    xcb_randr_select_input(x11_.connection(), x11_.root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    x11_.flush();
}

// Says whether an event should make the caller ask current() again.
bool X11Monitors::isChange(const xcb_generic_event_t& event) const {
    // The mask drops the bit set on events sent by clients.
    const int type = event.response_type & 0x7f;
    // A negative eventBase_ means no RandR base is known, so no event number is mistaken for a
    // RandR event. XCB_RANDR_NOTIFY covers the CRTC, output and output-property subtypes.
    if (eventBase_ >= 0 &&
        (type == eventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == eventBase_ + XCB_RANDR_NOTIFY)) {
        return true;
    }
    // The work areas move when docks come and go.
    if (type == XCB_PROPERTY_NOTIFY) {
        // Only changes on the root window to _NET_WORKAREA or a recorded GTK work-area atom count.
        const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        return property.window == x11_.root() &&
               (property.atom == x11_.ewmh()->_NET_WORKAREA || workAreaAtoms_.contains(property.atom));
    }
    return false;
}

} // namespace sashwright
