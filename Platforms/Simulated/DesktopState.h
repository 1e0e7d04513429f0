#pragma once

// The shared state behind SimulatedDesktop and its handles. Tests use the handles; this
// header is for the simulation's own files.

#include "Platform/Displays.h"
#include "Platform/InMemoryForeignPreferences.h"
#include "Platform/InMemoryPreferences.h"
#include "Platform/InputState.h"
#include "Platform/Processes.h"
#include "Platform/Signal.h"
#include "Platform/WindowAccess.h"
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

// One frame request the program made, in the order they were made.
struct FrameWrite {
    // The simulated window's number (`SimulatedWindow::number()`).
    std::uint64_t window = 0;
    Rect frame;
    // Virtual time of the request.
    double time = 0;

    friend bool operator==(const FrameWrite&, const FrameWrite&) = default;
};

// The halves of a frame as an application applies them, one after the other.
enum class FramePart { position, size };

namespace simulated {

// The order in which an application that applies position and size apart takes a frame,
// judged against the frame it shows (none when unknown). Applications resize around a
// fixed top-left corner and keep windows on screen, so the order decides whether an
// intermediate frame gets pushed somewhere the final one would not have gone: shrink
// before moving, move before growing, and size again where one dimension grows while the
// other shrinks. This is how a backend built on separate position and size calls writes a
// frame.
std::vector<FramePart> frameParts(const Rect& target, const std::optional<Rect>& current);

// A window manager that carries out frame requests late, position and size apart.
struct SlowWindowManager {
    double positionDelay = 0;
    double sizeDelay = 0;
    // Whether reads say that a request is still being carried out (a backend that can tell).
    bool tellsSettling = true;
    // Requests are carried out one after another, each after the one before it is done, as
    // by a window manager working through a backlog.
    bool oneAtATime = false;
};

struct WindowRecord {
    std::uint64_t number = 0;
    ProcessID pid = 0;
    std::string title;
    WindowKind kind = WindowKind::standard;
    WindowButtons buttons{true, true, true};
    Rect frame;
    Size minimumSize; // 0 = no limit in that dimension
    // The window states its minimum where the program can read it (X11 size hints).
    bool statesMinimum = false;
    Size maximumSize;
    Size resizeIncrements; // 0 = any length in that dimension
    Size resizeBase;
    bool minimized = false;
    bool fullScreen = false;
    bool maximized = false;
    bool destroyed = false;
    std::optional<int> space; // none: shown on every Space
    std::optional<WindowError> failingReads;
    // Frame requests not yet carried out in full by a slow window manager.
    int unsettled = 0;
    std::vector<FramePart> appliedParts;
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
    std::optional<WindowError> failingWindowList;
};

struct DisplayRecord {
    std::uint64_t key = 0;
    ScreenDescription description;
    std::optional<std::string> uuid;
};

struct WindowObservation;

class DesktopState : public WindowAccess,
                     public Workspace,
                     public Displays,
                     public InputState,
                     public Processes,
                     public std::enable_shared_from_this<DesktopState> {
public:
    DesktopState();

    // WindowAccess
    bool isTrusted() override;
    void promptForTrust() override;
    Subscription observeTrustChanged(std::function<void()> handler) override;
    bool callsMayBlock() const override { return mayBlock; }
    WindowRead read(WindowHandle window) override;
    using WindowAccess::read;
    void setFrame(WindowHandle window, const Rect& frame) override;
    void flush() override { ++flushes; }
    Result<std::vector<WindowHandle>, WindowError> windowsOf(ProcessID pid) override;
    std::optional<WindowHandle> focusedWindow(ProcessID pid) override;
    Result<Subscription, WindowError> observe(ProcessID pid, WindowEventHandler handler) override;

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

    // Simulation.
    AppRecord* app(ProcessID pid);
    WindowRecord* window(std::uint64_t number);
    DisplayRecord* display(std::uint64_t key);
    ProcessID launch(std::string bundleID, std::string name, std::optional<ProcessID> pid);
    std::uint64_t openWindow(ProcessID pid, const Rect& frame);
    // Sets a window's frame the way its application would and reports the change.
    void changeFrame(WindowRecord& window, const Rect& frame);
    // Tells the observers of the window's application, on the main loop.
    void notify(ProcessID pid, std::uint64_t window, WindowEventKind kind);
    // Applies one half of a frame the way the application does.
    void applyPart(WindowRecord& window, FramePart part, const Rect& target);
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
    std::vector<FrameWrite> writes;
    std::vector<std::shared_ptr<WindowObservation>> observers;
    bool mayBlock = true;
    int flushes = 0;
    std::optional<SlowWindowManager> slowWindowManager;
    // When a window manager working one request at a time is done with its backlog.
    double windowManagerFreeAt = 0;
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

    Signal<const std::optional<RunningApplication>&> workspaceHandlers[6];
    Signal<> screenHandlers;
    Signal<> trustHandlers;

private:
    // What one call into the application costs; false when it does not answer in time.
    bool spendOn(AppRecord& app, double timeout);
};

} // namespace simulated
} // namespace sashwright
