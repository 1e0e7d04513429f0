#pragma once

#include "Platform/Signal.h"
#include "Platform/WeakOwner.h"
#include "Platform/Workspace.h"
#include "Platforms/Linux/X11Clients.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// The running applications on X11: every process that owns managed clients, and every group
// of clients without a known local process (`X11Clients`), named by the `WM_CLASS` of its
// first client (class = bundle identifier, instance = name), plus this program itself. An application launches as its first client appears (and once
// more when a process that had only splash screens or panels shows an ordinary window) and
// terminates as its last one goes; it activates as one of its clients becomes the active
// window; Space changes are desktop switches. X11 has no application hiding.
class LinuxWorkspace final : public Workspace {
public:
    static constexpr const char* ownBundleID = "com.brindlecove.strakel";
    static constexpr const char* ownName = "Sashwright";

    explicit LinuxWorkspace(X11Clients& clients);
    ~LinuxWorkspace() override;
    LinuxWorkspace(const LinuxWorkspace&) = delete;
    LinuxWorkspace& operator=(const LinuxWorkspace&) = delete;

    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> application(ProcessID pid) override;
    std::optional<RunningApplication> frontmostApplication() override;
    ProcessID ownProcessIdentifier() override { return ownPid_; }
    std::optional<std::string> ownBundleIdentifier() override { return std::string(ownBundleID); }
    Subscription observe(WorkspaceNotification notification, WorkspaceHandler handler) override;
    // Web addresses only (http and https), handed to xdg-open without a shell.
    bool open(const std::string& url) override;
    // From a running application, else from the desktop entries in the XDG data directories.
    std::optional<std::string> applicationDisplayName(const std::string& bundleIdentifier) override;

    // The application a set of clients makes (none without clients, except this program).
    std::optional<RunningApplication> describe(ProcessID pid, const std::vector<X11Client>& clients) const;

    // The Name= of the first desktop entry under `dataDirectories` (each with an
    // "applications" folder) whose file name is `bundleIdentifier`.desktop or whose
    // StartupWMClass is `bundleIdentifier`.
    static std::optional<std::string>
    desktopEntryName(const std::string& bundleIdentifier,
                     const std::vector<std::filesystem::path>& dataDirectories);

private:
    void clientChanged(const X11ClientEvent& event);
    void notify(WorkspaceNotification notification, const std::optional<RunningApplication>& application);

    X11Clients& clients_;
    ProcessID ownPid_;
    // What each process looked like, so it can be named once its last client is gone.
    std::map<ProcessID, RunningApplication> known_;
    std::optional<ProcessID> frontmost_;
    std::array<Signal<const std::optional<RunningApplication>&>, 6> notifications_;
    OwnerToken<LinuxWorkspace> self_;
    Subscription clientEvents_;
};

} // namespace sashwright
