#pragma once

#include "Platform/Alert.h"
#include "Platform/LoginItemService.h"
#include "Platform/MenuModel.h"
#include "Platform/Shell.h"
#include "Platform/StatusItem.h"
#include "Platform/WeakOwner.h"
#include "SashwrightApp/PauseState.h"
#include "SashwrightCore/Identifiers.h"
#include "SashwrightStore/LayoutPreference.h"
#include "SashwrightStore/ShortcutAction.h"
#include "SashwrightStore/ShortcutBindings.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace sashwright {

// The program's status item and its menu: whether tiling works, the layout and side width
// of the display the user works on, pause, which apps are tiled, launch at login, settings
// and quit. It knows nothing of windows or preferences: what it changes or reads goes
// through the callbacks its owner gives it, and the owner pushes state back through the
// show operations. The menu is a plain model that the platform's status item renders.
// Main thread only.
class StatusMenu {
public:
    // One row of the "Tile Apps" submenu.
    struct AppTiling {
        std::string bundleID;
        std::string name;
        // Not excluded from tiling.
        bool tiled = true;

        friend bool operator==(const AppTiling&, const AppTiling&) = default;
    };

    // The stored preference of the display the menu acts on, and its name when the header
    // should show it.
    struct Target {
        LayoutPreference preference;
        std::optional<std::string> displayName;

        friend bool operator==(const Target&, const Target&) = default;
    };

    // What the menu asks of its owner, in the order they are given. An empty callback does
    // nothing or answers a neutral value (the default preference, no pause, no apps).
    struct Callbacks {
        std::function<void()> onSetUp;
        std::function<void(Layout)> onChooseLayout;
        std::function<void(SideFraction)> onChooseSideFraction;
        std::function<Target()> target;
        std::function<void()> onTogglePause;
        std::function<PauseState()> pauseState;
        // The new "tiled" value of the app chosen.
        std::function<void(const std::string& bundleID, bool tiled)> onSetTiled;
        // Apps that have managed windows now.
        std::function<std::vector<AppTiling>()> apps;
        std::function<void()> onOpenSettings;
    };

    // The action ids of the items, as a presenter reports them back.
    static constexpr const char* setUpAction = "setUp";
    static constexpr const char* chooseLayoutAction = "chooseLayout:";
    static constexpr const char* chooseSideFractionAction = "chooseSideFraction:";
    static constexpr const char* togglePauseAction = "togglePause";
    static constexpr const char* toggleAppAction = "toggleApp:";
    static constexpr const char* toggleLaunchAtLoginAction = "toggleLaunchAtLogin";
    static constexpr const char* openSettingsAction = "openSettings";

    // The glyph names a presenter draws: the window mark in the menu bar, and one per layout
    // ("layout.grid" and so on).
    static constexpr const char* menuBarGlyph = GlyphNames::menuBar;
    static std::string layoutGlyph(Layout layout);

    // Makes the status item and shows the initial state: the target's layout, the login
    // item's state, the status line and the app list.
    StatusMenu(Shell& shell, Callbacks callbacks);
    ~StatusMenu();

    StatusMenu(const StatusMenu&) = delete;
    StatusMenu& operator=(const StatusMenu&) = delete;

    // Checkmarks of the layouts and side widths.
    void show(const LayoutPreference& preference);
    // The Stage Manager line, the separator under the top lines, the pause checkmark and the
    // icon's dimming, tool tip and accessibility label.
    void showStatus();
    // What depends on the program being allowed to arrange windows.
    void showTrusted(bool trusted);
    // The global shortcuts beside the layout items and "Pause Tiling"; refused ones are marked.
    void showShortcuts(const ShortcutBindings& bindings, const std::unordered_set<ShortcutAction>& refused);
    // The menu follows the program's appearance; none follows the system.
    void setMenuAppearance(std::optional<InterfaceStyle> appearance);

    // The menu is about to open: everything it shows is read afresh.
    void menuWillOpen();
    // An item was chosen, as the presenter reports it.
    void choose(const MenuItem& item);

    bool trusted() const { return trusted_; }
    // What the status item shows now.
    const StatusItemModel& model() const { return model_; }

private:
    class Batch;

    void showApps();
    void showLaunchAtLogin();
    void toggleLaunchAtLogin();
    void togglePause();

    Target target() const;
    PauseState pauseState() const;

    // Hands the model to the status item once the outermost change is done.
    void present();
    StatusItemModel buildModel() const;

    Shell& shell_;
    std::unique_ptr<StatusItem> item_;

    MenuItem stateItem_;
    MenuItem stateSeparator_;
    MenuItem setUpItem_;
    MenuItem launchAtLoginItem_;
    MenuItem pauseItem_;
    MenuItem appsItem_;
    MenuItem settingsItem_;
    bool trusted_ = false;
    std::array<MenuItem, allLayouts.size()> layoutItems_;
    MenuItem sideWidthItem_;
    MenuItem layoutHeader_;
    std::array<MenuItem, allSideFractions.size()> sideFractionItems_;
    MenuItem quitItem_;

    bool appearsDisabled_ = false;
    std::string toolTip_;
    std::optional<InterfaceStyle> menuAppearance_;

    Callbacks callbacks_;

    StatusItemModel model_;
    bool presented_ = false;
    int batchDepth_ = 0;
    // The presenter's callbacks reach the menu only while it exists.
    OwnerToken<StatusMenu> self_;
};

} // namespace sashwright
