#pragma once

#include "Platform/KeyEvents.h"
#include "Platform/Platform.h"
#include "Platform/ShellWindow.h"
#include "Platform/Subscription.h"
#include "Platform/WeakOwner.h"
#include "SashwrightStore/KeyCapture.h"
#include "SashwrightStore/KeyRecording.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sashwright {

// Captures the next key combination typed into one of the program's own windows. While
// recording, every key-down in that window is swallowed: an acceptable combination ends
// the recording with it, Escape alone cancels it, anything else beeps and recording goes
// on. Losing keyboard focus or closing the window cancels it too.
//
// Main thread only. Not copyable or movable: the key monitor refers to it and passes
// events on once it is gone.
class ShortcutRecorder : public KeyRecording {
public:
    static constexpr std::int32_t escapeKeyCode = 53;

    explicit ShortcutRecorder(KeyEvents& keyEvents);
    explicit ShortcutRecorder(const Platform& platform) : ShortcutRecorder(platform.keyEvents) {}
    ~ShortcutRecorder() override;
    ShortcutRecorder(const ShortcutRecorder&) = delete;
    ShortcutRecorder& operator=(const ShortcutRecorder&) = delete;

    void start(OwnWindowID window, std::function<void(const KeyCapture&)> onCapture) override;
    void stop() override;

    bool isRecording() const { return monitor_.has_value(); }

private:
    KeyEventDisposition keyDown(OwnWindowID window, const KeyEvent& event);
    void windowLeft();
    // Ends the recording, then hands `capture` to the callback it had, if any.
    void finish(const KeyCapture& capture);

    KeyEvents& keyEvents_;
    std::optional<Subscription> monitor_;
    std::vector<Subscription> observers_;
    std::function<void(const KeyCapture&)> onCapture_;
    // The monitor and the window observers hold this weakly; it dies with the recorder.
    OwnerToken<ShortcutRecorder> self_;
};

} // namespace sashwright
