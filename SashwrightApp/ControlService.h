#pragma once

#include "Platform/ControlHandler.h"
#include "Platform/Log.h"
#include "Platform/Platform.h"
#include "SashwrightApp/AppDelegate.h"
#include "SashwrightApp/ControlProtocol.h"
#include "SashwrightApp/Screen.h"
#include "SashwrightStore/KeyCombo.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sashwright {

// Serves the control socket: carries out each command of `sashwright msg` the way the
// shortcut or the tray menu item would, and answers `sashwright query` with the program's
// state. Every request is read strictly and answered, never trusted.
//
// Main thread only. The delegate must outlive it.
class ControlService final : public ControlHandler {
public:
    ControlService(AppDelegate& delegate, const Platform& platform);

    ControlAnswer answer(std::string_view request) override;

    // The state `query` prints: displays, pause reasons, windows, shortcuts, learned sizes.
    nlohmann::json state();

    // A combination as Linux desktops write it: "Ctrl+Alt+Left".
    static std::string combinationText(const KeyCombo& combo);

private:
    ControlAnswer perform(const ControlRequest& request);
    std::vector<Screen> screens();
    // The named display (identifier or name), or the one under the pointer.
    std::optional<DisplayID> display(const std::optional<std::string>& name,
                                     const std::vector<Screen>& screens);
    std::optional<DisplayID> displayUnderPointer(const std::vector<Screen>& screens);
    nlohmann::json windows();

    AppDelegate& delegate_;
    Platform platform_;
    Logger log_;
};

} // namespace sashwright
