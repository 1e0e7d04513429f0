#pragma once

#include "Platform/FileWatch.h"

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sashwright {

// The claim that one copy of the program runs per X display, made the way X11 programs
// claim a role (a window manager its WM_S<n>, a tray its _NET_SYSTEM_TRAY_S<n>): the program
// owns a manager selection of its own on the display, held by a window of its own, and
// announces it with a MANAGER client message on the root window. The X server drops the
// claim with the connection, however the process ends; nothing in the file system is
// involved, so no planted or linked file can stand in for it, and copies on different
// displays never meet.
//
// Holds a connection of its own, so it can claim before anything else of the program exists.
// Main thread only.
class X11ManagerSelection {
public:
    static constexpr std::string_view defaultPrefix = "_SASHWRIGHT_S";

    enum class Outcome { claimed, heldElsewhere, noDisplay };

    struct Claim {
        Outcome outcome = Outcome::noDisplay;
        // The claim, when made.
        std::unique_ptr<X11ManagerSelection> selection;
        // Why the display cannot be used, for `noDisplay`.
        std::string whyNot;
    };

    // Claims the selection `<prefix><screen>` on `display` ($DISPLAY when empty). Another
    // owner means another copy runs there.
    static Claim claim(const std::string& display = {}, std::string_view prefix = defaultPrefix);

    // Gives the selection up.
    ~X11ManagerSelection();
    X11ManagerSelection(const X11ManagerSelection&) = delete;
    X11ManagerSelection& operator=(const X11ManagerSelection&) = delete;

    // False once another client took the selection over (or the display went away).
    bool isOwner() const { return owner_; }
    xcb_atom_t selection() const { return selection_; }
    xcb_window_t window() const { return window_; }
    xcb_timestamp_t timestamp() const { return timestamp_; }
    // The display's name as given or found in $DISPLAY.
    const std::string& display() const { return display_; }

    // Serves the selection on the run loop: conversion requests are answered (TARGETS and
    // TIMESTAMP, as the convention asks of a manager) and `onLost` runs once when another
    // client takes the selection over.
    void watch(FileWatcher& files, std::function<void()> onLost);
    // Handles the events that arrived, without a run loop.
    void handleEvents();

private:
    X11ManagerSelection(xcb_connection_t* connection, std::string display);

    xcb_atom_t intern(std::string_view name);
    void answer(const xcb_selection_request_event_t& request);
    void lose();

    xcb_connection_t* connection_;
    std::string display_;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t selection_ = XCB_NONE;
    xcb_timestamp_t timestamp_ = XCB_CURRENT_TIME;
    bool owner_ = false;
    std::shared_ptr<FileWatch> watch_;
    std::function<void()> onLost_;
};

} // namespace sashwright
