#pragma once

#include "Platform/ProcessID.h"
#include "Platform/Subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// How an application presents itself: `regular` ones have windows the user works with
// and appear in the Dock or task list; `accessory` ones live in the menu bar or tray.
enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

// A snapshot of one running application.
struct RunningApplication {
    ProcessID pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool isHidden = false;
    bool isTerminated = false;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

enum class WorkspaceNotification {
    didLaunchApplication,
    didTerminateApplication,
    didActivateApplication,
    didHideApplication,
    didUnhideApplication,
    activeSpaceDidChange,
};

// Called on the main thread. The application is the one the notification is about
// (absent for a Space change, and for a notification that names none).
using WorkspaceHandler = std::function<void(const std::optional<RunningApplication>& application)>;

// The running applications and the events of their lives. Main thread only.
class Workspace {
public:
    virtual ~Workspace() = default;

    // In the platform's order. Includes this program itself.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // None once the process has ended.
    virtual std::optional<RunningApplication> application(ProcessID pid) = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;

    virtual ProcessID ownProcessIdentifier() = 0;
    virtual std::optional<std::string> ownBundleIdentifier() = 0;

    virtual Subscription observe(WorkspaceNotification notification, WorkspaceHandler handler) = 0;

    // Opens a link with the system's handler; false when it could not.
    virtual bool open(const std::string& url) = 0;
    // The name an installed application shows, found by its bundle identifier.
    virtual std::optional<std::string> applicationDisplayName(const std::string& bundleIdentifier) = 0;
};

} // namespace sashwright
