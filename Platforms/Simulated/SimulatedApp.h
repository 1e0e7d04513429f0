#pragma once

#include "Platform/AXResult.h"
#include "Platform/AXUIElement.h"
#include "Platform/ProcessID.h"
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
    AXUIElement element() const;
    RunningApplication info() const;
    std::vector<SimulatedWindow> windows() const;
    // How many times an observer was asked for (refused attempts included).
    int observerAttempts() const;

    // Opens a standard window at `frame` (global top-left coordinates) on the current
    // Space; it becomes the application's focused window. Reports "AXWindowCreated" and
    // "AXFocusedWindowChanged".
    SimulatedWindow openWindow(const Rect& frame);

    SimulatedApp& bundleIdentifier(std::optional<std::string> bundleID);
    SimulatedApp& activationPolicy(ActivationPolicy policy);
    // The next `attempts` observer creations for this process fail.
    SimulatedApp& refuseObservers(int attempts);
    // Answers reads but ignores frame writes.
    SimulatedApp& busy(bool busy = true);
    // Answers nothing: every call waits for the element's messaging time-out and fails.
    SimulatedApp& unresponsive(bool unresponsive = true);
    // Each call into the application takes this long (virtual time).
    SimulatedApp& latency(double seconds);
    SimulatedApp& failReads(std::string_view attribute, AXError error = AXError::cannotComplete);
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
