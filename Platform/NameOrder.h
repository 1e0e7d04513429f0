#pragma once

#include <string>
#include <string_view>

namespace sashwright {

// The order in which people expect lists of names (applications, files) to appear: letter
// case is ignored, runs of digits compare by their numeric value ("App 9" before "App 10"),
// accented letters sort beside their base letter, and spaces and punctuation come before
// digits, which come before letters. Texts are UTF-8; malformed bytes compare by value.
// The same rules on every platform, so a list is ordered alike wherever the program runs.
struct NameOrder {
    // Negative when `a` comes first, positive when `b` does, 0 when they rank alike
    // (they differ at most in letter case or in leading zeros of a number).
    static int compare(std::string_view a, std::string_view b);

    static bool ascending(std::string_view a, std::string_view b) { return compare(a, b) < 0; }

    // Lower case for Latin, Greek and Cyrillic letters; every other character unchanged.
    static std::string lowercased(std::string_view text);
};

} // namespace sashwright
