/*
 * Maps each shortcut action to the key it is stored under and to its display title through one
 * table. The table's order defines `all()`, and `index()` finds an action by comparing it against
 * each row. `storageKey` and `title` give an empty view for an action with no row. `description`
 * builds a text from whichever variant alternative the action holds.
 */
#include "SashwrightStore/ShortcutAction.h"

namespace sashwright {
namespace {

// One action with its storage key and title; all(), index(), storageKey() and title() all read
// from rows.
struct Row {
    ShortcutAction action;
    std::string_view storageKey;
    std::string_view title;
};

// The layout actions follow the order of the layouts and are stored under the layouts'
// own raw texts.
constexpr std::array<Row, ShortcutAction::count> rows{{
    {ShortcutAction::chooseLayout(Layout::grid), "grid", "Grid"},
    {ShortcutAction::chooseLayout(Layout::columns), "columns", "Columns"},
    {ShortcutAction::chooseLayout(Layout::rows), "rows", "Rows"},
    {ShortcutAction::chooseLayout(Layout::side), "side", "Side"},
    {ShortcutAction::toggleFocus(), "focus", "Focus mode"},
    {ShortcutAction::makeMain(), "makeMain", "Make main"},
    {ShortcutAction::swap(Direction::left), "swapLeft", "Swap left"},
    {ShortcutAction::swap(Direction::right), "swapRight", "Swap right"},
    {ShortcutAction::swap(Direction::up), "swapUp", "Swap up"},
    {ShortcutAction::swap(Direction::down), "swapDown", "Swap down"},
    {ShortcutAction::togglePause(), "pause", "Pause tiling"},
}};

} // namespace

const std::array<ShortcutAction, ShortcutAction::count>& ShortcutAction::all() {
    // Built once, on the first call, in table order, and shared by every later caller.
    static const std::array<ShortcutAction, count> actions = [] {
        std::array<ShortcutAction, count> list;
        for (std::size_t index = 0; index < count; ++index) {
            list[index] = rows[index].action;
        }
        return list;
    }();
    return actions;
}

std::optional<std::size_t> ShortcutAction::index() const {
    // Linear search over the count rows; the first equal row wins.
    for (std::size_t index = 0; index < count; ++index) {
        if (rows[index].action == *this) {
            return index;
        }
    }
    return std::nullopt;
}

std::string_view ShortcutAction::storageKey() const {
    auto position = index();
    // An action with no row gives an empty key instead of failing.
    return position ? rows[*position].storageKey : std::string_view{};
}

std::string_view ShortcutAction::title() const {
    auto position = index();
    return position ? rows[*position].title : std::string_view{};
}

std::string ShortcutAction::description() const {
    struct Describe {
        std::string operator()(const ChooseLayout& choose) const {
            return "chooseLayout(" + std::string(rawValue(choose.layout)) + ")";
        }
        std::string operator()(const Swap& swap) const {
            return "swap(" + std::string(rawValue(swap.direction)) + ")";
        }
        std::string operator()(const ToggleFocus& /*action*/) const { return "toggleFocus"; }
        std::string operator()(const MakeMain& /*action*/) const { return "makeMain"; }
        std::string operator()(const TogglePause& /*action*/) const { return "togglePause"; }
    };
    // std::visit calls the overload for the alternative held; Swap with Direction::left gives
    // "swap(" plus that direction's raw text plus ")".
    return std::visit(Describe{}, value);
}

} // namespace sashwright
