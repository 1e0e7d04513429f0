#pragma once

#include "Platform/ShellWindow.h"
#include "SashwrightStore/KeyCapture.h"

#include <functional>

namespace sashwright {

// Records the next key combination the user types into one of the program's own windows.
// The settings model records through this; the application supplies the implementation
// over the platform's key input. Main thread only.
class KeyRecording {
public:
    virtual ~KeyRecording() = default;

    // Starts recording in `window`, ending a recording in progress silently (its callback
    // is not called). `onCapture` is called once when the recording ends by itself: with the
    // combination typed, or cancelled. The recorder is idle again by the time it runs, so
    // the callback may start a new recording.
    virtual void start(OwnWindowID window, std::function<void(const KeyCapture&)> onCapture) = 0;

    // Ends a recording without calling its callback. Harmless when not recording.
    virtual void stop() = 0;
};

} // namespace sashwright
