#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace sashwright {

// The keys a shortcut may use, by virtual key code (the position of the key on a US ANSI
// keyboard), with how each is drawn, spoken and written as a menu key equivalent. Keys
// missing here (keypad, Enter, Help, media keys, F21 and above) cannot be bound.
struct KeyNames {
    struct Key {
        std::string label;               // what the drawn form shows
        std::string menu;                // the character a menu item uses for the key
        bool isFunctionKey = false;      // F1-F20 may be bound without modifiers
        bool types = false;              // the key produces a character when typed
        std::optional<std::string> name; // spoken name, when it differs from the label

        friend bool operator==(const Key&, const Key&) = default;
    };

    // Built once on first use; never changes afterwards.
    static const std::unordered_map<int, Key>& table();

    // The row of a key code, or null when the key cannot be bound.
    static const Key* key(int keyCode);
};

} // namespace sashwright
