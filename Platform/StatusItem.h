#pragma once

#include "Platform/MenuModel.h"

#include <functional>
#include <optional>
#include <string>

namespace sashwright {

// The program's look when it does not follow the system's.
enum class InterfaceStyle { light, dark };

// Everything the status item shows, as a value.
struct StatusItemModel {
    // A named glyph for the item's icon.
    std::string icon;
    // Dimmed icon: tiling does not run.
    bool appearsDisabled = false;
    std::string toolTip;
    std::string accessibilityLabel;
    // Absent: follow the system.
    std::optional<InterfaceStyle> menuAppearance;
    Menu menu;

    friend bool operator==(const StatusItemModel&, const StatusItemModel&) = default;
};

// The status (tray) item and its drop-down menu. `show` renders a model; the presenter
// reports which item the user chose and when the menu is about to open, so the owner can
// refresh the model first. All on the main thread.
class StatusItem {
public:
    virtual ~StatusItem() = default;

    virtual void show(const StatusItemModel& model) = 0;

    // The chosen item as it was in the model shown, except for the standard actions of
    // MenuItem, which the presenter carries out itself.
    virtual void setOnChoose(std::function<void(const MenuItem&)> action) = 0;
    // Before the top-level menu opens (not its submenus).
    virtual void setOnWillOpen(std::function<void()> action) = 0;
};

} // namespace sashwright
