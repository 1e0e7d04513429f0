#pragma once

// The shared state behind SimulatedDesktop and its handles. Tests use the handles; this
// header is for the simulation's own files.

#include "Platform/Accessibility.h"
#include "Platform/Displays.h"
#include "Platform/InMemoryForeignPreferences.h"
#include "Platform/InMemoryPreferences.h"
#include "Platform/InputState.h"
#include "Platform/Processes.h"
#include "Platform/Workspace.h"
#include "Platforms/Simulated/RecordingLog.h"
#include "Platforms/Simulated/RecordingShell.h"
#include "Platforms/Simulated/SimulatedHotKeys.h"
#include "Platforms/Simulated/SimulatedKeyEvents.h"
#include "Platforms/Simulated/VirtualRunLoop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// One attempted write through the accessibility interface, in the order they were made.
struct AXWrite {
    // The simulated window's number (`SimulatedWindow::number()`).
    std::uint64_t window = 0;
    std::string attribute;
    AXAttributeValue value;
    // Virtual time of the write.
    double time = 0;

    friend bool operator==(const AXWrite&, const AXWrite&) = default;
};

namespace simulated {

enum class ElementKind { application, window, button };

struct WindowRecord {
    std::uint64_t number = 0;
    ProcessID pid = 0;
    std::string title;
    std::optional<std::string> role = "AXWindow";
    std::optional<std::string> subrole = "AXStandardWindow";
    bool minimizeButton = true;
    bool zoomButton = true;
    bool fullScreenButton = true;
    Rect frame;
    Size minimumSize; // 0 = no limit in that dimension
    Size maximumSize;
    Size resizeIncrements; // 0 = any length in that dimension
    Size resizeBase;
    bool minimized = false;
    bool fullScreen = false;
    bool destroyed = false;
    std::optional<int> space; // none: shown on every Space
    std::map<std::string, AXError, std::less<>> failingReads;
    std::optional<AXError> failingAllReads;
    int revertsLeft = 0;
    double revertDelay = 0.05;
    bool revertPending = false;

    // The size the window takes when given `asked`: within its limits, in whole steps.
    Size sizeFor(const Size& asked) const;
};

struct AppRecord {
    RunningApplication info;
    std::vector<std::uint64_t> windows; // creation order
    std::optional<std::uint64_t> focusedWindow;
    int observerRefusals = 0;
    int observerAttempts = 0;
    bool busy = false;
    bool unresponsive = false;
    double latency = 0;
    std::map<std::string, AXError, std::less<>> failingReads;
};

struct DisplayRecord {
    std::uint64_t key = 0;
    ScreenDescription description;
    std::optional<std::string> uuid;
};

class SimulatedObserver;

// Handlers kept by the simulation; a subscription removes its entry.
template <typename Handler>
struct HandlerList {
    std::uint64_t nextKey = 1;
    std::map<std::uint64_t, std::shared_ptr<Handler>> handlers;
};

class DesktopState : public Accessibility,
                     public Workspace,
                     public Displays,
                     public InputState,
                     public Processes,
                     public std::enable_shared_from_this<DesktopState> {
public:
    DesktopState();

    // Accessibility
    bool isProcessTrusted() override;
    void promptForTrust() override;
    AXUIElement applicationElement(ProcessID pid) override;
    AXResult<std::shared_ptr<AXObserver>> createObserver(ProcessID pid, AXObserverCallback callback) override;
    Subscription observeTrustListChanged(std::function<void()> handler) override;

    // Workspace
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> application(ProcessID pid) override;
    std::optional<RunningApplication> frontmostApplication() override;
    ProcessID ownProcessIdentifier() override;
    std::optional<std::string> ownBundleIdentifier() override;
    Subscription observe(WorkspaceNotification notification, WorkspaceHandler handler) override;
    bool open(const std::string& url) override;
    std::optional<std::string> applicationDisplayName(const std::string& bundleIdentifier) override;

    // Displays
    std::vector<ScreenDescription> screens() override;
    std::optional<std::string> uuidText(std::uint32_t displayNumber) override;
    Subscription observeScreenParameters(std::function<void()> handler) override;

    // InputState
    Point mouseLocation() override;
    bool isLeftMouseButtonDown() override;
    ModifierFlags modifierFlags() override;

    // Processes
    std::optional<std::filesystem::path> ownExecutablePath() override;
    std::optional<SpawnError> spawnSelf(const std::vector<std::string>& arguments,
                                        ExitHandler onExit) override;
    bool claimSingleInstance() override;

    // Element calls (from the element backend).
    AXResult<AXAttributeValue> read(ElementKind kind, ProcessID pid, std::uint64_t window, int button,
                                    double timeout, std::string_view attribute);
    AXError write(ElementKind kind, ProcessID pid, std::uint64_t window, double timeout,
                  std::string_view attribute, const AXAttributeValue& value);
    AXResult<ProcessID> pidOf(ElementKind kind, ProcessID pid, std::uint64_t window);
    AXUIElement element(ElementKind kind, ProcessID pid, std::uint64_t window = 0, int button = 0);
    AXError addRegistration(SimulatedObserver& observer, const AXUIElement& element, std::string_view name,
                            bool add);

    // Simulation.
    AppRecord* app(ProcessID pid);
    WindowRecord* window(std::uint64_t number);
    DisplayRecord* display(std::uint64_t key);
    ProcessID launch(std::string bundleID, std::string name, std::optional<ProcessID> pid);
    std::uint64_t openWindow(ProcessID pid, const Rect& frame);
    // Sets a window's frame the way its application would and reports the change.
    void changeFrame(WindowRecord& window, const Rect& frame);
    // Delivers an accessibility notification about a window (or, with no window, about
    // the application) to the observers that asked for it.
    void notify(ProcessID pid, std::optional<std::uint64_t> window, std::string_view name);
    void notifyWorkspace(WorkspaceNotification notification, const std::optional<RunningApplication>& app);
    void notifyScreenParameters();
    void focus(std::uint64_t number);
    void activate(ProcessID pid);
    std::vector<std::uint64_t> windowsOnCurrentSpace(const AppRecord& app) const;

    VirtualRunLoop runLoop;
    RecordingLog log;
    InMemoryPreferences preferences;
    InMemoryForeignPreferences foreignPreferences;
    SimulatedHotKeys hotKeys{runLoop};
    SimulatedKeyEvents keyEvents;
    RecordingShell shell{runLoop};

    bool trusted = true;
    int trustPrompts = 0;
    ProcessID ownPid = 100;
    std::optional<std::string> ownBundleID = "com.brindlecove.strakel";
    std::optional<ProcessID> frontmost;
    std::vector<ProcessID> launchOrder; // the running-application order, own process first
    std::map<ProcessID, AppRecord> apps;
    std::map<std::uint64_t, WindowRecord> windows;
    std::vector<DisplayRecord> displays;
    std::map<std::string, std::string> installed; // bundle id -> display name
    std::vector<std::string> openedURLs;
    std::vector<AXWrite> writes;
    std::vector<std::weak_ptr<SimulatedObserver>> observers;
    int currentSpace = 1;
    Point pointer;
    bool buttonDown = false;
    ModifierFlags modifiers = 0;

    std::optional<std::filesystem::path> executablePath = std::filesystem::path("/usr/local/bin/sashwright");
    std::vector<std::vector<std::string>> spawns;
    std::optional<std::string> spawnFailure;
    std::optional<std::int32_t> childExitStatus;
    double childRunTime = 0.05;
    bool anotherInstance = false;

    ProcessID nextPid = 501;
    std::uint64_t nextWindow = 1;
    std::uint64_t nextDisplay = 1;
    std::uint32_t nextDisplayNumber = 1;

    HandlerList<WorkspaceHandler> workspaceHandlers[6];
    HandlerList<std::function<void()>> screenHandlers;
    HandlerList<std::function<void()>> trustHandlers;

private:
    template <typename Handler>
    Subscription subscribe(HandlerList<Handler>& list, Handler handler);
    double spendOn(AppRecord& app, double timeout);
};

} // namespace simulated
} // namespace sashwright
