#pragma once

#include "Platform/ProcessID.h"
#include "Platform/WindowAccess.h"
#include "Platform/Workspace.h"
#include "Platforms/Simulated/SimulatedWindow.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sashwright {

// A handle on one simulated running application. Setters chain like the window's.
class SimulatedApp {
public:
    SimulatedApp(std::shared_ptr<simulated::DesktopState> state, ProcessID pid);

    ProcessID pid() const { return pid_; }
    RunningApplication info() const;
    std::vector<SimulatedWindow> windows() const;
    // How many times an observer was asked for (refused attempts included).
    int observerAttempts() const;

    // Opens a standard window at `frame` (global top-left coordinates) on the current
    // Space; it becomes the application's focused window. Reports created and focus
    // changed.
    SimulatedWindow openWindow(const Rect& frame);

    SimulatedApp& bundleIdentifier(std::optional<std::string> bundleID);
    SimulatedApp& activationPolicy(ActivationPolicy policy);
    // The next `attempts` observer creations for this process fail.
    SimulatedApp& refuseObservers(int attempts);
    // Answers reads but ignores frame writes.
    SimulatedApp& busy(bool busy = true);
    // Answers nothing: every call waits for its time-out (1 second for a window, half a
    // second for the window list and the focused window) and fails.
    SimulatedApp& unresponsive(bool unresponsive = true);
    // Each call into the application takes this long (virtual time).
    SimulatedApp& latency(double seconds);
    // Reads of the window list fail with `error` until restored.
    SimulatedApp& failWindowList(WindowError error = WindowError::timedOut);
    SimulatedApp& restoreReads();

    // Workspace events; each reports its notification.
    SimulatedApp& activate();
    SimulatedApp& hide(bool notify = true);
    SimulatedApp& unhide(bool notify = true);
    void terminate();

private:
    simulated::DesktopState& state() const;

    std::shared_ptr<simulated::DesktopState> state_;
    ProcessID pid_;
};

} // namespace sashwright
