#include "Platforms/Qt/X11DesktopWatch.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sashwright {

namespace {

// Far beyond any real settings list; a larger property is not read at all.
constexpr std::uint32_t largestProperty = 1 << 20;

template <typename T>
struct FreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

} // namespace

X11DesktopWatch::X11DesktopWatch(const QString& display) {
    int screenNumber = 0;
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = screens.data->root;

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
    if (xcb_connection_has_error(connection_) != 0) {
        notifier_->setEnabled(false);
    }
}

void X11DesktopWatch::handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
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
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        Reply<xcb_generic_error_t> error(xcb_request_check(
            connection_, xcb_change_window_attributes_checked(connection_, selection.owner, XCB_CW_EVENT_MASK, &events)));
        if (!error) {
            return;
        }
    }
    selection.owner = XCB_WINDOW_NONE;
}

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
