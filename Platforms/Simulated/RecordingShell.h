#pragma once

#include "Platform/Shell.h"
#include "Platforms/Simulated/VirtualRunLoop.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// What a recording status item was shown and how it can be driven.
struct RecordedStatusItem {
    std::vector<StatusItemModel> shown;
    std::function<void(const MenuItem&)> onChoose;
    std::function<void()> onWillOpen;
    bool alive = true;

    // The model shown last, if any.
    const StatusItemModel* current() const { return shown.empty() ? nullptr : &shown.back(); }
};

struct RecordedOverlay {
    Rect frame;
    OutlineStyle style;
    int level = WindowLevel::floating;
    bool visible = false;
    int orderFronts = 0;
    bool alive = true;
};

struct RecordedWindow {
    OwnWindowID id;
    // "settings" or "guidance".
    std::string kind;
    int level = WindowLevel::normal;
    bool visible = false;
    int makeKeyCount = 0;
    int orderFrontRegardlessCount = 0;
    std::function<void()> onBecomeKey;
    // The guidance window's button.
    std::function<void()> openSettings;
    // The window shows that its action is under way.
    bool checking = false;
    bool alive = true;
};

struct RecordedLoginItems {
    LoginItemStatus status = LoginItemStatus::notRegistered;
    // Scripted failures; absent means the call succeeds.
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    int registerCalls = 0;
    int unregisterCalls = 0;
    int openSystemSettingsCalls = 0;
};

// The application shell of the simulated desktop: every presenter records what it was
// asked to show, and the test plays the user (choosing menu items, answering alerts,
// reopening the program). Activation changes are reported on the main loop; what the test
// does as the user is delivered at once.
class RecordingShell : public Shell {
public:
    explicit RecordingShell(VirtualRunLoop& runLoop) : runLoop_(runLoop) {}

    void becomeAccessory() override { accessory_ = true; }
    void activate() override;
    bool isActive() const override { return active_; }
    void setOnActiveChanged(std::function<void(bool)> action) override {
        onActiveChanged_ = std::move(action);
    }
    void setOnReopen(std::function<void()> action) override { onReopen_ = std::move(action); }
    std::optional<InterfaceStyle> appearance() const override { return appearance_; }
    void setAppearance(std::optional<InterfaceStyle> style) override { appearance_ = style; }
    void setMainMenu(const Menu& menu, std::function<void(const MenuItem&)> onChoose) override;
    void terminate() override { ++terminations_; }
    std::unique_ptr<StatusItem> makeStatusItem() override;
    std::unique_ptr<OverlayWindow> makeOverlayWindow() override;
    std::unique_ptr<ShellWindow> makeSettingsWindow() override;
    std::unique_ptr<ShellWindow> makeGuidanceWindow(std::function<void()> openSettings) override;
    std::size_t runAlert(const Alert& alert) override;
    int colorPanelLevel() const override { return colorPanelLevel_; }
    void setColorPanelLevel(int level) override { colorPanelLevel_ = level; }
    LoginItemService& loginItems() override;
    void announce(const std::string& text) override { announcements_.push_back(text); }
    bool openURL(const std::string& url) override;
    const PlatformTexts& texts() const override { return texts_; }

    // Playing the user and the system.
    // The program stops (or starts) being active, as when the user clicks elsewhere.
    void setActive(bool active);
    void reopen();
    // Chooses the first item with this action (and represented object, when given) in the
    // status item's current menu, submenus included; false when there is none or it is
    // disabled.
    bool chooseStatusMenuItem(const std::string& action,
                              const std::optional<std::string>& representedObject = {});
    // Opens the status menu: its owner gets the chance to refresh it.
    void openStatusMenu();
    bool chooseMainMenuItem(const std::string& action);
    // The window gets keyboard focus.
    void becomeKey(OwnWindowID window);
    // Answers for the next alerts, in order; once used up, alerts answer 0.
    void answerAlerts(std::deque<std::size_t> answers) { alertAnswers_ = std::move(answers); }
    void setTexts(PlatformTexts texts) { texts_ = std::move(texts); }

    // What the program did.
    bool isAccessory() const { return accessory_; }
    int terminations() const { return terminations_; }
    const std::optional<Menu>& mainMenu() const { return mainMenu_; }
    const std::vector<std::shared_ptr<RecordedStatusItem>>& statusItems() const { return statusItems_; }
    const std::vector<std::shared_ptr<RecordedOverlay>>& overlays() const { return overlays_; }
    const std::vector<std::shared_ptr<RecordedWindow>>& windows() const { return windows_; }
    // The latest window of a kind ("settings", "guidance"), if one was made.
    std::shared_ptr<RecordedWindow> window(const std::string& kind) const;
    const std::vector<Alert>& alerts() const { return alerts_; }
    const std::vector<std::string>& announcements() const { return announcements_; }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    RecordedLoginItems& loginItemRecord() { return *loginItems_; }

private:
    class LoginItems;

    VirtualRunLoop& runLoop_;
    bool accessory_ = false;
    bool active_ = false;
    std::function<void(bool)> onActiveChanged_;
    std::function<void()> onReopen_;
    std::optional<InterfaceStyle> appearance_;
    std::optional<Menu> mainMenu_;
    std::function<void(const MenuItem&)> onMainMenuChoose_;
    int terminations_ = 0;
    std::vector<std::shared_ptr<RecordedStatusItem>> statusItems_;
    std::vector<std::shared_ptr<RecordedOverlay>> overlays_;
    std::vector<std::shared_ptr<RecordedWindow>> windows_;
    std::uint64_t nextWindow_ = 1;
    std::vector<Alert> alerts_;
    std::deque<std::size_t> alertAnswers_;
    int colorPanelLevel_ = WindowLevel::floating;
    std::shared_ptr<RecordedLoginItems> loginItems_ = std::make_shared<RecordedLoginItems>();
    std::unique_ptr<LoginItemService> loginItemService_;
    std::vector<std::string> announcements_;
    std::vector<std::string> openedURLs_;
    PlatformTexts texts_ = PlatformTexts::macOS();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace sashwright
