#pragma once

#include "Platform/FileWatch.h"
#include "Platform/InMemoryForeignPreferences.h"
#include "Platform/Platform.h"
#include "Platforms/Linux/LinuxProcesses.h"
#include "Platforms/Linux/X11ManagerSelection.h"
#include "Platforms/Linux/X11Connection.h"
#include "Platforms/Linux/X11Desktop.h"
#include "Platforms/Linux/XdgPaths.h"

#include <memory>
#include <string>

namespace sashwright {

// The platform of the real program on Linux: the X11 adapters on the program's own
// connection, the preferences file, processes and the log, put together with the parts the
// toolkit supplies (main loop, key input of the program's own windows, the shell). Those parts
// and the log must outlive it. Main thread.
class LinuxPlatform {
public:
    // What the toolkit side supplies.
    struct Toolkit {
        RunLoop& runLoop;
        FileWatcher& files;
        KeyEvents& keyEvents;
        Shell& shell;
    };

    struct Options {
        // The X display; $DISPLAY when empty.
        std::string display;
        XdgPaths::Environment environment;
        // The claim that this copy is the display's one, when the entry made it already. The
        // platform serves it from now on and quits the program if another client takes it.
        std::shared_ptr<X11ManagerSelection> instanceClaim;
        // Root-window pixels per point: the desktop's scale, as the toolkit draws the program's
        // own windows with it.
        double pixelsPerPoint = 1;
    };

    // Nothing when no X server answers; `whyNot` then says so.
    static std::unique_ptr<LinuxPlatform> create(const Toolkit& toolkit, LogSink& log, Options options,
                                                 std::string* whyNot = nullptr);

    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;
    ~LinuxPlatform();

    // The bundle the live objects are given; valid while this object lives.
    Platform platform();

    X11Connection& connection() { return *connection_; }
    X11Desktop& desktop() { return *desktop_; }
    Preferences& preferences() { return *preferences_; }

    // Whether the program may tile on `display` ($DISPLAY when empty), asked afresh: an X display
    // answers and an EWMH window manager runs on it. Opens a connection of its own, so it owes
    // nothing to the program's main connection; the trust check's answer and that of a copy
    // started with --check-trust.
    static bool displayIsUsable(const std::string& display = {});

private:
    LinuxPlatform(const Toolkit& toolkit, LogSink& log, std::unique_ptr<X11Connection> connection,
                  Options options);

    Toolkit toolkit_;
    LogSink& log_;
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<X11Desktop> desktop_;
    LinuxProcesses processes_;
    std::unique_ptr<Preferences> preferences_;
    InMemoryForeignPreferences foreignPreferences_;
};

} // namespace sashwright
