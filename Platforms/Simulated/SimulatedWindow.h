#pragma once

#include "Platform/ProcessID.h"
#include "Platform/WindowAccess.h"
#include "SashwrightCore/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sashwright {

enum class FramePart;

namespace simulated {
class DesktopState;
}

// A handle on one simulated window, for scripting and inspecting it. Setters return the
// handle so they chain: `app.openWindow(frame).kind(WindowKind::dialog).minimumSize({600, 0})`.
// What the program reads is the window's state at the moment it reads; notifications
// are delivered when the desktop's time next runs (`advance`).
class SimulatedWindow {
public:
    SimulatedWindow(std::shared_ptr<simulated::DesktopState> state, std::uint64_t number);

    // The window's number on this desktop (1, 2, 3, … in the order windows were opened).
    std::uint64_t number() const { return number_; }
    ProcessID pid() const;
    // The program's handle on the window.
    WindowHandle handle() const;

    // Current state, as the application would report it.
    Rect frame() const;
    bool isMinimized() const;
    bool isFullScreen() const;
    bool isDestroyed() const;
    bool isOnCurrentSpace() const;

    // The frames the program asked of this window, in order.
    std::vector<Rect> frameWrites() const;
    // The halves of those frames in the order the application applied them.
    std::vector<FramePart> appliedParts() const;

    // What the window is. A standard window with all three buttons by default.
    SimulatedWindow& kind(WindowKind kind);
    SimulatedWindow& buttons(bool minimize, bool zoom, bool fullScreen);
    SimulatedWindow& title(std::string title);
    // The application keeps the window at least / at most this large (0 = no limit in that
    // dimension); a written size is clamped like a real application clamps it. A minimum
    // `stated` is also in what a read of the window says (X11 size hints); otherwise the
    // program learns it only from refused frames.
    SimulatedWindow& minimumSize(Size size, bool stated = false);
    SimulatedWindow& maximumSize(Size size);
    // The window takes only whole steps of `increments` over `base` (a terminal's character
    // cells): every size it is given is rounded down to the step below, the way a window
    // manager applies such a window's size hints (0 = any length in that dimension).
    SimulatedWindow& resizeIncrements(Size increments, Size base = {});

    // The application puts the window back where it was `delay` seconds after each of the
    // next `times` frame writes (a burst of writes at one instant counts once).
    SimulatedWindow& movesBackAfterWrites(int times = 1, double delay = 0.05);
    // Reads of the window fail with `error` until restored.
    SimulatedWindow& failReads(WindowError error = WindowError::timedOut);
    SimulatedWindow& restoreReads();

    // What the user or the application does with the window.
    SimulatedWindow& focus();
    // Moved or resized by the user (not a frame request): reports moved / resized as the
    // frame changes.
    SimulatedWindow& setFrameByUser(const Rect& frame);
    SimulatedWindow& minimize(bool notify = true);
    SimulatedWindow& deminiaturize(bool notify = true);
    // With `notify`, the change is reported (stateChanged), as X11 window managers do.
    SimulatedWindow& setFullScreen(bool fullScreen, bool notify = false);
    // Maximised by the user to `frame`: reports the frame change and stateChanged. A frame
    // asked of the window later ends the state.
    SimulatedWindow& maximizeByUser(const Rect& frame);
    // Space membership: a numbered Space, or every Space.
    SimulatedWindow& moveToSpace(int space);
    SimulatedWindow& showOnAllSpaces();
    // Closed, with a destroyed notification.
    void close();
    // Gone without any notification; reads then fail with `gone`.
    void vanish();

private:
    simulated::DesktopState& state() const;

    std::shared_ptr<simulated::DesktopState> state_;
    std::uint64_t number_;
};

} // namespace sashwright
