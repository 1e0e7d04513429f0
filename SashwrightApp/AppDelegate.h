#pragma once

#include "Platform/MenuModel.h"
#include "Platform/Platform.h"
#include "Platform/RunLoop.h"
#include "Platform/Subscription.h"
#include "Platform/WeakOwner.h"
#include "SashwrightApp/ActiveBorder.h"
#include "SashwrightApp/GuidanceWindowController.h"
#include "SashwrightApp/ManagedApps.h"
#include "SashwrightApp/PauseState.h"
#include "SashwrightApp/SettingsWindow.h"
#include "SashwrightApp/ShortcutManager.h"
#include "SashwrightApp/StatusMenu.h"
#include "SashwrightApp/TilingSession.h"
#include "SashwrightApp/TrustMonitor.h"
#include "SashwrightCore/Identifiers.h"
#include "SashwrightStore/LayoutPreference.h"
#include "SashwrightStore/MinimumSizeStore.h"
#include "SashwrightStore/PreferenceWatch.h"
#include "SashwrightStore/SashwrightSettings.h"
#include "SashwrightStore/SettingsStore.h"
#include "SashwrightStore/ShortcutAction.h"
#include "SashwrightStore/ShortcutBindings.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace sashwright {

// The one object that owns every long-lived piece of the running program and wires them
// together: the trust monitor, the status menu, the active border, the guidance and
// settings windows, the hot keys, the preference watches and, while the program may use
// the accessibility interface, one tiling session. It decides when tiling runs (only while
// trusted) and when it is paused (by the user, or while Stage Manager is on), turns
// shortcuts and menu choices into session calls, and lets display changes settle before
// the session hears of them.
//
// Main thread only. Not copyable or movable: every callback it hands out holds it weakly
// and does nothing (or answers a neutral value) once it is gone.
class AppDelegate {
public:
    struct Options {
        // Which applications the session tiles.
        ManagedApps managedApps = ManagedApps::allApps();
        // Where learned minimum sizes are kept (required: the platform knows the per-user
        // state directory, tests hand their own).
        std::optional<MinimumSizeStore> minimums;
        // Makes the settings window on first use; without it there is none.
        SettingsWindow::Factory settingsWindow;
    };

    // How often the preferences are read again (edits by other programs included).
    static constexpr double watchInterval = 1.0;
    // Display changes arrive in bursts; the session hears of one this long after the last.
    static constexpr double screenChangeDelay = 0.5;

    // The main menu's actions that reach the delegate.
    static constexpr const char* openSettingsAction = "openSettingsFromMenu";

    AppDelegate(const Platform& platform, Options options);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // ---- What the platform calls ----

    // The start-up sequence; called once, when the program has launched.
    void applicationDidFinishLaunching();
    // The user opened the program again while it runs: the settings when trusted, the
    // guidance otherwise. Always answers false (nothing more for the platform to do).
    bool applicationShouldHandleReopen();
    void openSettingsFromMenu() { openSettings(); }

    // ---- Operations (also reached through the callbacks handed out) ----

    void startSession();
    void pauseChanged();
    void exclusionsChanged(const std::set<std::string>& excluded);
    void settingsChanged(const SashwrightSettings& settings);
    void apply(const SashwrightSettings& settings);
    void trustChanged(bool trusted);
    void screensChanged();
    void perform(const ShortcutAction& action);
    void registerShortcuts();
    void installMainMenu();
    void openSettings();
    std::vector<StatusMenu::AppTiling> appTiling();

    // ---- Control from outside (the control socket) ----

    // A layout or side width for a display the caller named, stored and shown as a menu
    // choice would be.
    void chooseLayout(Layout layout, const DisplayID& display);
    void chooseSideFraction(SideFraction fraction, const DisplayID& display);
    // The application's windows are tiled (true) or left alone (false), as the menu's app
    // rows do it.
    void setTiled(const std::string& bundleID, bool tiled);

    // ---- Inspection ----

    TrustMonitor& trust() { return trust_; }
    GuidanceWindowController& guidance() { return guidance_; }
    StatusMenu* statusMenu() { return statusMenu_.get(); }
    TilingSession* session() { return session_.get(); }
    const ShortcutBindings& bindings() const { return bindings_; }
    bool recordingShortcut() const { return recordingShortcut_; }
    // Made on first use.
    ShortcutManager& shortcuts();
    const PauseState& pause() const { return pause_; }
    const SettingsStore& store() const { return store_; }
    // Made on first use; none without a settings window factory.
    SettingsWindow* settingsWindow();
    ActiveBorder& border() { return border_; }
    const SashwrightSettings& settings() const { return settings_; }
    const std::set<std::string>& excluded() const { return excluded_; }
    // The actions whose hot keys the system refused at the last registration.
    const std::unordered_set<ShortcutAction>& refusedShortcuts() const { return refused_; }
    const MinimumSizeStore& minimums() const { return *options_.minimums; }
    // Whether a display change waits to be passed on.
    bool hasPendingScreenChange() const { return screenChange_ && screenChange_->isValid(); }

private:
    using Alive = WeakOwner<AppDelegate>;

    void makeStatusMenu();
    // The display a layout choice applies to, from the session's screens while it runs.
    std::optional<DisplayID> targetDisplay();
    // Stores the preference for the display, shows it in the menu and lays the display out.
    void choose(const DisplayID& display, const LayoutPreference& preference);
    void chooseSideFraction(SideFraction fraction);
    StatusMenu::Target menuTarget();
    std::optional<Rect> borderTarget();
    void showGuidance();
    void mainMenuChosen(const MenuItem& item);

    Platform platform_;
    Options options_;

    TrustMonitor trust_;
    GuidanceWindowController guidance_;
    std::unique_ptr<StatusMenu> statusMenu_;
    std::unique_ptr<TilingSession> session_;
    Subscription screenObserver_;
    std::shared_ptr<Timer> screenChange_;
    ShortcutBindings bindings_;
    bool recordingShortcut_ = false;
    std::unordered_set<ShortcutAction> refused_;
    std::unique_ptr<ShortcutManager> shortcuts_;
    PauseState pause_;
    SettingsStore store_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    ActiveBorder border_;
    SashwrightSettings settings_;
    std::unique_ptr<PreferenceWatch<SashwrightSettings>> settingsWatch_;
    std::unique_ptr<PreferenceWatch<ShortcutBindings>> shortcutWatch_;
    std::set<std::string> excluded_;
    std::unique_ptr<PreferenceWatch<bool>> stageManagerWatch_;
    std::unique_ptr<PreferenceWatch<std::set<std::string>>> exclusionWatch_;

    // Callbacks hold this weakly; it dies first when the delegate goes.
    OwnerToken<AppDelegate> self_;
};

} // namespace sashwright
