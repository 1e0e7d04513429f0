#pragma once

#include "Platform/InputState.h"
#include "Platform/Log.h"
#include "Platform/Platform.h"
#include "Platform/RunLoop.h"
#include "Platform/WeakOwner.h"
#include "SashwrightApp/WindowController.h"
#include "SashwrightApp/WindowRegistry.h"
#include "SashwrightCore/Geometry.h"
#include "SashwrightCore/Identifiers.h"
#include "SashwrightCore/TilingEvent.h"

#include <functional>
#include <map>
#include <memory>

namespace sashwright {

// Turns the user's own moves of tiled windows into tiling actions: a window dragged with
// the Command key held and dropped asks the core to swap it with the tile under the drop
// point; a window resized by hand (without Command) goes back to its tile frame.
//
// The platform reports only that a window moved or was resized, many times a second, and
// never that a drag ended. So a window is tracked from its first such notification, and
// a 30 ms sampler follows its frame, the mouse button and the Command key until the button
// has been seen up and the frame has been still for a moment. Notifications caused by the
// program's own placements are recognised through the controller and ignored.
//
// Main thread only. Not copyable or movable: the sampler refers to it and stops once it is
// gone.
class DragSwap {
public:
    // One tracked window.
    struct Drag {
        // Seconds on the run loop's clock.
        double started = 0;
        // The frame at the latest sample that saw a change.
        Rect frame;
        // When `frame` last changed.
        double stillSince = 0;
        // The Command key counted as held for this drag.
        bool command = false;
        // The left button has been seen up.
        bool released = false;
        // The left button has been seen down at least once.
        bool pressed = false;
        // At least one resize notification arrived for the window.
        bool resized = false;

        friend bool operator==(const Drag&, const Drag&) = default;
    };

    static constexpr double samplingInterval = 0.03;
    // Notifications this soon after the program wrote a window's frame are its own echo.
    static constexpr double ownPlacementWindow = 1.0;
    // A window tracked longer than this is dropped without an event.
    static constexpr double maximumDragDuration = 120;
    // Once the button is up, the frame must have been still this long.
    static constexpr double restTime = 0.12;
    // A hand resize counts only beyond this many points in width or height.
    static constexpr double resizeTolerance = 4;
    static constexpr ModifierFlags commandFlag = modifierFlag::command;

    DragSwap(WindowRegistry& registry, WindowController& controller, const Platform& platform);
    ~DragSwap();
    DragSwap(const DragSwap&) = delete;
    DragSwap& operator=(const DragSwap&) = delete;

    // Set by the tiling session: hands an event to the core.
    std::function<void(const TilingEvent&)> emit = [](const TilingEvent&) {};
    // Set by the tiling session: whether a window resized by hand may be put back (false
    // while paused, or when it holds no tile).
    std::function<bool(WindowID)> canRestore = [](WindowID) { return false; };

    // A tiled window moved (`resized` false) or was resized (true).
    void moved(WindowID id, bool resized);
    // A tiled window was maximised: like a resize by hand, it goes back to its tile (unless
    // it may not, see `canRestore`). The window manager may resize it before or after it
    // says so, so this does not wait for the frame.
    void maximized(WindowID id);

    // Stops sampling and forgets every tracked window.
    void stop();

    // The windows being tracked.
    const std::map<WindowID, Drag>& drags() const { return drags_; }
    // Whether the sampler is running.
    bool isSampling() const;

private:
    void tick();
    void finish(WindowID id, const Drag& drag);
    void stopTimer();

    WindowRegistry& registry_;
    WindowAccess& windows_;
    WindowController& controller_;
    RunLoop& runLoop_;
    InputState& input_;
    Logger log_;
    // When a tracked window is first seen with the button down: the moment the drag counts as
    // the user's, which a person (or a test) reading the log can wait for before letting go.
    Logger hand_;
    std::map<WindowID, Drag> drags_;
    std::shared_ptr<Timer> timer_;
    // The sampler holds this weakly; it dies with the detector.
    OwnerToken<DragSwap> self_;
};

} // namespace sashwright
