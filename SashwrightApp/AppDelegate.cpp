/*
 * Wires the delegate's parts together. The constructor hooks the guidance window's trust check and
 * the shell's reopen call. applicationDidFinishLaunching builds four preference watches, takes
 * their first values, builds the menus and the border target, applies the settings, and only then
 * starts the watches and the trust monitor. Each callback captures a weak handle from self_ and
 * checks it, so anything firing after the delegate is gone does nothing. Trust decides whether a
 * TilingSession exists. Pause, exclusions, layout choices and display changes are passed to the
 * session while it does, and the border is refreshed after changes that can move or hide the
 * outlined tile.
 */
#include "SashwrightApp/AppDelegate.h"

#include "SashwrightApp/Screen.h"
#include "SashwrightStore/ExcludedApps.h"
#include "SashwrightStore/StageManager.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>
#include <variant>

namespace sashwright {

namespace {

// Appearance::system maps to none, and apply passes that none on to the shell and the status menu.
std::optional<InterfaceStyle> interfaceStyle(Appearance appearance) {
    switch (appearance) {
    case Appearance::light:
        return InterfaceStyle::light;
    case Appearance::dark:
        return InterfaceStyle::dark;
    case Appearance::system:
        break;
    }
    return std::nullopt;
}

// Every entry made here pairs its key with the Command modifier, so "q" becomes Command-Q.
MenuItem mainMenuItem(std::string title, std::string key, std::string action) {
    MenuItem item;
    item.title = std::move(title);
    item.keyEquivalent = std::move(key);
    item.keyModifiers = modifierFlag::command;
    item.action = std::move(action);
    return item;
}

} // namespace

AppDelegate::AppDelegate(const Platform& platform, Options options)
    : platform_(platform), options_(std::move(options)), trust_(platform), guidance_(platform),
      store_(platform.preferences), border_(platform), self_(this) {
    // Reopening the running program reaches the delegate as the application's delegate.
    Alive alive = self_.weak();
    // The guidance window asks for a trust check through this hook, and the trust monitor passes
    // its answer to the callback the window supplied.
    guidance_.checkTrust = [alive](std::function<void(bool)> answered) {
        if (auto* self = alive.get()) {
            self->trust_.checkNow(std::move(answered));
        }
    };
    platform_.shell.setOnReopen([alive] {
        if (auto* self = alive.get()) {
            self->applicationShouldHandleReopen();
        }
    });
}

AppDelegate::~AppDelegate() {
    // Nothing may reach the delegate while its parts go.
    self_.release();
    // A pending display-change timer is stopped so it cannot fire after the delegate is gone.
    if (screenChange_) {
        screenChange_->invalidate();
    }
    // The shell keeps these callbacks beyond the delegate, so they are replaced with empty
    // functions.
    platform_.shell.setOnReopen({});
    platform_.shell.setOnActiveChanged({});
}

// MARK: Start-up

void AppDelegate::applicationDidFinishLaunching() {
    const Alive alive = self_.weak();
    auto& runLoop = platform_.runLoop;

    // A manual pause does not outlive the process.
    store_.setPausedMirror(false);

    // Polls whether Stage Manager is on, through the other program's preferences, and turns a
    // change into a pause reason.
    auto& foreign = platform_.foreignPreferences;
    stageManagerWatch_ = std::make_unique<PreferenceWatch<bool>>(
        runLoop, [&foreign] { return StageManager::isOn(foreign); },
        [alive](const bool& on) {
            if (auto* self = alive.get()) {
                self->pause_.stageManager = on;
                self->pauseChanged();
            }
        });
    // The first value is taken at once, so pause_ is right before trustChanged can start a session
    // below.
    pause_.stageManager = stageManagerWatch_->value();

    auto& defaults = platform_.preferences;
    // The default exclusions are seeded before the watch is made, so its first value already
    // contains them.
    ExcludedApps(defaults).seedDefaults();
    exclusionWatch_ = std::make_unique<PreferenceWatch<std::set<std::string>>>(
        runLoop, [&defaults] { return ExcludedApps(defaults).all(); },
        [alive](const std::set<std::string>& excluded) {
            if (auto* self = alive.get()) {
                self->exclusionsChanged(excluded);
            }
        });
    // Stored directly rather than through exclusionsChanged: no session exists yet that would need
    // telling.
    excluded_ = exclusionWatch_->value();

    // The settings store is copied into the polling closures, so reading preferences never goes
    // through the delegate.
    const SettingsStore store = store_;
    settingsWatch_ = std::make_unique<PreferenceWatch<SashwrightSettings>>(
        runLoop, [store] { return store.read(); },
        [alive](const SashwrightSettings& settings) {
            if (auto* self = alive.get()) {
                self->settingsChanged(settings);
            }
        });

    shortcutWatch_ = std::make_unique<PreferenceWatch<ShortcutBindings>>(
        runLoop, [store] { return store.shortcuts(); },
        [alive](const ShortcutBindings& bindings) {
            // New bindings replace the old ones, are registered again at once, and an open
            // settings window reloads to show them.
            auto* self = alive.get();
            if (self == nullptr) {
                return;
            }
            self->bindings_ = bindings;
            self->registerShortcuts();
            if (auto* window = self->settingsWindow()) {
                window->reloadSettings();
            }
        });
    bindings_ = shortcutWatch_->value();

    // The status menu exists only from here on, which is why pauseChanged, apply and
    // registerShortcuts test statusMenu_ before using it.
    installMainMenu();
    makeStatusMenu();

    border_.target = [alive]() -> std::optional<Rect> {
        auto* self = alive.get();
        return self ? self->borderTarget() : std::nullopt;
    };

    // Assigned and applied directly rather than through settingsChanged, which would compare gaps
    // against default settings and make a settings window.
    settings_ = settingsWatch_->value();
    apply(settings_);

    // The watches start polling only after every first value is stored and applied.
    stageManagerWatch_->start(watchInterval);
    exclusionWatch_->start(watchInterval);
    settingsWatch_->start(watchInterval);
    shortcutWatch_->start(watchInterval);

    // onChange is set before the first trustChanged, then the current trust is applied once by
    // hand so the session or the guidance appears without waiting for a change.
    trust_.onChange = [alive](bool trusted) {
        if (auto* self = alive.get()) {
            self->trustChanged(trusted);
        }
    };
    trustChanged(trust_.isTrusted());
    trust_.start();

    // When the program becomes active or inactive, both the settings window and the guidance
    // window are layered again.
    platform_.shell.setOnActiveChanged([alive](bool) {
        auto* self = alive.get();
        if (self == nullptr) {
            return;
        }
        if (auto* window = self->settingsWindow()) {
            window->layer();
        }
        self->guidance_.layer();
    });

    // Screen parameter changes go through screensChanged, which delays them before the session
    // hears of them.
    screenObserver_ = platform_.displays.observeScreenParameters([alive] {
        if (auto* self = alive.get()) {
            self->screensChanged();
        }
    });
}

void AppDelegate::makeStatusMenu() {
    const Alive alive = self_.weak();
    StatusMenu::Callbacks callbacks;
    // Each menu callback does nothing once the delegate is gone, and each query answers a neutral
    // value: the default layout with no display name, an empty pause state, or no app rows.
    callbacks.onSetUp = [alive] {
        if (auto* self = alive.get()) {
            self->showGuidance();
        }
    };
    callbacks.onChooseLayout = [alive](Layout layout) {
        if (auto* self = alive.get()) {
            self->perform(ShortcutAction::chooseLayout(layout));
        }
    };
    callbacks.onChooseSideFraction = [alive](SideFraction fraction) {
        if (auto* self = alive.get()) {
            self->chooseSideFraction(fraction);
        }
    };
    callbacks.target = [alive] {
        auto* self = alive.get();
        return self ? self->menuTarget() : StatusMenu::Target{LayoutPreference::defaultValue(), std::nullopt};
    };
    callbacks.onTogglePause = [alive] {
        if (auto* self = alive.get()) {
            self->perform(ShortcutAction::togglePause());
        }
    };
    callbacks.pauseState = [alive] {
        auto* self = alive.get();
        return self ? self->pause_ : PauseState{};
    };
    callbacks.onSetTiled = [alive](const std::string& bundleID, bool tiled) {
        if (auto* self = alive.get()) {
            self->setTiled(bundleID, tiled);
        }
    };
    callbacks.apps = [alive] {
        auto* self = alive.get();
        return self ? self->appTiling() : std::vector<StatusMenu::AppTiling>{};
    };
    callbacks.onOpenSettings = [alive] {
        if (auto* self = alive.get()) {
            self->openSettings();
        }
    };
    statusMenu_ = std::make_unique<StatusMenu>(platform_.shell, std::move(callbacks));
}

void AppDelegate::installMainMenu() {
    MenuItem application;
    application.title = "Sashwright";
    application.hasSubmenu = true;
    application.submenu = {
        mainMenuItem("Settings\u2026", ",", openSettingsAction),
        mainMenuItem("Close", "w", MenuItem::closeWindowAction),
        mainMenuItem("Quit Sashwright", "q", MenuItem::terminateAction),
    };
    const Alive alive = self_.weak();
    // Only the Settings entry comes back here by its action name; Close and Quit use MenuItem's
    // own actions.
    platform_.shell.setMainMenu(Menu{{application}}, [alive](const MenuItem& item) {
        if (auto* self = alive.get()) {
            self->mainMenuChosen(item);
        }
    });
}

void AppDelegate::mainMenuChosen(const MenuItem& item) {
    if (item.action == openSettingsAction) {
        openSettingsFromMenu();
    }
}

// MARK: Pause, exclusions, settings

void AppDelegate::pauseChanged() {
    // Only a manual pause is mirrored into the store; a pause caused by Stage Manager is not.
    store_.setPausedMirror(pause_.manual);
    if (statusMenu_) {
        statusMenu_->showStatus();
    }
    if (session_) {
        const bool paused = pause_.paused();
        if (paused) {
            // Placements still in flight must not land once tiling is paused; resuming
            // starts new ones anyway.
            ++session_->controller().generation;
        }
        session_->paused = paused;
        session_->handle({TilingEvent::pauseChanged(paused)});
    }
    // Refreshed last; borderTarget answers none while paused, so pausing hides the outline.
    border_.refresh();
}

void AppDelegate::exclusionsChanged(const std::set<std::string>& excluded) {
    // Both sets are sorted, so the symmetric difference lists exactly the apps added or removed:
    // old {a, b} and new {b, c} give {a, c}, and then a is tiled again and c is excluded.
    std::vector<std::string> changed;
    std::set_symmetric_difference(excluded_.begin(), excluded_.end(), excluded.begin(), excluded.end(),
                                  std::back_inserter(changed));
    // Updated before the session is told, because the session's isExcluded check reads excluded_.
    excluded_ = excluded;
    for (const auto& bundleID : changed) {
        if (session_) {
            session_->setExcluded(bundleID, excluded.count(bundleID) != 0);
        }
    }
}

void AppDelegate::settingsChanged(const SashwrightSettings& settings) {
    // The old gap is kept before settings_ is overwritten, so the comparison below can see whether
    // the gap changed.
    const int oldGap = settings_.gap;
    settings_ = settings;
    // Only the gap matters to the tiling; the border and the look change nothing there.
    if (settings.gap != oldGap && session_) {
        session_->handle({TilingEvent::settingsChanged(settings.tiling())});
    }
    apply(settings);
    if (auto* window = settingsWindow()) {
        window->reloadSettings();
    }
}

void AppDelegate::apply(const SashwrightSettings& settings) {
    const auto appearance = interfaceStyle(settings.appearance);
    // The shell's appearance is set only when it differs from the one wanted.
    if (platform_.shell.appearance() != appearance) {
        platform_.shell.setAppearance(appearance);
    }
    if (statusMenu_) {
        statusMenu_->setMenuAppearance(appearance);
    }
    border_.apply(settings);
}

// MARK: Trust and the session

void AppDelegate::trustChanged(bool trusted) {
    if (statusMenu_) {
        statusMenu_->showTrusted(trusted);
    }
    // When trusted, the guidance window is hidden if it exists, a session starts (or the running
    // one is kept), and the hot keys are registered.
    if (trusted) {
        if (guidance_.hasWindow()) {
            guidance_.window().orderOut();
        }
        startSession();
        registerShortcuts();
        return;
    }
    // When not trusted, registerShortcuts drops every hot key, the session is stopped and dropped,
    // and the refresh hides the outline because borderTarget needs a session.
    registerShortcuts();
    if (session_) {
        session_->stop();
        session_.reset();
    }
    border_.refresh();
    showGuidance();
}

void AppDelegate::startSession() {
    // A second call while a session runs does nothing.
    if (session_) {
        return;
    }
    const Alive alive = self_.weak();
    auto& defaults = platform_.preferences;
    // Once the delegate is gone the session gets default layout preferences and treats no app as
    // excluded.
    auto preferenceFor = [alive, &defaults](const DisplayID& display) {
        return alive.get() ? LayoutPreference::load(display, defaults) : LayoutPreference::defaultValue();
    };
    auto isExcluded = [alive](const std::string& bundleID) {
        auto* self = alive.get();
        return self != nullptr && self->excluded_.count(bundleID) != 0;
    };
    session_ =
        std::make_unique<TilingSession>(options_.managedApps, std::move(preferenceFor), std::move(isExcluded),
                                        pause_.paused(), settings_.tiling(), *options_.minimums, platform_);
    // Set before the observer starts, so the first changes it reports already refresh the border.
    session_->changed = [alive] {
        if (auto* self = alive.get()) {
            self->border_.refresh();
        }
    };
    if (auto* observer = session_->observer()) {
        observer->start();
    }
}

void AppDelegate::screensChanged() {
    if (screenChange_) {
        screenChange_->invalidate();
    }
    const Alive alive = self_.weak();
    // Each change cancels the pending timer: changes at 0, 0.2 and 0.4 seconds reach the session
    // once, at 0.9 seconds.
    screenChange_ = platform_.runLoop.scheduleAfter(screenChangeDelay, [alive] {
        auto* self = alive.get();
        if (self == nullptr) {
            return;
        }
        // Cleared before displaysChanged runs, so hasPendingScreenChange is already false during
        // it.
        self->screenChange_.reset();
        if (self->session_) {
            self->session_->displaysChanged();
        }
    });
}

// MARK: Shortcuts and menu choices

ShortcutManager& AppDelegate::shortcuts() {
    // Made on first use; its action callback holds the delegate weakly.
    if (!shortcuts_) {
        const Alive alive = self_.weak();
        shortcuts_ = std::make_unique<ShortcutManager>(platform_, [alive](const ShortcutAction& action) {
            if (auto* self = alive.get()) {
                self->perform(action);
            }
        });
    }
    return *shortcuts_;
}

void AppDelegate::perform(const ShortcutAction& action) {
    std::visit(
        [this](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            // A layout choice needs a target display and does nothing without one. The other
            // session actions do nothing without a session.
            if constexpr (std::is_same_v<Case, ShortcutAction::ChooseLayout>) {
                if (auto display = targetDisplay()) {
                    chooseLayout(value.layout, *display);
                }
            } else if constexpr (std::is_same_v<Case, ShortcutAction::Swap>) {
                if (session_) {
                    session_->swap(value.direction);
                }
            } else if constexpr (std::is_same_v<Case, ShortcutAction::ToggleFocus>) {
                if (session_) {
                    session_->toggleFocus();
                }
            } else if constexpr (std::is_same_v<Case, ShortcutAction::MakeMain>) {
                if (session_) {
                    session_->makeMain();
                }
            } else {
                // Any alternative not matched above flips the manual pause.
                pause_.manual = !pause_.manual;
                pauseChanged();
            }
        },
        action.value);
}

std::optional<DisplayID> AppDelegate::targetDisplay() {
    // Uses the running session's screens, otherwise the displays as they are now.
    const auto screens = session_ ? session_->screens() : Screen::current(platform_.displays);
    return Screen::target(screens, platform_);
}

void AppDelegate::choose(const DisplayID& display, const LayoutPreference& preference) {
    // The choice is remembered and shown even without a session, so tiling starts with it.
    preference.save(display, platform_.preferences);
    if (statusMenu_) {
        statusMenu_->show(preference);
    }
    if (session_) {
        session_->handle({TilingEvent::layoutChosen(preference.layout, display, preference.sideFraction)});
    }
}

void AppDelegate::chooseSideFraction(SideFraction fraction) {
    if (auto display = targetDisplay()) {
        chooseSideFraction(fraction, *display);
    }
}

void AppDelegate::chooseLayout(Layout layout, const DisplayID& display) {
    // Keeps the side fraction stored for the display: a stored {grid, twoThirds} becomes {columns,
    // twoThirds} when columns is chosen.
    const auto old = LayoutPreference::load(display, platform_.preferences);
    choose(display, LayoutPreference{layout, old.sideFraction});
}

void AppDelegate::chooseSideFraction(SideFraction fraction, const DisplayID& display) {
    // Choosing a side width always switches the display to the side layout.
    choose(display, LayoutPreference{Layout::side, fraction});
}

void AppDelegate::setTiled(const std::string& bundleID, bool tiled) {
    ExcludedApps apps(platform_.preferences);
    // An app that is tiled is not excluded. The full set is passed on at once instead of waiting
    // for the next poll; a later call with the same set finds no difference and does nothing.
    apps.set(bundleID, !tiled);
    exclusionsChanged(apps.all());
}

StatusMenu::Target AppDelegate::menuTarget() {
    auto display = targetDisplay();
    if (!display) {
        return {LayoutPreference::defaultValue(), std::nullopt};
    }
    std::optional<std::string> name;
    // A name tells displays apart; with one display it would say nothing.
    if (platform_.displays.screens().size() >= 2) {
        name = Screen::name(*display, platform_.displays);
    }
    return {LayoutPreference::load(*display, platform_.preferences), name};
}

std::vector<StatusMenu::AppTiling> AppDelegate::appTiling() {
    std::vector<StatusMenu::AppTiling> rows;
    // Without a session there are no apps to list. Otherwise a row counts as tiled when its app is
    // not in excluded_.
    if (!session_) {
        return rows;
    }
    for (const auto& app : session_->appsWithWindows()) {
        rows.push_back({app.bundleIdentifier, app.name, excluded_.count(app.bundleIdentifier) == 0});
    }
    return rows;
}

void AppDelegate::registerShortcuts() {
    // Hot keys are registered only while trusted and not while a shortcut is being recorded;
    // otherwise all are dropped and no refusals are shown.
    if (trust_.isTrusted() && !recordingShortcut_) {
        const auto refused = shortcuts().registerBindings(bindings_);
        refused_ = refused;
        if (statusMenu_) {
            statusMenu_->showShortcuts(bindings_, refused);
        }
        if (auto* window = settingsWindow()) {
            window->showRefused(refused);
        }
        return;
    }
    // The settings window keeps showing what was refused last: nothing new is known.
    shortcuts().unregisterAll();
    refused_.clear();
    if (statusMenu_) {
        statusMenu_->showShortcuts(bindings_, {});
    }
}

// MARK: Windows

std::optional<Rect> AppDelegate::borderTarget() {
    // Nothing is outlined while paused or without a session.
    if (pause_.paused() || !session_) {
        return std::nullopt;
    }
    return session_->focusedTileFrame();
}

void AppDelegate::showGuidance() {
    // The program is activated first, then the window is layered and brought to the front even if
    // another program stays active.
    platform_.shell.activate();
    guidance_.layer();
    auto& window = guidance_.window();
    window.makeKeyAndOrderFront();
    window.orderFrontRegardless();
}

SettingsWindow* AppDelegate::settingsWindow() {
    if (!settingsWindow_ && options_.settingsWindow) {
        const Alive alive = self_.weak();
        SettingsWindow::Context context{
            store_,
            *options_.minimums,
            [alive] {
                // What the window stored is taken up now rather than at the next poll.
                if (auto* self = alive.get(); self && self->settingsWatch_) {
                    self->settingsWatch_->check();
                }
                if (auto* self = alive.get(); self && self->shortcutWatch_) {
                    self->shortcutWatch_->check();
                }
            },
            [alive](const KeyCombo& combo) {
                auto* self = alive.get();
                return self != nullptr && self->shortcuts().canRegister(combo);
            },
            [alive](bool recording) {
                if (auto* self = alive.get()) {
                    self->recordingShortcut_ = recording;
                    self->registerShortcuts();
                }
            },
        };
        // Without a factory settingsWindow_ stays empty, and this function returns null on every
        // call.
        settingsWindow_ = options_.settingsWindow(std::move(context));
    }
    return settingsWindow_.get();
}

void AppDelegate::openSettings() {
    auto* window = settingsWindow();
    if (window == nullptr) {
        return;
    }
    // Any shortcut being edited is ended and the window reloads its values before it is shown.
    window->endShortcutEditing();
    window->reload();
    platform_.shell.activate();
    window->layer();
    window->window().makeKeyAndOrderFront();
    window->window().orderFrontRegardless();
}

bool AppDelegate::applicationShouldHandleReopen() {
    // Always answers false after opening one of the two windows.
    if (trust_.isTrusted()) {
        openSettings();
    } else {
        showGuidance();
    }
    return false;
}

} // namespace sashwright
