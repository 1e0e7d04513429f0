/*
 * Opens an XCB connection of its own, interns the per-screen selection and property atoms for the
 * settings manager and the system tray, selects StructureNotify on root and reads both published
 * values once. A QSocketNotifier on the connection's socket calls drain, which passes each queued
 * event to handle; handle re-reads the settings or the tray colour when a MANAGER message names
 * their selection, or when the followed owner window changes that property or is destroyed. Each
 * read first calls follow to find the current owner and listen to its window, then emits its
 * signal only when the value differs from the kept one. colorAround averages root pixels around a
 * window on request. When connecting fails, connection_ stays null, nothing is read and drain and
 * colorAround return at once.
 */
#include "Platforms/Qt/X11DesktopWatch.h"

#include <QRect>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sashwright {

namespace {

// Far beyond any real settings list; a larger property is not read at all.
constexpr std::uint32_t largestProperty = 1 << 20;

// XCB hands out replies and events allocated with malloc that the caller releases with free; this
// deleter lets them sit in a unique_ptr and be freed on every return path.
template <typename T>
struct FreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

} // namespace

// With an empty name xcb_connect is given null and uses $DISPLAY; screenNumber receives the screen
// that display name selects.
X11DesktopWatch::X11DesktopWatch(const QString& display) {
    int screenNumber = 0;
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    // xcb_connect returns a connection object even on failure, which still has to be disconnected;
    // connection_ stays null, so the watch stays quiet.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the requested screen; a number beyond the screens the server has ends with rem at
    // zero and is treated as no connection.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = screens.data->root;

    // The manager selections are per screen: on screen 0 they are _XSETTINGS_S0 and
    // _NET_SYSTEM_TRAY_S0.
    const std::string screen = std::to_string(screenNumber);
    manager_ = intern("MANAGER");
    xsettings_.selection = intern("_XSETTINGS_S" + screen);
    xsettings_.property = intern("_XSETTINGS_SETTINGS");
    tray_.selection = intern("_NET_SYSTEM_TRAY_S" + screen);
    tray_.property = intern("_NET_SYSTEM_TRAY_COLORS");

    // Managers announce themselves to root with a MANAGER message to StructureNotify.
    const std::uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootEvents);

    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });

    // Reads the current values before any change arrives; the closing drain takes events that
    // these synchronous replies may already have queued, which the socket would not announce
    // again.
    readSettings();
    readTray();
    drain();
}

X11DesktopWatch::~X11DesktopWatch() {
    notifier_.reset();
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

// A blocking round trip; only_if_exists is 0, so the server creates the atom when it is new, and a
// failed request yields XCB_ATOM_NONE, which then matches nothing.
xcb_atom_t X11DesktopWatch::intern(const std::string& name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void X11DesktopWatch::drain() {
    if (connection_ == nullptr) {
        return;
    }
    // Replies read while handling an event can queue further events: take them in the same
    // pass, since the socket will not signal them again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handle(*event);
        std::free(event);
    }
    // Once the connection has failed no more events can come from it, so the notifier stops
    // calling drain.
    if (xcb_connection_has_error(connection_) != 0) {
        notifier_->setEnabled(false);
    }
}

void X11DesktopWatch::handle(const xcb_generic_event_t& event) {
    // The top bit marks events delivered through SendEvent, which is how managers send their
    // MANAGER message; it is masked so those still match.
    switch (event.response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        // In a 32-bit MANAGER message the second word carries the selection atom that has just
        // gained an owner.
        if (message.type != manager_ || message.format != 32) {
            return;
        }
        if (message.data.data32[1] == xsettings_.selection) {
            readSettings();
        } else if (message.data.data32[1] == tray_.selection) {
            readTray();
        }
        return;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (notify.window == xsettings_.owner && notify.atom == xsettings_.property) {
            readSettings();
        } else if (notify.window == tray_.owner && notify.atom == tray_.property) {
            readTray();
        }
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        // The owner went away: reading again lets follow find a successor or none, and a missing
        // owner clears the published value.
        if (destroyed.window == xsettings_.owner) {
            readSettings();
        } else if (destroyed.window == tray_.owner) {
            readTray();
        }
        return;
    }
    default:
        // Errors of windows that went away meanwhile, and events of no interest.
        return;
    }
}

// The owner is queried, then its event mask is set with a checked request; an error means the
// window vanished in between, so the owner is asked again. After four failed rounds the selection
// is treated as having no owner.
void X11DesktopWatch::follow(Selection& selection) {
    // An owner may go away between the question and the listening; ask until the answer
    // holds still (a few rounds at most: owners do not change that fast).
    for (int attempt = 0; attempt < 4; ++attempt) {
        Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection.selection), nullptr));
        selection.owner = reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
        if (selection.owner == XCB_WINDOW_NONE) {
            return;
        }
        // StructureNotify brings the owner's DestroyNotify and PropertyChange its PropertyNotify,
        // the two cases handle reacts to.
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        Reply<xcb_generic_error_t> error(xcb_request_check(
            connection_, xcb_change_window_attributes_checked(connection_, selection.owner, XCB_CW_EVENT_MASK, &events)));
        if (!error) {
            return;
        }
    }
    selection.owner = XCB_WINDOW_NONE;
}

// The length is counted in 32-bit units, so largestProperty / 4 requests up to 1 MiB; a property
// that is absent (type None) or that has bytes left beyond that yields none. The format, 8, 16 or
// 32, is reported through `format` when asked for.
std::optional<std::vector<std::uint8_t>> X11DesktopWatch::property(xcb_window_t window, xcb_atom_t atom,
                                                                   std::uint8_t* format) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, largestProperty / 4),
        nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->bytes_after != 0) {
        return std::nullopt;
    }
    if (format != nullptr) {
        *format = reply->format;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint8_t>(bytes, bytes + xcb_get_property_value_length(reply.get()));
}

std::optional<QColor> X11DesktopWatch::colorAround(xcb_window_t window, int margin) {
    if (connection_ == nullptr || window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    auto* c = connection_;
    // All five requests are sent before any reply is awaited, so the whole query costs a single
    // round trip.
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    const auto treeCookie = xcb_query_tree(c, window);
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto placeCookie = xcb_translate_coordinates(c, window, root_, 0, 0);
    const auto rootCookie = xcb_get_geometry(c, root_);
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, treeCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(c, placeCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> screen(xcb_get_geometry_reply(c, rootCookie, nullptr));
    // A window that is not viewable, or whose parent is root and so is not embedded, gives none.
    if (!attributes || !tree || !geometry || !place || !screen || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        tree->parent == root_) {
        return std::nullopt;
    }
    // The window's rectangle in root coordinates, grown by `margin` and clipped to the screen: a
    // 24×24 icon at (100, 5) with margin 2 gives the area (98, 3, 28, 28), of which 28·28 − 24·24
    // = 208 pixels form the ring.
    const QRect inner(place->dst_x, place->dst_y, geometry->width, geometry->height);
    const QRect area =
        inner.adjusted(-margin, -margin, margin, margin).intersected(QRect(0, 0, screen->width, screen->height));
    if (area.isEmpty()) {
        return std::nullopt;
    }
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0U),
        nullptr));
    // Read as 32-bit pixels of 8-bit channels, as true-colour screens of depth 24 and 32 are.
    if (!image || (image->depth != 24 && image->depth != 32) ||
        xcb_get_image_data_length(image.get()) < area.width() * area.height() * 4) {
        return std::nullopt;
    }
    const std::uint8_t* data = xcb_get_image_data(image.get());
    // Each pixel's four bytes are assembled in the server's image byte order; red is then read
    // from bits 16–23, green from 8–15 and blue from 0–7.
    const bool mostSignificantFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    double red = 0;
    double green = 0;
    double blue = 0;
    int count = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            // Pixels of the window itself are skipped, so only the ring around it is averaged.
            if (inner.contains(area.x() + x, area.y() + y)) {
                continue;
            }
            const std::uint8_t* bytes =
                data + (static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width()) + static_cast<std::size_t>(x)) * 4;
            std::uint32_t pixel = 0;
            for (int i = 0; i < 4; ++i) {
                pixel |= static_cast<std::uint32_t>(bytes[mostSignificantFirst ? 3 - i : i]) << (8 * i);
            }
            red += (pixel >> 16) & 0xFF;
            green += (pixel >> 8) & 0xFF;
            blue += pixel & 0xFF;
            ++count;
        }
    }
    // A ring clipped away entirely by the screen edges leaves no pixels to average.
    if (count == 0) {
        return std::nullopt;
    }
    // Each channel's mean is rounded to the nearest integer by adding 0.5 before truncating.
    return QColor(static_cast<int>(red / count + 0.5), static_cast<int>(green / count + 0.5),
                  static_cast<int>(blue / count + 0.5));
}

// follow runs first so the owner compared in handle is the current one; without an owner or a
// readable property the settings become none, and settingsChanged is emitted only on a real
// change.
void X11DesktopWatch::readSettings() {
    follow(xsettings_);
    std::optional<XSettings> settings;
    if (xsettings_.owner != XCB_WINDOW_NONE) {
        if (auto bytes = property(xsettings_.owner, xsettings_.property)) {
            settings = XSettings::parse(*bytes);
        }
    }
    if (settings != settings_) {
        settings_ = std::move(settings);
        Q_EMIT settingsChanged();
    }
}

void X11DesktopWatch::readTray() {
    follow(tray_);
    std::optional<QColor> foreground;
    if (tray_.owner != XCB_WINDOW_NONE) {
        std::uint8_t format = 0;
        auto bytes = property(tray_.owner, tray_.property, &format);
        // Twelve cardinals of 16-bit channels: normal, error, warning and success colours.
        if (bytes && format == 32 && bytes->size() >= 3 * sizeof(std::uint32_t)) {
            auto channel = [&](std::size_t index) {
                std::uint32_t value = 0;
                // memcpy reads each cardinal without assuming alignment of the byte vector; values
                // above 0xFFFF are clamped, so 70000 becomes 65535.
                std::memcpy(&value, bytes->data() + index * sizeof(value), sizeof(value));
                return static_cast<quint16>(std::min<std::uint32_t>(value, 0xFFFF));
            };
            foreground = QColor::fromRgba64(channel(0), channel(1), channel(2));
        }
    }
    if (foreground != trayForeground_) {
        trayForeground_ = foreground;
        Q_EMIT trayChanged();
    }
}

} // namespace sashwright
