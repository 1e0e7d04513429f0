#pragma once

#include "Platform/ShellWindow.h"
#include "SashwrightStore/KeyCombo.h"
#include "SashwrightStore/MinimumSizeStore.h"
#include "SashwrightStore/SettingsStore.h"
#include "SashwrightStore/ShortcutAction.h"

#include <functional>
#include <memory>
#include <unordered_set>

namespace sashwright {

// The settings window and the model behind it, as the application delegate drives them.
// The window and its views come with the user-interface layer, which hands the delegate a
// factory; without one the delegate runs without a settings window and skips every call
// to it.
class SettingsWindow {
public:
    // What the delegate gives the settings window when it makes it.
    struct Context {
        SettingsStore store;
        MinimumSizeStore minimums;
        // Something was stored: the delegate re-reads the settings and shortcuts at once
        // instead of at its next poll.
        std::function<void()> onChange;
        // Whether the system would accept the combo as a global hot key right now.
        std::function<bool(const KeyCombo&)> canRegister;
        // A shortcut recording started (true) or ended (false): hot keys must not fire
        // while the user types a new combination.
        std::function<void(bool recording)> onRecording;
    };

    // Makes the settings window (not shown). Called at most once, on first use.
    using Factory = std::function<std::unique_ptr<SettingsWindow>(Context context)>;

    virtual ~SettingsWindow() = default;

    virtual ShellWindow& window() = 0;
    // Window levels relative to the border overlay, by whether the program is active.
    virtual void layer() = 0;

    // The model: re-read everything (settings, shortcuts, learned sizes), or only the
    // settings and shortcuts.
    virtual void reload() = 0;
    virtual void reloadSettings() = 0;
    // Stops a shortcut recording and drops a combination waiting for confirmation.
    virtual void endShortcutEditing() = 0;
    // The actions whose hot key the system refused at the last registration.
    virtual void showRefused(const std::unordered_set<ShortcutAction>& refused) = 0;
};

} // namespace sashwright
