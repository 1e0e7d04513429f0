/*
 * Presents the processes that own managed X11 windows as running applications and turns the client
 * tracker's events into launch, termination, activation and space notifications. The constructor
 * seeds `known_` and `frontmost_` from the current clients, and `clientChanged` compares each
 * event with them so that only changes are announced. `describe` builds an application from a
 * process's clients, taking its identifier and name from the first WM_CLASS with a class name and
 * its activation policy from its window types; this program's own process is always described as
 * an accessory. Display names come from running applications first, then from desktop entries in
 * the XDG data directories, and `open` hands web addresses to xdg-open.
 */
#include "Platforms/Linux/LinuxWorkspace.h"

#include "Platform/DesktopEntry.h"
#include "Platforms/Linux/XdgPaths.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// `posix_spawnp` receives the process environment through this array.
extern char** environ;

namespace sashwright {

namespace {

// Windows that make a process an ordinary application rather than a panel, desktop or
// notification service.
bool isOrdinary(X11WindowType type) {
    switch (type) {
    case X11WindowType::normal:
    case X11WindowType::dialog:
    case X11WindowType::utility:
        return true;
    default:
        return false;
    }
}

// Turns an empty string into no value, so `value_or` in `describe` can fall back to the class
// name.
std::optional<std::string> nonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Entries with no `Name` key or an empty one give no name, so the search keeps looking.
std::optional<std::string> visibleName(const std::optional<std::map<std::string, std::string>>& entry) {
    if (!entry) {
        return std::nullopt;
    }
    auto name = entry->find("Name");
    if (name == entry->end() || name->second.empty()) {
        return std::nullopt;
    }
    return name->second;
}

// A bundle identifier may come from any client's WM_CLASS: use it as a file name only when it
// cannot lead anywhere else.
bool isPlainFileName(const std::string& name) {
    // Rejecting "/" , "." and ".." keeps the name inside the applications directory; the length
    // cap keeps it within common file-name limits.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.size() < 200;
}

bool isWebAddress(const std::string& url) {
    const bool web = url.starts_with("https://") || url.starts_with("http://");
    return web && url.size() < 4096 && std::none_of(url.begin(), url.end(), [](unsigned char c) {
               return std::iscntrl(c) != 0 || std::isspace(c) != 0;
           });
}

} // namespace

LinuxWorkspace::LinuxWorkspace(X11Clients& clients)
    : clients_(clients), ownPid_(static_cast<ProcessID>(::getpid())), self_(this) {
    // Processes already running at start enter `known_` here, so their next window is not taken
    // for a launch.
    for (std::uint32_t pid : clients_.pids()) {
        if (auto app = application(static_cast<ProcessID>(pid))) {
            known_[app->pid] = *app;
        }
    }
    // Seeding the frontmost process keeps the first activation of an already active application
    // from being announced.
    if (auto front = frontmostApplication()) {
        frontmost_ = front->pid;
    }
    WeakOwner<LinuxWorkspace> weak = self_.weak();
    clientEvents_ = clients_.observe([weak](const X11ClientEvent& event) {
        if (auto* self = weak.get()) {
            self->clientChanged(event);
        }
    });
}

LinuxWorkspace::~LinuxWorkspace() {
    self_.release();
}

std::optional<RunningApplication> LinuxWorkspace::describe(ProcessID pid,
                                                           const std::vector<X11Client>& clients) const {
    // The own process is described even with no windows, since the loop below would give it
    // nothing.
    if (pid == ownPid_) {
        return RunningApplication{
            ownPid_, std::string(ownBundleID), std::string(ownName), ActivationPolicy::accessory, false,
            false};
    }
    if (clients.empty() || pid <= 0) {
        return std::nullopt;
    }
    RunningApplication app;
    app.pid = pid;
    for (const X11Client& client : clients) {
        // The first client with a class name gives both identifier and name; the name is the
        // instance, or the class when the instance is empty.
        if (!client.windowClass.className.empty()) {
            app.bundleIdentifier = client.windowClass.className;
            app.localizedName = nonEmpty(client.windowClass.instance).value_or(client.windowClass.className);
            break;
        }
    }
    // Regular if any window is ordinary, so one dialog is enough; a process with only panels or
    // desktop windows is an accessory.
    const bool ordinary = std::any_of(clients.begin(), clients.end(),
                                      [](const X11Client& client) { return isOrdinary(client.type); });
    app.activationPolicy = ordinary ? ActivationPolicy::regular : ActivationPolicy::accessory;
    return app;
}

std::vector<RunningApplication> LinuxWorkspace::runningApplications() {
    std::vector<RunningApplication> apps;
    // Listed first, and skipped in the loop below so it never appears twice.
    if (auto own = application(ownPid_)) {
        apps.push_back(*own);
    }
    for (std::uint32_t pid : clients_.pids()) {
        if (static_cast<ProcessID>(pid) == ownPid_) {
            continue;
        }
        if (auto app = application(static_cast<ProcessID>(pid))) {
            apps.push_back(*app);
        }
    }
    return apps;
}

std::optional<RunningApplication> LinuxWorkspace::application(ProcessID pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    return describe(pid, clients_.clientsOf(static_cast<std::uint32_t>(pid)));
}

std::optional<RunningApplication> LinuxWorkspace::frontmostApplication() {
    const auto active = clients_.activeWindow();
    // A client with pid 0 has no known process and yields no frontmost application.
    const auto client = active ? clients_.client(*active) : std::nullopt;
    if (!client || client->pid == 0) {
        return std::nullopt;
    }
    return application(static_cast<ProcessID>(client->pid));
}

Subscription LinuxWorkspace::observe(WorkspaceNotification notification, WorkspaceHandler handler) {
    const auto index = static_cast<std::size_t>(notification);
    // An out-of-range notification gets an empty subscription instead of indexing past the array.
    if (index >= notifications_.size()) {
        return {};
    }
    return notifications_[index].connect(std::move(handler));
}

void LinuxWorkspace::notify(WorkspaceNotification notification,
                            const std::optional<RunningApplication>& application) {
    notifications_[static_cast<std::size_t>(notification)].publish(application);
}

void LinuxWorkspace::clientChanged(const X11ClientEvent& event) {
    const auto pid = static_cast<ProcessID>(event.pid);
    switch (event.change) {
    case X11ClientChange::appeared:
        if (pid > 0 && pid != ownPid_) {
            auto app = application(pid);
            auto known = known_.find(pid);
            // A process that showed only a splash screen or a panel so far becomes an ordinary
            // application with its first ordinary window: to those who care, that is its launch.
            const bool launched = app && (known == known_.end() ||
                                          (known->second.activationPolicy != ActivationPolicy::regular &&
                                           app->activationPolicy == ActivationPolicy::regular));
            if (launched) {
                known_[pid] = *app;
                notify(WorkspaceNotification::didLaunchApplication, app);
            }
        }
        break;
    case X11ClientChange::disappeared:
        // Only when its last window is gone and it was announced as launched: closing one of two
        // windows terminates nothing.
        if (auto known = known_.find(pid);
            known != known_.end() && clients_.clientsOf(static_cast<std::uint32_t>(pid)).empty()) {
            RunningApplication app = known->second;
            app.isTerminated = true;
            known_.erase(known);
            // Cleared so a later process with the same pid is announced when it is activated.
            if (frontmost_ == pid) {
                frontmost_.reset();
            }
            notify(WorkspaceNotification::didTerminateApplication, app);
        }
        break;
    case X11ClientChange::activated:
        // Activating another window of the frontmost process announces nothing; the application
        // sent may be empty when the process has no clients.
        if (pid > 0 && frontmost_ != pid) {
            frontmost_ = pid;
            notify(WorkspaceNotification::didActivateApplication, application(pid));
        }
        break;
    case X11ClientChange::currentDesktopChanged:
        notify(WorkspaceNotification::activeSpaceDidChange, std::nullopt);
        break;
    case X11ClientChange::desktopChanged:
        // A window sent to another desktop leaves the current one as if the user had switched
        // away from it; one brought here joins it. Either way the windows are read again.
        if (pid > 0) {
            notify(WorkspaceNotification::activeSpaceDidChange, std::nullopt);
        }
        break;
    default:
        break;
    }
}

bool LinuxWorkspace::open(const std::string& url) {
    if (!isWebAddress(url)) {
        return false;
    }
    std::string program = "xdg-open";
    // `posix_spawnp` takes non-const pointers but does not write through them; it searches PATH
    // for xdg-open.
    std::vector<char*> arguments = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments.data(), environ) != 0) {
        return false;
    }
    // xdg-open hands the address on and ends; collect it so it leaves no zombie behind.
    std::thread([child] {
        int status = 0;
        // Retried only when a signal interrupts the wait; any other failure ends the thread.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::optional<std::string> LinuxWorkspace::applicationDisplayName(const std::string& bundleIdentifier) {
    for (const RunningApplication& app : runningApplications()) {
        if (app.bundleIdentifier == bundleIdentifier && app.localizedName) {
            return app.localizedName;
        }
    }
    // Reached when no running application with that identifier has a name.
    return desktopEntryName(bundleIdentifier, XdgPaths::dataDirectories(XdgPaths::processEnvironment()));
}

std::optional<std::string>
LinuxWorkspace::desktopEntryName(const std::string& bundleIdentifier,
                                 const std::vector<std::filesystem::path>& dataDirectories) {
    if (bundleIdentifier.empty()) {
        return std::nullopt;
    }
    std::string lowered = bundleIdentifier;
    // Desktop files are often named in lower case, so the lowered identifier is tried after the
    // exact one.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Directories are searched in the order given, and the first name found wins.
    for (const std::filesystem::path& directory : dataDirectories) {
        const std::filesystem::path applications = directory / "applications";
        // The identifier is used as a file name only when it is plain; otherwise only the scan
        // below can match it.
        if (isPlainFileName(bundleIdentifier)) {
            for (const std::string& stem : {bundleIdentifier, lowered}) {
                if (auto name = visibleName(readDesktopEntry(applications / (stem + ".desktop")))) {
                    return name;
                }
            }
        }
        // Entries named otherwise say which windows are theirs.
        std::error_code error;
        // The error code keeps a missing or unreadable directory from throwing; the loop just
        // skips it.
        std::filesystem::directory_iterator entries(applications, error);
        int looked = 0;
        // At most 4000 entries are looked at in each directory, so a huge one cannot stall the
        // lookup.
        for (; !error && entries != std::filesystem::directory_iterator() && looked < 4000;
             entries.increment(error), ++looked) {
            if (entries->path().extension() != ".desktop") {
                continue;
            }
            const auto entry = readDesktopEntry(entries->path());
            if (!entry) {
                continue;
            }
            auto wmClass = entry->find("StartupWMClass");
            // The StartupWMClass comparison is exact and case-sensitive.
            if (wmClass != entry->end() && wmClass->second == bundleIdentifier) {
                if (auto name = visibleName(entry)) {
                    return name;
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace sashwright
