#pragma once

#include "SashwrightCore/Geometry.h"
#include "SashwrightStore/KeyCombo.h"
#include "SashwrightStore/ShortcutAction.h"
#include "SashwrightStore/ShortcutConflict.h"
#include "SashwrightStore/ShortcutWording.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace sashwright {

// A combo proposed for an action that something else stands in the way of; it waits for
// the user to confirm or cancel it and is stored only once confirmed.
struct PendingShortcut {
    ShortcutAction action;
    KeyCombo combo;
    ShortcutConflict conflict;

    // The sentence shown under the action's row, with the combo as drawn ("Ctrl+Alt+2").
    std::string warning(const ShortcutWording& wording) const { return conflict.warning(combo, wording); }
    // The same sentence for screen readers, with the combo as spoken.
    std::string spokenWarning(const ShortcutWording& wording) const {
        return conflict.spokenWarning(combo, wording);
    }
    // "Swap" or "Use Anyway"; none when the combo cannot be used at all.
    std::optional<std::string> confirmTitle() const { return conflict.confirmTitle(); }
    bool canConfirm() const { return confirmTitle().has_value(); }

    friend bool operator==(const PendingShortcut&, const PendingShortcut&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::PendingShortcut> {
    std::size_t operator()(const sashwright::PendingShortcut& pending) const noexcept {
        using sashwright::detail::hashCombine;
        return hashCombine(std::hash<sashwright::ShortcutAction>{}(pending.action),
                           std::hash<sashwright::KeyCombo>{}(pending.combo));
    }
};
