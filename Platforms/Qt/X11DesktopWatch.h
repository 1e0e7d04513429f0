#pragma once

#include "Platform/XSettings.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace sashwright {

// Reads what an X desktop publishes about its look — the XSETTINGS of its settings manager
// (theme name, dark preference) and the icon colours of its system tray — and reports when
// they change: a manager or tray that starts, changes its property or goes away. It uses an
// X connection of its own, so the event masks it selects on root and on the owners' windows
// never disturb the toolkit's. Main thread only.
class X11DesktopWatch final : public QObject {
    Q_OBJECT

public:
    // Watches `display` ($DISPLAY when empty). Without an X server it stays quiet, with
    // nothing published.
    explicit X11DesktopWatch(const QString& display = {});
    ~X11DesktopWatch() override;

    X11DesktopWatch(const X11DesktopWatch&) = delete;
    X11DesktopWatch& operator=(const X11DesktopWatch&) = delete;

    bool isConnected() const { return connection_ != nullptr; }

    // The settings manager's settings; none without a manager or with a property that does
    // not read.
    const std::optional<XSettings>& settings() const { return settings_; }
    // The colour the tray asks its icons to draw in (the "normal" one of
    // `_NET_SYSTEM_TRAY_COLORS`), when it publishes one.
    const std::optional<QColor>& trayForeground() const { return trayForeground_; }

    // What the screen shows in a ring `margin` pixels wide around `window`, averaged: for an
    // icon a tray has embedded, the panel behind it. None unless the window is viewable inside
    // another window (not straight on the root, where it is not embedded yet).
    std::optional<QColor> colorAround(xcb_window_t window, int margin = 2);

Q_SIGNALS:
    void settingsChanged();
    void trayChanged();

private:
    // A manager selection and the property its owner publishes.
    struct Selection {
        xcb_atom_t selection = XCB_ATOM_NONE;
        xcb_atom_t property = XCB_ATOM_NONE;
        xcb_window_t owner = XCB_WINDOW_NONE;
    };

    void drain();
    void handle(const xcb_generic_event_t& event);
    void readSettings();
    void readTray();
    // Finds the selection's owner now and listens to its window.
    void follow(Selection& selection);
    std::optional<std::vector<std::uint8_t>> property(xcb_window_t window, xcb_atom_t atom,
                                                      std::uint8_t* format = nullptr);
    xcb_atom_t intern(const std::string& name);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t manager_ = XCB_ATOM_NONE;
    Selection xsettings_;
    Selection tray_;
    std::optional<XSettings> settings_;
    std::optional<QColor> trayForeground_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace sashwright
