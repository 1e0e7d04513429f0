#pragma once

#include "Platform/Alert.h"
#include "Platform/LoginItemService.h"
#include "Platform/MenuModel.h"
#include "Platform/OverlayWindow.h"
#include "Platform/PlatformTexts.h"
#include "Platform/ShellWindow.h"
#include "Platform/StatusItem.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sashwright {

// The application as the user sees it: activation, look, menus, the program's own windows,
// alerts and the login item. Every call and callback happens on the main thread.
class Shell {
public:
    virtual ~Shell() = default;

    // Runs without a Dock or task-bar presence.
    virtual void becomeAccessory() = 0;
    virtual void activate() = 0;
    virtual bool isActive() const = 0;
    // Called with true when the program becomes active, false when it stops being active.
    virtual void setOnActiveChanged(std::function<void(bool)> action) = 0;
    // Called when the user opens the program again while it runs.
    virtual void setOnReopen(std::function<void()> action) = 0;

    // Absent: follow the system.
    virtual std::optional<InterfaceStyle> appearance() const = 0;
    virtual void setAppearance(std::optional<InterfaceStyle> style) = 0;

    // Menu whose key equivalents work while one of the program's windows has focus. Chosen
    // items are reported except the standard actions of MenuItem.
    virtual void setMainMenu(const Menu& menu, std::function<void(const MenuItem&)> onChoose) = 0;
    virtual void terminate() = 0;

    virtual std::unique_ptr<StatusItem> makeStatusItem() = 0;
    virtual std::unique_ptr<OverlayWindow> makeOverlayWindow() = 0;
    virtual std::unique_ptr<ShellWindow> makeSettingsWindow() = 0;
    // `openSettings` runs when the user asks to be taken to the permission settings.
    virtual std::unique_ptr<ShellWindow> makeGuidanceWindow(std::function<void()> openSettings) = 0;

    // Runs modally; answers the index of the button chosen.
    virtual std::size_t runAlert(const Alert& alert) = 0;

    // The system colour picker's level (see WindowLevel).
    virtual int colorPanelLevel() const = 0;
    virtual void setColorPanelLevel(int level) = 0;

    virtual LoginItemService& loginItems() = 0;

    // Speaks a short text to assistive technology.
    virtual void announce(const std::string& text) = 0;

    // Opens a web address (or a settings page of the system) in the user's handler for it.
    // Answers false when nothing could be opened.
    virtual bool openURL(const std::string& url) = 0;

    virtual const PlatformTexts& texts() const = 0;
};

} // namespace sashwright
