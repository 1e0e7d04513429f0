#pragma once

#include "Platform/WindowAccess.h"
#include "Platform/ProcessID.h"
#include "SashwrightCore/Identifiers.h"

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace sashwright {

// The windows the program knows, each under the WindowID it was given when first seen,
// with the backend's handle on it. Identifiers count
// from 1 and are never handed out twice, also after removal, so a late event about a
// removed window can never be mistaken for another window. Main thread only.
class WindowRegistry {
public:
    struct Entry {
        WindowID id;
        WindowHandle window;
        ProcessID pid = 0;
        // Part of the tiling: opened to the core and not since closed, minimised, hidden,
        // taken full screen or moved to another Space.
        bool tiled = false;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Window {
        WindowID id;
        WindowHandle window;

        friend bool operator==(const Window&, const Window&) = default;
    };

    std::optional<WindowID> id(WindowHandle window) const;
    // A new, untiled entry; none (and no identifier used up) when the window is known.
    std::optional<WindowID> registerWindow(WindowHandle window, ProcessID pid);

    std::optional<ProcessID> pid(WindowID id) const;
    bool isTiled(WindowID id) const;
    void setTiled(WindowID id, bool tiled);
    std::optional<WindowHandle> tiledWindow(WindowID id) const;
    std::optional<WindowHandle> window(WindowID id) const;

    // Tiled or not, in registration order.
    std::vector<Window> windows(ProcessID pid) const;
    std::vector<Window> tiledWindows(const std::set<ProcessID>& pids) const;
    // Each pid once, in order of first registration.
    std::vector<ProcessID> pids() const;

    // Forgets every window of the process; answers those that were tiled, in registration
    // order, so the caller can close them in the core.
    std::vector<WindowID> removeAll(ProcessID pid);
    void remove(WindowID id);

    const std::vector<Entry>& entries() const { return entries_; }
    std::uint64_t nextID() const { return nextID_; }

private:
    const Entry* entry(WindowID id) const;
    Entry* entry(WindowID id);

    std::vector<Entry> entries_;
    // Which entry holds each window: lookups by handle come with every notification.
    std::unordered_map<WindowHandle, WindowID> byWindow_;
    std::uint64_t nextID_ = 1;
};

} // namespace sashwright
