#pragma once

#include "Platform/WeakOwner.h"
#include "Platform/KeyEvents.h"
#include "Platform/Preferences.h"
#include "Platform/Workspace.h"
#include "SashwrightApp/ActiveBorder.h"
#include "SashwrightApp/SettingsWindow.h"
#include "SashwrightUI/SettingsModel.h"

#include <memory>

namespace sashwright {

class QtShell;
class QtShellWindow;
class SettingsView;

// Owns the settings model and the settings window, made on first use and kept for the rest
// of the process (closing only hides it). The model reloads each time the window gets the
// keyboard focus, so learned sizes and stored values are fresh whenever the user looks.
class SettingsWindowController final : public SettingsWindow {
public:
    // What the controller uses of the running program besides what the delegate gives.
    struct Services {
        QtShell& shell;
        KeyEvents& keyEvents;
        Workspace& workspace;
        ForeignPreferences& foreignPreferences;
    };

    static constexpr const char* title = "Sashwright Settings";
    // Above the border overlay while the program is active, normal otherwise; the colour
    // picker one step higher still.
    static constexpr int activeLevel = ActiveBorder::level + 1;
    static constexpr int colorPanelActiveLevel = ActiveBorder::level + 2;

    SettingsWindowController(Services services, Context context);
    ~SettingsWindowController() override;
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    // The factory the delegate is handed.
    static Factory factory(Services services);

    ShellWindow& window() override;
    void layer() override;
    void reload() override { model_->reload(); }
    void reloadSettings() override { model_->reloadSettings(); }
    void endShortcutEditing() override { model_->endShortcutEditing(); }
    void showRefused(const std::unordered_set<ShortcutAction>& refused) override {
        model_->showRefused(refused);
    }

    SettingsModel& model() { return *model_; }
    // The window's content, once the window is made.
    SettingsView* view() const { return view_; }
    bool hasWindow() const { return window_ != nullptr; }

private:
    Services services_;
    std::unique_ptr<SettingsModel> model_;
    std::unique_ptr<QtShellWindow> window_;
    SettingsView* view_ = nullptr;
    // The model's window callback holds this weakly.
    OwnerToken<SettingsWindowController> self_;
};

} // namespace sashwright
