#pragma once

#include "Platform/FileWatch.h"
#include "Platform/RunLoop.h"
#include "Platforms/Linux/LinuxDisplays.h"
#include "Platforms/Linux/LinuxHotKeys.h"
#include "Platforms/Linux/LinuxInput.h"
#include "Platforms/Linux/LinuxWindows.h"
#include "Platforms/Linux/LinuxWorkspace.h"
#include "Platforms/Linux/X11Clients.h"
#include "Platforms/Linux/X11Connection.h"
#include "Platforms/Linux/X11EventHub.h"
#include "Platforms/Linux/X11ScreenSpace.h"
#include "Platforms/Linux/X11SuperDrag.h"

namespace sashwright {

// The X11 side of the platform on one connection: the event hub and the adapters of
// window access, Workspace, Displays, InputState and HotKeys, and the Super-drag that moves
// windows where the window manager does not. The connection, run loop and
// file watcher must outlive it. Main thread.
class X11Desktop {
public:
    // `pixelsPerPoint`: how many root-window pixels make one of the program's points.
    X11Desktop(X11Connection& connection, RunLoop& runLoop, FileWatcher& files, double pixelsPerPoint = 1);

    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    LinuxWindows& windows() { return windows_; }
    LinuxWorkspace& workspace() { return workspace_; }
    LinuxDisplays& displays() { return displays_; }
    LinuxInput& input() { return input_; }
    LinuxHotKeys& hotKeys() { return hotKeys_; }

    X11EventHub& events() { return hub_; }
    X11Clients& clients() { return clients_; }
    X11ScreenSpace& space() { return space_; }
    X11SuperDrag& superDrag() { return superDrag_; }

private:
    // In this order: the client tracker settles each batch of events before the adapters
    // that act on it (hot keys) see its end.
    X11EventHub hub_;
    X11ScreenSpace space_;
    X11Clients clients_;
    LinuxWindows windows_;
    LinuxWorkspace workspace_;
    LinuxDisplays displays_;
    LinuxInput input_;
    LinuxHotKeys hotKeys_;
    X11SuperDrag superDrag_;
};

} // namespace sashwright
