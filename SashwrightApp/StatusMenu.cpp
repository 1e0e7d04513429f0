/*
 * Builds the status item's menu as a set of MenuItem fields, each show operation updating the
 * fields it owns from values the owner passes or the callbacks answer. Every show operation and
 * choose opens a Batch. Only when the outermost one closes does present build the full
 * StatusItemModel and hand it to the status item, and only if it differs from the last one shown.
 * Chosen items come back through choose, which dispatches on the item's action id and its
 * representedObject.
 */
#include "SashwrightApp/StatusMenu.h"

#include "Platform/InputState.h"
#include "Platform/NameOrder.h"

#include <algorithm>
#include <utility>

namespace sashwright {

namespace {

constexpr const char* setUpTitle = "Allow Accessibility\u2026";
constexpr const char* layoutTitle = "Layout";
// A middle dot between two spaces separates the display's name.
constexpr const char* layoutNameSeparator = " \u00B7 ";
constexpr const char* sideWidthTitle = "Side Width";
constexpr const char* pauseTitle = "Pause Tiling";
constexpr const char* appsTitle = "Tile Apps";
constexpr const char* launchAtLoginTitle = "Launch at Login";
constexpr const char* settingsTitle = "Settings\u2026";
constexpr const char* quitTitle = "Quit Sashwright";
constexpr const char* stageManagerLine = "Paused while Stage Manager is on";
constexpr const char* untrustedToolTip = "Sashwright, needs Accessibility";
constexpr const char* pausedToolTip = "Sashwright, paused";
constexpr const char* normalToolTip = "Sashwright";
constexpr const char* launchAtLoginFailure = "Couldn't change Launch at Login";

// Grid is also what a value outside the listed cases reads as, since it falls out of the switch.
const char* title(Layout layout) {
    switch (layout) {
    case Layout::columns:
        return "Columns";
    case Layout::rows:
        return "Rows";
    case Layout::side:
        return "Side";
    case Layout::grid:
        break;
    }
    return "Grid";
}

// Half, and any value the switch does not list, read as 50%.
const char* title(SideFraction fraction) {
    switch (fraction) {
    case SideFraction::threeFifths:
        return "60%";
    case SideFraction::twoThirds:
        return "67%";
    case SideFraction::half:
        break;
    }
    return "50%";
}

MenuItem item(std::string title, std::string action = {}) {
    MenuItem made;
    made.title = std::move(title);
    made.action = std::move(action);
    return made;
}

MenuItemState checkmark(bool on) {
    return on ? MenuItemState::on : MenuItemState::off;
}

// Each of these four modifiers that is set adds its menu flag, so control plus shift gives
// control|shift; nothing else in modifiers is carried over.
ModifierFlags menuModifiers(ShortcutModifiers modifiers) {
    ModifierFlags flags = 0;
    if (modifiers.contains(ShortcutModifiers::control)) {
        flags |= modifierFlag::control;
    }
    if (modifiers.contains(ShortcutModifiers::option)) {
        flags |= modifierFlag::option;
    }
    if (modifiers.contains(ShortcutModifiers::command)) {
        flags |= modifierFlag::command;
    }
    if (modifiers.contains(ShortcutModifiers::shift)) {
        flags |= modifierFlag::shift;
    }
    return flags;
}

// Starts from a blank key so that a binding without a menu equivalent leaves nothing stale. The
// refused mark is kept only when a key is actually shown, since otherwise there is nothing for it
// to mark.
void showKeyEquivalent(MenuItem& item, const ShortcutAction& action, const ShortcutBindings& bindings,
                       const std::unordered_set<ShortcutAction>& refused) {
    item.keyEquivalent.clear();
    item.keyModifiers = 0;
    // A refused hot key does not work: the menu says so where the user looks for it, instead
    // of promising it or leaving the user to wonder where it went.
    item.keyRefused = refused.contains(action);
    const KeyCombo combo = bindings[action];
    if (auto key = combo.menuEquivalent()) {
        item.keyEquivalent = *key;
        item.keyModifiers = menuModifiers(combo.modifiers);
    } else {
        item.keyRefused = false;
    }
}

} // namespace

// Shows the model once when the outermost operation of a nest of them is done, so one user
// action renders the menu once however many show operations it runs.
class StatusMenu::Batch {
public:
    // Nesting is counted. For example, choose opens a batch and togglePause's showStatus opens
    // another, taking the depth to 2; only the drop back to 0 calls present.
    explicit Batch(StatusMenu& menu) : menu_(menu) { ++menu_.batchDepth_; }
    ~Batch() {
        if (--menu_.batchDepth_ == 0) {
            menu_.present();
        }
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    StatusMenu& menu_;
};

std::string StatusMenu::layoutGlyph(Layout layout) {
    return GlyphNames::layoutPrefix + std::string(rawValue(layout));
}

// The batch opened here closes at the end of the constructor, so the four show calls below produce
// a single present.
StatusMenu::StatusMenu(Shell& shell, Callbacks callbacks)
    : shell_(shell), item_(shell.makeStatusItem()), callbacks_(std::move(callbacks)), self_(this) {
    Batch batch(*this);

    // The status line can never be chosen; showStatus fills it in and reveals it.
    stateItem_ = item("");
    stateItem_.enabled = false;
    stateSeparator_ = MenuItem::separator();
    setUpItem_ = item(setUpTitle, setUpAction);
    launchAtLoginItem_ = item(launchAtLoginTitle, toggleLaunchAtLoginAction);
    pauseItem_ = item(pauseTitle, togglePauseAction);
    // The layout items and "Pause Tiling" show the global shortcuts of their actions.
    pauseItem_.keyIsGlobal = true;
    appsItem_ = item(appsTitle);
    appsItem_.hasSubmenu = true;
    settingsItem_ = item(settingsTitle, openSettingsAction);
    settingsItem_.keyEquivalent = ",";
    settingsItem_.keyModifiers = modifierFlag::command;
    layoutHeader_ = MenuItem::sectionHeader(layoutTitle);

    // layoutItems_ is indexed in step with allLayouts, and the raw value stored in
    // representedObject is what choose parses back into a Layout.
    for (std::size_t index = 0; index < allLayouts.size(); ++index) {
        const Layout layout = allLayouts[index];
        auto& layoutItem = layoutItems_[index];
        layoutItem = item(title(layout), chooseLayoutAction);
        layoutItem.image = layoutGlyph(layout);
        layoutItem.keyIsGlobal = true;
        layoutItem.representedObject = std::string(rawValue(layout));
    }
    sideWidthItem_ = item(sideWidthTitle);
    sideWidthItem_.hasSubmenu = true;
    for (std::size_t index = 0; index < allSideFractions.size(); ++index) {
        const SideFraction fraction = allSideFractions[index];
        auto& fractionItem = sideFractionItems_[index];
        fractionItem = item(title(fraction), chooseSideFractionAction);
        fractionItem.representedObject = std::string(rawValue(fraction));
    }
    quitItem_ = item(quitTitle, MenuItem::terminateAction);
    quitItem_.keyEquivalent = "q";
    quitItem_.keyModifiers = modifierFlag::command;

    // The presenter keeps these closures; once the menu is destroyed the weak owner yields null
    // and they do nothing.
    WeakOwner<StatusMenu> weakSelf = self_.weak();
    item_->setOnChoose([weakSelf](const MenuItem& chosen) {
        if (auto* self = weakSelf.get()) {
            self->choose(chosen);
        }
    });
    item_->setOnWillOpen([weakSelf] {
        if (auto* self = weakSelf.get()) {
            self->menuWillOpen();
        }
    });

    show(target().preference);
    showLaunchAtLogin();
    showStatus();
    showApps();
}

StatusMenu::~StatusMenu() = default;

// ---- The owner's answers ----

StatusMenu::Target StatusMenu::target() const {
    // An owner without this callback gets the default preference and no display name, so the
    // header shows the bare title.
    return callbacks_.target ? callbacks_.target() : Target{LayoutPreference::defaultValue(), std::nullopt};
}

PauseState StatusMenu::pauseState() const {
    return callbacks_.pauseState ? callbacks_.pauseState() : PauseState{};
}

// ---- Show operations ----

void StatusMenu::show(const LayoutPreference& preference) {
    Batch batch(*this);
    for (std::size_t index = 0; index < allLayouts.size(); ++index) {
        layoutItems_[index].state = checkmark(allLayouts[index] == preference.layout);
    }
    // The side width keeps its checkmark whatever the layout: it is what Side will use.
    for (std::size_t index = 0; index < allSideFractions.size(); ++index) {
        sideFractionItems_[index].state = checkmark(allSideFractions[index] == preference.sideFraction);
    }
}

void StatusMenu::showStatus() {
    Batch batch(*this);
    const PauseState pause = pauseState();
    // The Stage Manager line shows only while trusted, which is when the Allow Accessibility item
    // above it is hidden.
    const bool stageLine = trusted_ && pause.stageManager;
    stateItem_.title = stageLine ? stageManagerLine : "";
    stateItem_.hidden = !stageLine;
    // The separator shows whenever a line stands above it: the Stage Manager line, or
    // "Allow Accessibility…" while untrusted.
    stateSeparator_.hidden = !stageLine && trusted_;
    pauseItem_.state = checkmark(pause.manual);
    // The icon dims for any of the three reasons. The tool tip puts untrusted ahead of paused, so
    // an untrusted, paused program still reads as needing Accessibility.
    appearsDisabled_ = !trusted_ || pause.manual || pause.stageManager;
    if (!trusted_) {
        toolTip_ = untrustedToolTip;
    } else if (pause.manual || pause.stageManager) {
        toolTip_ = pausedToolTip;
    } else {
        toolTip_ = normalToolTip;
    }
}

void StatusMenu::showTrusted(bool trusted) {
    Batch batch(*this);
    // trusted_ is set first because showStatus and showApps, run below inside this batch, read it.
    trusted_ = trusted;
    setUpItem_.hidden = trusted;
    for (auto& layoutItem : layoutItems_) {
        layoutItem.enabled = trusted;
    }
    sideWidthItem_.enabled = trusted;
    pauseItem_.enabled = trusted;
    showStatus();
    showApps();
}

void StatusMenu::showApps() {
    Batch batch(*this);
    auto apps = callbacks_.apps ? callbacks_.apps() : std::vector<AppTiling>{};
    // The sort is stable, so apps whose names compare equal keep the order the owner gave.
    std::stable_sort(apps.begin(), apps.end(), [](const AppTiling& a, const AppTiling& b) {
        return NameOrder::ascending(a.name, b.name);
    });
    // The submenu is rebuilt from scratch, so an app that no longer has windows drops out.
    appsItem_.submenu.clear();
    for (const auto& app : apps) {
        auto row = item(app.name, toggleAppAction);
        row.representedObject = app.bundleID;
        row.state = checkmark(app.tiled);
        appsItem_.submenu.push_back(std::move(row));
    }
    // Disabled while untrusted, and when there is no app to list.
    appsItem_.enabled = trusted_ && !appsItem_.submenu.empty();
}

void StatusMenu::showShortcuts(const ShortcutBindings& bindings,
                               const std::unordered_set<ShortcutAction>& refused) {
    Batch batch(*this);
    // Only the layout items and Pause Tiling carry global shortcuts; Settings and Quit have fixed
    // equivalents set in the constructor.
    for (std::size_t index = 0; index < allLayouts.size(); ++index) {
        showKeyEquivalent(layoutItems_[index], ShortcutAction::chooseLayout(allLayouts[index]), bindings,
                          refused);
    }
    showKeyEquivalent(pauseItem_, ShortcutAction::togglePause(), bindings, refused);
}

void StatusMenu::setMenuAppearance(std::optional<InterfaceStyle> appearance) {
    Batch batch(*this);
    menuAppearance_ = appearance;
}

void StatusMenu::showLaunchAtLogin() {
    Batch batch(*this);
    // Awaiting approval shows as mixed; not registered and not found both read as off.
    switch (shell_.loginItems().status()) {
    case LoginItemStatus::enabled:
        launchAtLoginItem_.state = MenuItemState::on;
        break;
    case LoginItemStatus::requiresApproval:
        launchAtLoginItem_.state = MenuItemState::mixed;
        break;
    case LoginItemStatus::notRegistered:
    case LoginItemStatus::notFound:
        launchAtLoginItem_.state = MenuItemState::off;
        break;
    }
}

void StatusMenu::menuWillOpen() {
    Batch batch(*this);
    // The target is read once here so that the header and the checkmarks describe the same
    // display.
    const Target current = target();
    // With a display name the header reads as the layout title, the separator and the name;
    // without one it is the bare title.
    layoutHeader_.title = current.displayName
                              ? layoutTitle + std::string(layoutNameSeparator) + *current.displayName
                              : std::string(layoutTitle);
    show(current.preference);
    showLaunchAtLogin();
    showStatus();
    showApps();
}

// ---- Actions ----

void StatusMenu::choose(const MenuItem& chosen) {
    // The batch covers the show calls inside togglePause and toggleLaunchAtLogin, so each choice
    // renders once. An action id not listed here does nothing.
    Batch batch(*this);
    const std::string& action = chosen.action;
    if (action == setUpAction) {
        if (callbacks_.onSetUp) {
            callbacks_.onSetUp();
        }
    } else if (action == openSettingsAction) {
        if (callbacks_.onOpenSettings) {
            callbacks_.onOpenSettings();
        }
    } else if (action == togglePauseAction) {
        togglePause();
    } else if (action == chooseLayoutAction) {
        // A represented value that parses to no layout is ignored rather than passed on.
        auto layout = layoutFromRawValue(chosen.representedObject);
        if (layout && callbacks_.onChooseLayout) {
            callbacks_.onChooseLayout(*layout);
        }
    } else if (action == chooseSideFractionAction) {
        auto fraction = sideFractionFromRawValue(chosen.representedObject);
        if (fraction && callbacks_.onChooseSideFraction) {
            callbacks_.onChooseSideFraction(*fraction);
        }
    } else if (action == toggleAppAction) {
        // A row with its checkmark on is tiled now, so choosing it stops tiling the app.
        if (!chosen.representedObject.empty() && callbacks_.onSetTiled) {
            callbacks_.onSetTiled(chosen.representedObject, chosen.state != MenuItemState::on);
        }
    } else if (action == toggleLaunchAtLoginAction) {
        toggleLaunchAtLogin();
    }
}

void StatusMenu::togglePause() {
    if (callbacks_.onTogglePause) {
        callbacks_.onTogglePause();
    }
    // The pause state is read back from the owner rather than flipped here, so the checkmark
    // follows what the owner actually did.
    showStatus();
}

void StatusMenu::toggleLaunchAtLogin() {
    auto& service = shell_.loginItems();
    std::optional<std::string> error;
    switch (service.status()) {
    case LoginItemStatus::requiresApproval:
        // Registered already; only the user can approve it, where the system keeps them.
        service.openSystemSettings();
        break;
    case LoginItemStatus::enabled:
        error = service.unregisterItem();
        break;
    case LoginItemStatus::notRegistered:
    case LoginItemStatus::notFound:
        error = service.registerItem();
        // Registering can leave the item awaiting approval; the user is then sent straight to
        // approve it, as for an item that was already registered.
        if (!error && service.status() == LoginItemStatus::requiresApproval) {
            service.openSystemSettings();
        }
        break;
    }
    if (error) {
        // The program is brought forward first so that the alert appears in front of the user.
        shell_.activate();
        shell_.runAlert(Alert{launchAtLoginFailure, *error, {}});
    }
    // The checkmark shows what the service says now, whatever was attempted.
    showLaunchAtLogin();
}

// ---- Presenting ----

StatusItemModel StatusMenu::buildModel() const {
    StatusItemModel model;
    // The tool tip doubles as the accessibility label.
    model.icon = menuBarGlyph;
    model.appearsDisabled = appearsDisabled_;
    model.toolTip = toolTip_;
    model.accessibilityLabel = toolTip_;
    model.menuAppearance = menuAppearance_;

    // The top three items stay in the list even when hidden; their hidden flags decide what shows.
    auto& items = model.menu.items;
    items.push_back(stateItem_);
    items.push_back(setUpItem_);
    items.push_back(stateSeparator_);
    items.push_back(layoutHeader_);
    items.insert(items.end(), layoutItems_.begin(), layoutItems_.end());
    // This is a copy, so the stored item keeps no submenu and the fraction items stay the one
    // place their checkmarks are set.
    auto sideWidth = sideWidthItem_;
    sideWidth.submenu.assign(sideFractionItems_.begin(), sideFractionItems_.end());
    items.push_back(std::move(sideWidth));
    items.push_back(MenuItem::separator());
    items.push_back(pauseItem_);
    items.push_back(appsItem_);
    items.push_back(MenuItem::separator());
    items.push_back(launchAtLoginItem_);
    items.push_back(settingsItem_);
    items.push_back(MenuItem::separator());
    items.push_back(quitItem_);
    return model;
}

void StatusMenu::present() {
    auto model = buildModel();
    // presented_ makes the first call always show, even if the built model equals the default
    // model_; later calls skip when nothing has changed.
    if (presented_ && model == model_) {
        return;
    }
    model_ = std::move(model);
    presented_ = true;
    item_->show(model_);
}

} // namespace sashwright
