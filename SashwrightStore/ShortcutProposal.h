#pragma once

#include "SashwrightStore/ShortcutConflict.h"

#include <variant>

namespace sashwright {

// The verdict on a combo proposed for an action.
struct ShortcutProposal {
    // The combo already is the action's.
    struct Unchanged {
        friend bool operator==(const Unchanged&, const Unchanged&) = default;
    };
    // Nothing is in the way: bind it now.
    struct Apply {
        friend bool operator==(const Apply&, const Apply&) = default;
    };
    // Something is in the way: ask the user first, or refuse.
    using Case = std::variant<Unchanged, Apply, ShortcutConflict>;

    Case value;

    static ShortcutProposal unchanged() { return {Unchanged{}}; }
    static ShortcutProposal apply() { return {Apply{}}; }
    static ShortcutProposal conflict(ShortcutConflict conflict) { return {std::move(conflict)}; }

    friend bool operator==(const ShortcutProposal&, const ShortcutProposal&) = default;
};

} // namespace sashwright
