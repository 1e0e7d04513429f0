#pragma once

#include "Platform/InputState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sashwright {

// The glyphs a presenter draws by name: the window mark of the status item, and one picture
// per layout, named by the prefix and the layout's raw value ("layout.grid").
namespace GlyphNames {
inline constexpr const char* menuBar = "menuBar";
inline constexpr const char* layoutPrefix = "layout.";
} // namespace GlyphNames

enum class MenuItemKind { item, separator, sectionHeader };

// Checkmark of a menu item; `mixed` marks a state that is neither on nor off.
enum class MenuItemState { off, on, mixed };

// One row of a menu as a plain value. The live menu objects build these and a presenter
// renders them; nothing here refers to a toolkit object.
struct MenuItem {
    // Actions every presenter carries out itself instead of reporting them.
    static constexpr const char* terminateAction = "terminate:";
    static constexpr const char* closeWindowAction = "performClose:";

    MenuItemKind kind = MenuItemKind::item;
    std::string title;
    bool enabled = true;
    MenuItemState state = MenuItemState::off;
    bool hidden = false;
    // A single character in the menu key-equivalent convention (private-use characters for
    // arrows and function keys); empty for none. Modifiers are modifierFlag bits.
    std::string keyEquivalent;
    ModifierFlags keyModifiers = 0;
    // The key equivalent is a global hot key, pressed anywhere, rather than a command of the
    // program's own windows. Where the two use different keys for command (Linux: Super for
    // hot keys, Ctrl for a program's commands), the presenter shows each its own.
    bool keyIsGlobal = false;
    // The key equivalent is bound, but the system refused it as a global shortcut (another
    // program holds it): presenters show it as taken and never make it active.
    bool keyRefused = false;
    // A named glyph the presenter may draw beside the title; empty for none.
    std::string image;
    std::string toolTip;
    std::string accessibilityLabel;
    // What choosing the item means to its owner; an item without an action does nothing.
    std::string action;
    std::string representedObject;
    // A submenu is present when `hasSubmenu`, even while it holds no items.
    bool hasSubmenu = false;
    std::vector<MenuItem> submenu;

    static MenuItem separator() {
        MenuItem item;
        item.kind = MenuItemKind::separator;
        return item;
    }

    static MenuItem sectionHeader(std::string title) {
        MenuItem item;
        item.kind = MenuItemKind::sectionHeader;
        item.title = std::move(title);
        item.enabled = false;
        return item;
    }

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct Menu {
    std::vector<MenuItem> items;

    friend bool operator==(const Menu&, const Menu&) = default;
};

} // namespace sashwright
