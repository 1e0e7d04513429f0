#pragma once

#include "Platform/OverlayWindow.h"
#include "Platform/Preferences.h"
#include "Platform/ShellWindow.h"
#include "Platform/Signal.h"
#include "Platform/Subscription.h"
#include "Platform/WeakOwner.h"
#include "Platform/Workspace.h"
#include "SashwrightStore/KeyCombo.h"
#include "SashwrightStore/KeyRecording.h"
#include "SashwrightStore/MinimumSizeStore.h"
#include "SashwrightStore/SashwrightSettings.h"
#include "SashwrightStore/SettingsStore.h"
#include "SashwrightStore/ShortcutAction.h"
#include "SashwrightStore/ShortcutBindings.h"
#include "SashwrightStore/ShortcutWording.h"
#include "SashwrightStore/SystemShortcut.h"
#include "SashwrightUI/LearnedMinimum.h"
#include "SashwrightUI/PendingShortcut.h"
#include "SashwrightUI/SettingsTab.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sashwright {

// The observable model behind the settings window. Views read its published properties and
// call its operations; it never keeps its own copy as the truth: every change re-reads what
// is stored, changes it, writes it back and publishes what the store then holds. Main thread
// only.
class SettingsModel {
public:
    using ActionSet = std::unordered_set<ShortcutAction>;

    // The published properties, as reported to observers.
    enum class Property { settings, minimums, shortcuts, tab, recording, pending, refused };

    // What the model asks of the rest of the program. Each may be left empty: an empty
    // callback does nothing or answers a neutral value (false, an empty list, none).
    struct Callbacks {
        // Something the rest of the program reads was stored.
        std::function<void()> onChange;
        // Whether the system would accept the combo as a global hot key now.
        std::function<bool(const KeyCombo&)> canRegister;
        // Recording started (true) or stopped (false); hot keys must not fire meanwhile.
        std::function<void(bool recording)> onRecording;
        // The combos the system and ordinary applications use (see systemShortcutsFrom).
        std::function<std::vector<SystemShortcut>()> systemShortcuts;
        // An application's name for a bundle identifier (see appNamesFrom).
        std::function<std::optional<std::string>(const std::string& bundleID)> appName;
        // Speaks a text to assistive technology.
        std::function<void(const std::string& text)> announce;
    };

    SettingsModel(SettingsStore store, MinimumSizeStore minimumStore, std::unique_ptr<KeyRecording> recorder,
                  Callbacks callbacks, ShortcutWording wording);
    ~SettingsModel();

    SettingsModel(const SettingsModel&) = delete;
    SettingsModel& operator=(const SettingsModel&) = delete;

    // ---- Published properties ----

    const SashwrightSettings& settings() const { return settings_; }
    const std::vector<LearnedMinimum>& minimums() const { return minimums_; }
    const ShortcutBindings& shortcuts() const { return shortcuts_; }
    SettingsTab tab() const { return tab_; }
    // Switching to another tab ends shortcut editing.
    void setTab(SettingsTab tab);
    const std::optional<ShortcutAction>& recording() const { return recording_; }
    const std::optional<PendingShortcut>& pending() const { return pending_; }
    // Actions whose hot key the system refused at the last registration.
    const ActionSet& refused() const { return refused_; }

    // Called after each published property changes, on the main thread. Assigning a value
    // equal to the current one reports nothing, except for `minimums` and `pending`, which
    // report every assignment.
    Subscription observe(std::function<void(Property)> observer);

    // The window recordings listen in; the window controller supplies it. Without it no
    // recording starts.
    void setWindow(std::function<std::optional<OwnWindowID>()> window) { window_ = std::move(window); }

    // The words for the system in warnings (PendingShortcut::warning and friends).
    const ShortcutWording& wording() const { return wording_; }

    // ---- Operations ----

    // Re-reads the settings and bindings, then rebuilds the learned minimum sizes.
    void reload();
    // Re-reads the settings and bindings; each is published only when it changed.
    void reloadSettings();

    // Changes the stored settings; the published record shows what the store made of the
    // change (a gap clamped into range, for instance).
    void update(const std::function<void(SashwrightSettings&)>& change);

    Appearance appearance() const { return settings_.appearance; }
    void setAppearance(Appearance appearance);
    bool borderOn() const { return settings_.border == BorderStyle::active; }
    void setBorderOn(bool on);
    // The border colour in sRGB, fully opaque.
    RGBA color() const;
    // Takes an sRGB colour (the alpha is ignored). A colour the presenter could not express
    // in sRGB arrives with components that are not finite and is ignored.
    void setColor(const RGBA& color);

    // Forgets the learned minimum size of an application and reloads.
    void clear(const std::string& bundleID);

    void showRefused(const ActionSet& refused);

    // Starts recording a combo for the action, or stops when it is already recording;
    // recording another action moves the recording to this one.
    void toggleRecording(const ShortcutAction& action);
    // Proposes the action's default combo, with the same checks as a recorded one.
    void reset(const ShortcutAction& action);
    // Binds a pending combo that may be used anyway (an app action's is swapped with it).
    void confirmPending();
    void cancelPending();
    // Stops recording and drops a pending combo, e.g. when the window is opened again.
    void endShortcutEditing();

    // ---- Platform answers ----

    // The name to show for an application: the test windows' own name; else the localized
    // name of the first running application with the identifier; else the display name of
    // the installed application, without a trailing ".app"; else none.
    static std::optional<std::string> appName(const std::string& bundleID, Workspace& workspace);
    // `appName` over a workspace, as a callback. The workspace must outlive it.
    static std::function<std::optional<std::string>(const std::string&)> appNamesFrom(Workspace& workspace);
    // SystemShortcuts::read over the foreign domains, as a callback. They must outlive it.
    static std::function<std::vector<SystemShortcut>()> systemShortcutsFrom(ForeignPreferences& preferences,
                                                                            ShortcutWording wording);

private:
    void notify(Property property);
    void setSettings(SashwrightSettings settings);
    void setShortcuts(ShortcutBindings shortcuts);
    void setRecording(std::optional<ShortcutAction> recording);
    void setPending(std::optional<PendingShortcut> pending);
    void setMinimums(std::vector<LearnedMinimum> minimums);

    void stopRecording();
    void endEditing();
    void changeSettings(const std::function<void(SashwrightSettings&)>& change);
    void propose(const KeyCombo& combo, const ShortcutAction& action);
    void storeBinding(const KeyCombo& combo, const ShortcutAction& action);
    std::vector<LearnedMinimum> learnedMinimums() const;
    void changed() const;

    // Published.
    SashwrightSettings settings_;
    std::vector<LearnedMinimum> minimums_;
    ShortcutBindings shortcuts_;
    SettingsTab tab_ = SettingsTab::general;
    std::optional<ShortcutAction> recording_;
    std::optional<PendingShortcut> pending_;
    ActionSet refused_;

    std::function<std::optional<OwnWindowID>()> window_;
    SettingsStore store_;
    MinimumSizeStore minimumStore_;
    std::unique_ptr<KeyRecording> recorder_;
    Callbacks callbacks_;
    ShortcutWording wording_;

    Signal<Property> observers_;
    // Lets callbacks handed out reach the model only while it exists.
    OwnerToken<SettingsModel> self_;
};

} // namespace sashwright
