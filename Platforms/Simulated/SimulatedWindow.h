#pragma once

#include "Platform/AXResult.h"
#include "Platform/AXUIElement.h"
#include "Platform/ProcessID.h"
#include "SashwrightCore/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sashwright {

namespace simulated {
class DesktopState;
}

// A handle on one simulated window, for scripting and inspecting it. Setters return the
// handle so they chain: `app.openWindow(frame).subrole("AXDialog").minimumSize({600, 0})`.
// What the program reads is the window's state at the moment it reads; notifications
// are delivered when the desktop's time next runs (`advance`).
class SimulatedWindow {
public:
    SimulatedWindow(std::shared_ptr<simulated::DesktopState> state, std::uint64_t number);

    // The window's number on this desktop (1, 2, 3, … in the order windows were opened).
    std::uint64_t number() const { return number_; }
    ProcessID pid() const;
    // A fresh element handle for the window, equal to every other handle on it.
    AXUIElement element() const;

    // Current state, as the application would report it.
    Rect frame() const;
    bool isMinimized() const;
    bool isFullScreen() const;
    bool isDestroyed() const;
    bool isOnCurrentSpace() const;

    // The attribute names written to this window, in order.
    std::vector<std::string> writtenAttributes() const;

    // What the window is. A standard window by default: role "AXWindow", subrole
    // "AXStandardWindow" and all three buttons.
    SimulatedWindow& role(std::optional<std::string> role);
    SimulatedWindow& subrole(std::optional<std::string> subrole);
    SimulatedWindow& buttons(bool minimize, bool zoom, bool fullScreen);
    SimulatedWindow& title(std::string title);
    // The application keeps the window at least / at most this large (0 = no limit in that
    // dimension); a written size is clamped like a real application clamps it.
    SimulatedWindow& minimumSize(Size size);
    SimulatedWindow& maximumSize(Size size);
    // The window takes only whole steps of `increments` over `base` (a terminal's character
    // cells): every size it is given is rounded down to the step below, the way a window
    // manager applies such a window's size hints (0 = any length in that dimension).
    SimulatedWindow& resizeIncrements(Size increments, Size base = {});

    // The application puts the window back where it was `delay` seconds after each of the
    // next `times` frame writes (a burst of writes at one instant counts once).
    SimulatedWindow& movesBackAfterWrites(int times = 1, double delay = 0.05);
    // Reads of `attribute` (or of every attribute) fail with `error` until restored.
    SimulatedWindow& failReads(std::string_view attribute, AXError error = AXError::cannotComplete);
    SimulatedWindow& failAllReads(AXError error = AXError::cannotComplete);
    SimulatedWindow& restoreReads();

    // What the user or the application does with the window.
    SimulatedWindow& focus();
    // Moved or resized by the user (not an accessibility write): reports "AXWindowMoved" /
    // "AXWindowResized" as the frame changes.
    SimulatedWindow& setFrameByUser(const Rect& frame);
    SimulatedWindow& minimize(bool notify = true);
    SimulatedWindow& deminiaturize(bool notify = true);
    SimulatedWindow& setFullScreen(bool fullScreen);
    // Space membership: a numbered Space, or every Space.
    SimulatedWindow& moveToSpace(int space);
    SimulatedWindow& showOnAllSpaces();
    // Closed with an "AXUIElementDestroyed" notification.
    void close();
    // Gone without any notification; reads then fail with the invalid-element error.
    void vanish();

private:
    simulated::DesktopState& state() const;

    std::shared_ptr<simulated::DesktopState> state_;
    std::uint64_t number_;
};

} // namespace sashwright
