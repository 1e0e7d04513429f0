#include "Platforms/Linux/X11Monitors.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sashwright {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* raw) {
    return Reply<T>(raw, &std::free);
}

// SHA-1, only to turn an EDID into a name-based UUID; not used for anything secret.
std::array<std::uint8_t, 20> sha1(const std::vector<std::uint8_t>& message) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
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
            const std::uint8_t* p = &data[block + static_cast<std::size_t>(i) * 4];
            w[i] =
                (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
        }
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
        digest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    }
    return digest;
}

// The namespace of this program's display identifiers (a fixed, random UUID).
constexpr std::array<std::uint8_t, 16> displayNamespace = {0x3b, 0x5e, 0x8a, 0x41, 0x0c, 0x7d, 0x4f, 0x92,
                                                           0xa6, 0x1e, 0x58, 0xd3, 0x2f, 0x90, 0xc7, 0x14};

std::vector<std::int32_t> cardinals(X11Connection& x11, xcb_window_t window, xcb_atom_t property) {
    auto reply = own(xcb_get_property_reply(
        x11.connection(), xcb_get_property(x11.connection(), 0, window, property, XCB_ATOM_CARDINAL, 0, 1024),
        nullptr));
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    std::vector<std::int32_t> values;
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) {
        values.push_back(static_cast<std::int32_t>(data[i]));
    }
    return values;
}

} // namespace

X11Monitors::X11Monitors(X11Connection& connection) : x11_(connection) {
    // Monitors came with RandR 1.5; say so before asking for them.
    std::free(xcb_randr_query_version_reply(x11_.connection(),
                                            xcb_randr_query_version(x11_.connection(), 1, 5), nullptr));
}

std::string X11Monitors::identifier(const std::vector<std::uint8_t>& edid, std::uint32_t number) {
    if (edid.empty()) {
        return "display-" + std::to_string(number);
    }
    std::vector<std::uint8_t> name(displayNamespace.begin(), displayNamespace.end());
    name.insert(name.end(), edid.begin(), edid.end());
    std::array<std::uint8_t, 20> digest = sha1(name);
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50); // version 5
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80); // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  digest[0], digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7],
                  digest[8], digest[9], digest[10], digest[11], digest[12], digest[13], digest[14],
                  digest[15]);
    return text;
}

X11Rect X11Monitors::withoutStruts(X11Rect area, const std::vector<X11Strut>& struts,
                                   std::int32_t screenWidth, std::int32_t screenHeight) {
    auto reaches = [&](const X11Rect& reserved) { return !area.intersection(reserved).isEmpty(); };
    for (const X11Strut& s : struts) {
        if (s.left > 0 && reaches({0, s.leftStartY, s.left, s.leftEndY - s.leftStartY + 1})) {
            const std::int32_t right = area.maxX();
            area.x = std::max(area.x, s.left);
            area.width = std::max(0, right - area.x);
        }
        if (s.right > 0 &&
            reaches({screenWidth - s.right, s.rightStartY, s.right, s.rightEndY - s.rightStartY + 1})) {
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

std::vector<X11Strut> X11Monitors::dockStruts() {
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    const std::int32_t width = x11_.screen()->width_in_pixels;
    const std::int32_t height = x11_.screen()->height_in_pixels;
    std::vector<X11Strut> struts;
    // Every window that reserves screen edges: docks and panels.
    for (std::int32_t client : cardinals(x11_, x11_.root(), e._NET_CLIENT_LIST)) {
        const auto window = static_cast<xcb_window_t>(client);
        std::vector<std::int32_t> v = cardinals(x11_, window, e._NET_WM_STRUT_PARTIAL);
        if (v.size() >= 12) {
            struts.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]});
            continue;
        }
        v = cardinals(x11_, window, e._NET_WM_STRUT);
        if (v.size() >= 4) {
            struts.push_back(
                {v[0], v[1], v[2], v[3], 0, height - 1, 0, height - 1, 0, width - 1, 0, width - 1});
        }
    }
    return struts;
}

std::vector<X11Monitor> X11Monitors::current() {
    auto reply = own(xcb_randr_get_monitors_reply(
        x11_.connection(), xcb_randr_get_monitors(x11_.connection(), x11_.root(), 1), nullptr));
    if (!reply) {
        return {};
    }
    const xcb_ewmh_connection_t& e = *x11_.ewmh();
    const std::int32_t screenWidth = x11_.screen()->width_in_pixels;
    const std::int32_t screenHeight = x11_.screen()->height_in_pixels;

    // _NET_WORKAREA has one rectangle per desktop; the current desktop's applies.
    X11Rect workArea{0, 0, screenWidth, screenHeight};
    const std::vector<std::int32_t> areas = cardinals(x11_, x11_.root(), e._NET_WORKAREA);
    std::vector<std::int32_t> desktop = cardinals(x11_, x11_.root(), e._NET_CURRENT_DESKTOP);
    const std::size_t index = desktop.empty() ? 0 : static_cast<std::size_t>(std::max(0, desktop.front()));
    if (areas.size() >= (index + 1) * 4) {
        workArea = {areas[index * 4], areas[index * 4 + 1], areas[index * 4 + 2], areas[index * 4 + 3]};
    } else if (areas.size() >= 4) {
        workArea = {areas[0], areas[1], areas[2], areas[3]};
    }
    const std::vector<X11Strut> struts = dockStruts();

    std::vector<X11Monitor> monitors;
    std::uint32_t number = 0;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& info = *it.data;
        ++number;
        X11Monitor monitor;
        monitor.number = number;
        monitor.name = x11_.atomName(info.name);
        monitor.primary = info.primary != 0;
        monitor.frame = {info.x, info.y, info.width, info.height};
        std::vector<std::uint8_t> edid;
        const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(&info);
        for (int i = 0; i < xcb_randr_monitor_info_outputs_length(&info) && edid.empty(); ++i) {
            edid = edidOf(outputs[i]);
        }
        monitor.id = identifier(edid, number);
        monitor.usable =
            withoutStruts(monitor.frame.intersection(workArea), struts, screenWidth, screenHeight);
        monitors.push_back(std::move(monitor));
    }
    // The primary monitor leads, as the first display does everywhere in the program.
    std::stable_partition(monitors.begin(), monitors.end(), [](const X11Monitor& m) { return m.primary; });
    return monitors;
}

void X11Monitors::watch() {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x11_.connection(), &xcb_randr_id);
    if (extension == nullptr || extension->present == 0) {
        return;
    }
    eventBase_ = extension->first_event;
    xcb_randr_select_input(x11_.connection(), x11_.root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    x11_.flush();
}

bool X11Monitors::isChange(const xcb_generic_event_t& event) const {
    const int type = event.response_type & 0x7f;
    if (eventBase_ >= 0 &&
        (type == eventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == eventBase_ + XCB_RANDR_NOTIFY)) {
        return true;
    }
    // The work area moves when docks come and go.
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        return property.window == x11_.root() && property.atom == x11_.ewmh()->_NET_WORKAREA;
    }
    return false;
}

} // namespace sashwright
