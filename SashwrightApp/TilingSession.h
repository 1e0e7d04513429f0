#pragma once

#include "Platform/Log.h"
#include "Platform/Platform.h"
#include "Platform/ProcessID.h"
#include "Platform/WeakOwner.h"
#include "SashwrightApp/DragSwap.h"
#include "SashwrightApp/ManagedApps.h"
#include "SashwrightApp/Screen.h"
#include "SashwrightApp/WindowController.h"
#include "SashwrightApp/WindowObserver.h"
#include "SashwrightApp/WindowRegistry.h"
#include "SashwrightCore/Geometry.h"
#include "SashwrightCore/Identifiers.h"
#include "SashwrightCore/TilingEvent.h"
#include "SashwrightCore/TilingState.h"
#include "SashwrightStore/LayoutPreference.h"
#include "SashwrightStore/MinimumSizeStore.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// Where the pure core meets the platform. The session owns the tiling state and the
// objects that watch and move windows (registry, controller, observer, drag detector).
// Every change, whatever its source, reaches the core as a batch of events through
// `handle`, which runs the reducer for each, keeps the new state, and hands the batch's
// frames to the controller in one pass.
//
// It also closes the loop on frames that did not hold: a window that stayed larger than
// asked teaches its application a minimum (kept on disk), one that stayed smaller in
// place teaches a maximum (kept for this session), a busy application teaches nothing,
// and the core hears of the refusal.
//
// Main thread only. Not copyable or movable: the callbacks it hands out refer to it and
// answer neutrally once it is gone.
class TilingSession {
public:
    using PreferenceFor = std::function<LayoutPreference(const DisplayID&)>;
    // Whether the application with this bundle identifier is excluded from tiling.
    using IsExcluded = std::function<bool(const std::string& bundleIdentifier)>;

    // One application with windows, for the status menu.
    struct AppWithWindows {
        std::string bundleIdentifier;
        std::string name;

        friend bool operator==(const AppWithWindows&, const AppWithWindows&) = default;
    };

    // Builds the state from the current screens and each display's preference, and the
    // objects that watch and move windows. The observer is not started: the shell starts
    // it (`observer()->start()`).
    TilingSession(ManagedApps managedApps, PreferenceFor preferenceFor, IsExcluded isExcluded, bool paused,
                  TilingSettings settings, MinimumSizeStore minimums, const Platform& platform);
    ~TilingSession();
    TilingSession(const TilingSession&) = delete;
    TilingSession& operator=(const TilingSession&) = delete;

    // The single entry for everything that changes the tiling. Runs the reducer for each
    // event and places the batch's frames in one pass: one command per window, with its
    // last frame, in order of first appearance; frames of windows closed later in the
    // batch are dropped. Calls `changed` afterwards, also for an empty batch.
    void handle(const std::vector<TilingEvent>& events);

    // A frame did not hold after the controller's re-writes: learns what it can about the
    // window's application and tells the core.
    void missed(WindowID id, const Rect& asked, const Rect& actual, const std::optional<Rect>& before,
                const Size& steps);

    // The display configuration changed: re-reads the screens (an empty list is ignored)
    // and lays out added displays with their stored preference.
    void displaysChanged();

    // The application was added to (true) or removed from (false) the excluded list: its
    // windows float where they are, or return to tiling.
    void setExcluded(const std::string& bundleIdentifier, bool excluded);

    // Shortcut actions on the frontmost application's focused tiled window; nothing when
    // there is none.
    void swap(Direction direction);
    void toggleFocus();
    void makeMain();

    // The frame of the focused tiled window, for the active border. While this program is
    // frontmost (its menu or settings are open) it keeps answering for the window focused
    // before.
    std::optional<Rect> focusedTileFrame();

    // Each application with registered windows once, in registration order. Unsorted.
    std::vector<AppWithWindows> appsWithWindows();

    // Ends observation and drag tracking. The state, registry and controller remain.
    void stop();

    const TilingState& state() const { return state_; }
    // The display list the state was built from.
    const std::vector<Screen>& screens() const { return screens_; }
    WindowRegistry& registry() { return registry_; }
    const MinimumSizeStore& minimums() const { return minimums_; }
    // Learned maximum sizes by bundle identifier, for this session only.
    const std::map<std::string, Size>& maximums() const { return maximums_; }
    // The shell increments its `generation` when tiling pauses.
    WindowController& controller() { return *controller_; }
    // None after `stop()`.
    WindowObserver* observer() { return observer_.get(); }
    DragSwap* drags() { return drags_.get(); }
    // The tiled window last seen focused in another application.
    std::optional<WindowID> lastFocused() const { return lastFocused_; }

    // Set by the shell (the border follows); called after every batch and notification.
    std::function<void()> changed = [] {};
    // The shell's pause state, written before it sends `pauseChanged`: a window resized
    // by hand is not put back while paused.
    bool paused = false;

private:
    using Alive = WeakOwner<TilingSession>;

    void wire(IsExcluded isExcluded);
    void notifyChanged();
    std::optional<RunningApplication> application(ProcessID pid) const;
    std::optional<std::string> bundleIdentifier(ProcessID pid) const;
    // The frontmost application's focused tiled window, when it is observed.
    std::optional<WindowID> focusedWindowOfFrontmost();
    void learnMinimum(WindowID id, const Rect& asked, const Rect& actual, const std::string& bundleID,
                      const std::optional<std::string>& name);
    void learnMaximum(WindowID id, const Rect& asked, const Rect& actual, const std::string& bundleID);

    Platform platform_;
    TilingState state_;
    std::vector<Screen> screens_;
    PreferenceFor preferenceFor_;
    WindowRegistry registry_;
    MinimumSizeStore minimums_;
    std::map<std::string, Size> maximums_;
    Logger log_;
    std::unique_ptr<WindowController> controller_;
    std::unique_ptr<WindowObserver> observer_;
    std::unique_ptr<DragSwap> drags_;
    std::optional<WindowID> lastFocused_;
    // Callbacks hold this weakly; it dies first when the session goes.
    OwnerToken<TilingSession> self_;
};

} // namespace sashwright
