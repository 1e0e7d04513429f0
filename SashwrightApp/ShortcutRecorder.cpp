/*
 * Records one key combination typed into a given window. start subscribes a key-down monitor and
 * two window observers, each holding the recorder weakly. keyDown or windowLeft end the recording
 * through finish, which tears the subscriptions down before handing the result to the saved
 * callback. stop drops all of it without calling back, and runs before each start and on
 * destruction.
 */
#include "SashwrightApp/ShortcutRecorder.h"

#include "SashwrightStore/KeyCombo.h"

#include <utility>

namespace sashwright {

ShortcutRecorder::ShortcutRecorder(KeyEvents& keyEvents) : keyEvents_(keyEvents), self_(this) {}

ShortcutRecorder::~ShortcutRecorder() {
    stop();
}

void ShortcutRecorder::start(OwnWindowID window, std::function<void(const KeyCapture&)> onCapture) {
    // A recording already running is ended silently, and its callback is dropped without being
    // called.
    stop();
    onCapture_ = std::move(onCapture);

    WeakOwner<ShortcutRecorder> weak = self_.weak();
    monitor_ = keyEvents_.addKeyDownMonitor(window, [weak, window](const KeyEvent& event) {
        auto* self = weak.get();
        if (!self) {
            return KeyEventDisposition::passOn;
        }
        return self->keyDown(window, event);
    });

    auto left = [weak] {
        if (auto* self = weak.get()) {
            self->windowLeft();
        }
    };
    observers_.push_back(keyEvents_.observe(window, WindowNotification::didResignKey, left));
    observers_.push_back(keyEvents_.observe(window, WindowNotification::willClose, left));
}

void ShortcutRecorder::stop() {
    // Moved out first: ending a subscription may destroy the very closure running now.
    auto monitor = std::exchange(monitor_, std::nullopt);
    auto observers = std::exchange(observers_, {});
    onCapture_ = nullptr;
    if (monitor) {
        monitor->cancel();
    }
    for (auto& observer : observers) {
        observer.cancel();
    }
}

void ShortcutRecorder::finish(const KeyCapture& capture) {
    // The callback is taken before stop, which clears onCapture_, so it runs after recording has
    // ended and may start a new recording.
    auto onCapture = std::exchange(onCapture_, nullptr);
    stop();
    if (onCapture) {
        onCapture(capture);
    }
}

void ShortcutRecorder::windowLeft() {
    if (isRecording() && onCapture_) {
        finish(KeyCapture::cancelled());
    }
}

KeyEventDisposition ShortcutRecorder::keyDown(OwnWindowID window, const KeyEvent& event) {
    if (event.window != window) {
        return KeyEventDisposition::passOn;
    }
    auto combo = KeyCombo::fromEvent(event.keyCode, event.modifierFlags);
    if (combo.keyCode == escapeKeyCode && combo.modifiers.isEmpty()) {
        if (isRecording()) {
            finish(KeyCapture::cancelled());
        }
    } else if (combo.isAcceptable() && !event.isRepeat) {
        if (isRecording() && onCapture_) {
            finish(KeyCapture::combo(combo));
        }
    } else if (!event.isRepeat) {
        keyEvents_.beep();
    }
    return KeyEventDisposition::swallow;
}

} // namespace sashwright
