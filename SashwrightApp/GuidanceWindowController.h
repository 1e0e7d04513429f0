#pragma once

#include "Platform/Platform.h"
#include "Platform/Shell.h"
#include "Platform/ShellWindow.h"
#include "Platform/WeakOwner.h"
#include "Platform/WindowAccess.h"
#include "Platform/Workspace.h"

#include <functional>
#include <memory>

namespace sashwright {

// The window that tells the user the program may not arrange windows yet and takes them to
// the place where they can allow it. The window is made the first time it is needed and
// then kept: closing it only hides it, and the delegate shows the same window again later.
//
// Main thread only. Not copyable or movable: the window's button refers to it and does
// nothing once it is gone.
class GuidanceWindowController {
public:
    // Above the border overlay and the settings window while the program is active, so the
    // guidance is never hidden behind the program's own outline.
    static constexpr int activeLevel = WindowLevel::floating + 2;

    GuidanceWindowController(Shell& shell, WindowAccess& accessibility, Workspace& workspace);
    explicit GuidanceWindowController(const Platform& platform)
        : GuidanceWindowController(platform.shell, platform.windows, platform.workspace) {}
    ~GuidanceWindowController();
    GuidanceWindowController(const GuidanceWindowController&) = delete;
    GuidanceWindowController& operator=(const GuidanceWindowController&) = delete;

    // The window, made on first use.
    ShellWindow& window();
    bool hasWindow() const { return window_ != nullptr; }

    // Floats the window while the program is active and lets it drop to the normal level
    // while another application is, so it does not cover that application's windows.
    void layer();

    // The button: asks the system to prompt for access, then opens the permission settings
    // where the platform has such a page, and has access checked again at once; the window
    // shows that it is checking until the answer comes.
    void openAccessibilitySettings();

    // Has access checked again now and calls back with the answer (set by the owner of the
    // trust monitor). Without it the button only prompts and opens the settings.
    std::function<void(std::function<void(bool trusted)> answered)> checkTrust;

private:
    Shell& shell_;
    WindowAccess& accessibility_;
    Workspace& workspace_;
    std::unique_ptr<ShellWindow> window_;
    // The window's button holds this weakly; it dies with the controller.
    OwnerToken<GuidanceWindowController> self_;
};

} // namespace sashwright
