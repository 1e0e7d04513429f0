#pragma once

#include "SashwrightCore/Identifiers.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sashwright {

// What a global shortcut does.
struct ShortcutAction {
    struct ChooseLayout {
        Layout layout;
        friend bool operator==(const ChooseLayout&, const ChooseLayout&) = default;
    };
    struct Swap {
        Direction direction;
        friend bool operator==(const Swap&, const Swap&) = default;
    };
    struct ToggleFocus {
        friend bool operator==(const ToggleFocus&, const ToggleFocus&) = default;
    };
    struct MakeMain {
        friend bool operator==(const MakeMain&, const MakeMain&) = default;
    };
    struct TogglePause {
        friend bool operator==(const TogglePause&, const TogglePause&) = default;
    };
    using Case = std::variant<ChooseLayout, Swap, ToggleFocus, MakeMain, TogglePause>;

    Case value;

    static constexpr ShortcutAction chooseLayout(Layout layout) { return {ChooseLayout{layout}}; }
    static constexpr ShortcutAction swap(Direction direction) { return {Swap{direction}}; }
    static constexpr ShortcutAction toggleFocus() { return {ToggleFocus{}}; }
    static constexpr ShortcutAction makeMain() { return {MakeMain{}}; }
    static constexpr ShortcutAction togglePause() { return {TogglePause{}}; }

    static constexpr std::size_t count = 11;

    // The eleven actions in the one order every list of actions uses (settings rows,
    // registration, conflict search).
    static const std::array<ShortcutAction, count>& all();

    // The action's place in `all()`; none only for a value outside the enumerations.
    std::optional<std::size_t> index() const;

    // The key of the action's binding in the stored bindings dictionary.
    std::string_view storageKey() const;

    // The action's name in the settings window and in conflict warnings.
    std::string_view title() const;

    // The case name and its payload, e.g. "chooseLayout(grid)", for log lines.
    std::string description() const;

    friend bool operator==(const ShortcutAction&, const ShortcutAction&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::ShortcutAction> {
    std::size_t operator()(const sashwright::ShortcutAction& action) const noexcept {
        std::size_t payload = 0;
        if (const auto* choose = std::get_if<sashwright::ShortcutAction::ChooseLayout>(&action.value)) {
            payload = static_cast<std::size_t>(choose->layout);
        } else if (const auto* swap = std::get_if<sashwright::ShortcutAction::Swap>(&action.value)) {
            payload = static_cast<std::size_t>(swap->direction);
        }
        return action.value.index() * 16 + payload;
    }
};
