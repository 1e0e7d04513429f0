#include "SashwrightApp/GuidanceWindowController.h"

namespace sashwright {

GuidanceWindowController::GuidanceWindowController(Shell& shell, WindowAccess& accessibility,
                                                   Workspace& workspace)
    : shell_(shell), accessibility_(accessibility), workspace_(workspace), self_(this) {}

GuidanceWindowController::~GuidanceWindowController() = default;

ShellWindow& GuidanceWindowController::window() {
    if (!window_) {
        WeakOwner<GuidanceWindowController> weak = self_.weak();
        window_ = shell_.makeGuidanceWindow([weak] {
            if (auto* self = weak.get()) {
                self->openAccessibilitySettings();
            }
        });
    }
    return *window_;
}

void GuidanceWindowController::layer() {
    auto& shown = window();
    const int level = shell_.isActive() ? activeLevel : WindowLevel::normal;
    if (shown.level() != level) {
        shown.setLevel(level);
    }
}

void GuidanceWindowController::openAccessibilitySettings() {
    // The prompt is asked for even where no settings page can be opened: the system may
    // offer its own way to grant access, and the trust monitor notices the answer.
    accessibility_.promptForTrust();
    if (const auto& url = shell_.texts().accessibilitySettingsURL) {
        workspace_.open(*url);
    }
    if (checkTrust) {
        window().showChecking(true);
        WeakOwner<GuidanceWindowController> weak = self_.weak();
        checkTrust([weak](bool) {
            // Granted, the delegate has hidden the window by now; refused, the user may try again.
            if (auto* self = weak.get()) {
                self->window().showChecking(false);
            }
        });
    }
}

} // namespace sashwright
