#pragma once

#include "Platform/WindowAccess.h"
#include "Platform/Displays.h"
#include "Platform/HotKeys.h"
#include "Platform/InputState.h"
#include "Platform/KeyEvents.h"
#include "Platform/Log.h"
#include "Platform/Preferences.h"
#include "Platform/Processes.h"
#include "Platform/RunLoop.h"
#include "Platform/Shell.h"
#include "Platform/Workspace.h"

namespace sashwright {

// Everything a live object may ask of the operating system, handed over at construction.
// The backend owns the parts and outlives every object given the bundle.
struct Platform {
    RunLoop& runLoop;
    WindowAccess& windows;
    Workspace& workspace;
    Displays& displays;
    InputState& input;
    Processes& processes;
    LogSink& log;
    Preferences& preferences;
    ForeignPreferences& foreignPreferences;
    HotKeys& hotKeys;
    KeyEvents& keyEvents;
    Shell& shell;
};

} // namespace sashwright
