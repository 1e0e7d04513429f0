#pragma once

#include "Platform/InMemoryForeignPreferences.h"
#include "Platform/InMemoryPreferences.h"
#include "Platform/Platform.h"
#include "Platforms/Simulated/DesktopState.h"
#include "Platforms/Simulated/RecordingLog.h"
#include "Platforms/Simulated/RecordingShell.h"
#include "Platforms/Simulated/SimulatedApp.h"
#include "Platforms/Simulated/SimulatedDisplay.h"
#include "Platforms/Simulated/SimulatedHotKeys.h"
#include "Platforms/Simulated/SimulatedKeyEvents.h"
#include "Platforms/Simulated/SimulatedWindow.h"
#include "Platforms/Simulated/VirtualRunLoop.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// A whole desktop in one object, for tests and benchmarks: applications and their
// windows, displays, Spaces, pointer and keys, preferences, child processes and the log,
// all driven by a virtual clock. Deterministic and single-threaded.
//
//     SimulatedDesktop desktop;
//     desktop.addDisplay({0, 0, 1440, 900});
//     auto app = desktop.launch("com.example.app", "Example");
//     auto window = app.openWindow({100, 100, 800, 600});
//     ObjectUnderTest object(desktop.platform());
//     desktop.advance(0.5);
//     EXPECT_EQ(window.frame(), (Rect{...}));
//
// Notifications (accessibility, workspace, screens) are delivered on the "main thread"
// when the clock next runs: `advance(0)` delivers what is pending.
class SimulatedDesktop {
public:
    SimulatedDesktop();
    ~SimulatedDesktop();
    SimulatedDesktop(const SimulatedDesktop&) = delete;
    SimulatedDesktop& operator=(const SimulatedDesktop&) = delete;

    // The platform bundle handed to the objects under test. Valid while the desktop lives.
    Platform platform();

    // Time.
    double now() const;
    void advance(double seconds);
    VirtualRunLoop& runLoop();

    // Applications. Pids count from 501 unless given. This program itself runs as pid 100,
    // bundle "com.brindlecove.strakel", an accessory application without windows.
    SimulatedApp launch(std::string bundleID, std::string name, std::optional<ProcessID> pid = std::nullopt);
    SimulatedApp app(ProcessID pid);
    SimulatedApp self();
    std::optional<RunningApplication> frontmost();
    // Activates this program itself (its menu or a settings window is open).
    void activateSelf();
    // Sets an installed application's display name, found by bundle identifier.
    void install(std::string bundleID, std::string displayName);

    // Windows, all applications together, in the order they were opened.
    std::vector<SimulatedWindow> windows();
    SimulatedWindow window(std::uint64_t number);

    // Displays, in platform order (the first added is the primary).
    SimulatedDisplay addDisplay(const Rect& platformFrame);
    std::vector<SimulatedDisplay> displays();

    // Spaces: windows open on the current Space; `switchToSpace` reports the change.
    int currentSpace() const;
    void switchToSpace(int space, bool notify = true);

    // Pointer and keyboard, in platform coordinates.
    void movePointer(Point platformPoint);
    void pressButton();
    void releaseButton();
    void holdModifiers(ModifierFlags flags);

    // Accessibility trust.
    void setTrusted(bool trusted);
    // Reports that the list of programs with access changed.
    void postTrustListChanged();
    int trustPrompts() const;

    // Processes.
    const std::vector<std::vector<std::string>>& spawns() const;
    // Children exit with this status (none: 0 while trusted, else 1) after `runTime`.
    void scriptChildren(std::optional<std::int32_t> exitStatus, double runTime = 0.05);
    // Children fail to start with this description (none: they start).
    void failSpawns(std::optional<std::string> description);
    void setExecutablePath(std::optional<std::filesystem::path> path);
    void setAnotherInstanceRunning(bool running);

    // Whether calls may block (as on a desktop where applications answer themselves, the
    // default) or not (as on X11, where the server answers): the program places windows on
    // workers in the first case and inline in the second.
    void setCallsMayBlock(bool mayBlock);
    // From now on frame requests are carried out late, position and size apart, and reads
    // say so while one is under way (unless `tellsSettling` is false).
    // With `oneAtATime`, each request waits for the ones before it (a backlog).
    void slowWindowManager(double positionDelay, double sizeDelay, bool tellsSettling = true,
                           bool oneAtATime = false);
    // How many times the program sent what it had written.
    int flushes() const;

    // What the program did.
    const std::vector<FrameWrite>& writes() const;
    void clearWrites();
    RecordingLog& log();
    const std::vector<std::string>& openedURLs() const;
    InMemoryPreferences& preferences();
    InMemoryForeignPreferences& foreignPreferences();

    // Hot keys (other programs' grabs, refusals, presses), key input to the program's own
    // windows, and the recording application shell (menus, windows, alerts, login item).
    SimulatedHotKeys& hotKeys();
    SimulatedKeyEvents& keyEvents();
    RecordingShell& shell();

    simulated::DesktopState& state() { return *state_; }

private:
    std::shared_ptr<simulated::DesktopState> state_;
};

} // namespace sashwright
