#pragma once

#include "Platform/Shell.h"
#include "Platforms/Qt/XdgAutostart.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <vector>

namespace sashwright {

class DesktopAppearance;
class QtShellWindow;
class X11DesktopWatch;

// The application shell on Qt Widgets: tray, overlay, own windows, alerts, the XDG
// autostart entry and web addresses. Construct it after the QApplication.
class QtShell final : public Shell {
public:
    // What the guidance window shows and what its button does.
    struct GuidanceContent {
        std::string heading;
        std::string instruction;
        std::string button;
        std::function<void()> openSettings;
    };

    struct Options {
        // Names the autostart entry (`<appID>.desktop`).
        std::string appID;
        std::string displayName;
        // What the autostart entry starts.
        std::filesystem::path executable;
        PlatformTexts texts = PlatformTexts::x11();
        // The per-user configuration directory the autostart entry goes in; without one there
        // is no entry.
        std::optional<std::filesystem::path> configHome;
        // Follow what the desktop publishes about its look: its light or dark preference
        // (settings portal, XSETTINGS) and the tray's icon colour. Tests turn it off to stay
        // independent of the session they run in.
        bool followDesktop = true;
        // Builds the guidance window's contents (the views are made above the shell). A
        // content widget with a "checking" property is told through it while access is
        // checked again. Absent: plain placeholder contents.
        std::function<std::unique_ptr<QWidget>(GuidanceContent)> guidanceView;
    };

    explicit QtShell(Options options);
    ~QtShell() override;

    QtShell(const QtShell&) = delete;
    QtShell& operator=(const QtShell&) = delete;

    void becomeAccessory() override;
    void activate() override;
    bool isActive() const override;
    void setOnActiveChanged(std::function<void(bool)> action) override;
    void setOnReopen(std::function<void()> action) override;

    std::optional<InterfaceStyle> appearance() const override { return appearance_; }
    void setAppearance(std::optional<InterfaceStyle> style) override;

    void setMainMenu(const Menu& menu, std::function<void(const MenuItem&)> onChoose) override;
    void terminate() override;

    std::unique_ptr<StatusItem> makeStatusItem() override;
    std::unique_ptr<OverlayWindow> makeOverlayWindow() override;
    std::unique_ptr<ShellWindow> makeSettingsWindow() override;
    std::unique_ptr<ShellWindow> makeGuidanceWindow(std::function<void()> openSettings) override;

    std::size_t runAlert(const Alert& alert) override;

    int colorPanelLevel() const override { return colorPanelLevel_; }
    void setColorPanelLevel(int level) override { colorPanelLevel_ = level; }

    LoginItemService& loginItems() override { return loginItems_; }

    void announce(const std::string& text) override;
    bool openURL(const std::string& url) override;

    const PlatformTexts& texts() const override { return texts_; }

    // Runs the reopen action, for when another start of the program asks this one to show
    // itself.
    void reopen();

    // Whether the program's own surfaces are dark now: the chosen appearance, or else the
    // desktop's preference (light when it states none).
    bool isDark() const;
    // The desktop's published look, when the shell follows it.
    DesktopAppearance* desktopAppearance() { return desktopAppearance_.get(); }
    X11DesktopWatch* desktopWatch() { return desktopWatch_.get(); }

    // One of the program's own windows around `content`, with the main menu's keys working in
    // it; `describe` names it in the log whenever it is shown.
    std::unique_ptr<QtShellWindow> makeWindow(const std::string& title, std::unique_ptr<QWidget> content,
                                              std::string describe);

    // Only web addresses are handed to the desktop: anything else could start programs.
    static bool isOpenableURL(const std::string& url);

private:
    // Puts the effective look into the palette and the shared appearance.
    void applyLook();
    void installMainMenu(QWidget& window);

    Options options_;
    XdgAutostart loginItems_;
    PlatformTexts texts_;
    std::optional<InterfaceStyle> appearance_;
    std::optional<bool> appliedDark_;
    std::unique_ptr<X11DesktopWatch> desktopWatch_;
    std::unique_ptr<DesktopAppearance> desktopAppearance_;
    int colorPanelLevel_ = WindowLevel::floating;
    std::uint64_t nextWindowID_ = 1;
    std::function<void()> onReopen_;
    std::function<void(bool)> onActiveChanged_;
    std::function<void(const MenuItem&)> onMainMenu_;
    // Owns the main menu's actions and the signal connections of the shell.
    std::unique_ptr<QObject> context_;
    std::vector<QPointer<QObject>> mainMenuActions_;
    std::vector<QPointer<QWidget>> windows_;
};

} // namespace sashwright
