/*
 * Builds the key table once, on the first call to table(), from three lists. Character keys get
 * the upper-cased character as their label and the character itself as their menu text. Special
 * keys get symbols and spoken names. F1 to F20 are marked as function keys. key() looks a code up
 * and returns a pointer into that function-local static, which is never changed and so stays
 * valid.
 */
#include "SashwrightStore/KeyNames.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

namespace sashwright {
namespace {

// Encodes one code point as UTF-8 in one, two or three bytes; U+F704 becomes EF 9C 84.
std::string utf8(char32_t codePoint) {
    std::string text;
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // Every character of the table lies in the basic multilingual plane.
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return text;
}

std::unordered_map<int, KeyNames::Key> buildTable() {
    std::unordered_map<int, KeyNames::Key> table;

    static constexpr std::array<std::pair<int, char>, 47> characters{{
        {0, 'a'},   {1, 's'},  {2, 'd'},  {3, 'f'},  {4, 'h'},  {5, 'g'},   {6, 'z'},  {7, 'x'},
        {8, 'c'},   {9, 'v'},  {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'},  {15, 'r'}, {16, 'y'},
        {17, 't'},  {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {22, '6'},  {23, '5'}, {24, '='},
        {25, '9'},  {26, '7'}, {27, '-'}, {28, '8'}, {29, '0'}, {30, ']'},  {31, 'o'}, {32, 'u'},
        {33, '['},  {34, 'i'}, {35, 'p'}, {37, 'l'}, {38, 'j'}, {39, '\''}, {40, 'k'}, {41, ';'},
        {42, '\\'}, {43, ','}, {44, '/'}, {45, 'n'}, {46, 'm'}, {47, '.'},  {50, '`'},
    }};
    for (const auto& [code, character] : characters) {
        // Letters become upper-case labels ("a" gives "A"). Digits and punctuation have no upper
        // case and keep their character, so '1' stays "1".
        auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
        // insert_or_assign lets a later list replace a row with the same code. No code appears in
        // more than one of the three lists here.
        table.insert_or_assign(
            code, KeyNames::Key{std::string(1, upper), std::string(1, character), false, true, std::nullopt});
    }

    struct Special {
        int code;
        const char* label;
        char32_t menu;
        const char* name;
    };
    static constexpr std::array<Special, 14> specials{{
        {36, "↩", U'\r', "Return"},
        {48, "⇥", U'\t', "Tab"},
        {49, "Space", U' ', "Space"},
        {51, "⌫", U'\b', "Delete"},
        {53, "⎋", U'\x1B', "Escape"},
        {117, "⌦", U'\uF728', "Forward Delete"},
        {115, "↖", U'\uF729', "Home"},
        {119, "↘", U'\uF72B', "End"},
        {116, "⇞", U'\uF72C', "Page Up"},
        {121, "⇟", U'\uF72D', "Page Down"},
        {123, "←", U'\uF702', "Left Arrow"},
        {124, "→", U'\uF703', "Right Arrow"},
        {125, "↓", U'\uF701', "Down Arrow"},
        {126, "↑", U'\uF700', "Up Arrow"},
    }};
    for (const auto& special : specials) {
        // Space is the only special row with types set, so option-Space counts as typing in
        // KeyCombo::typesCharacter.
        bool types = special.code == 49; // Space is the one special key that types
        table.insert_or_assign(special.code,
                               KeyNames::Key{special.label, utf8(special.menu), false, types, special.name});
    }

    // F1 ... F20, whose menu characters are the platform's consecutive private-use
    // function-key characters.
    static constexpr std::array<int, 20> functionCodes{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                       103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    for (std::size_t index = 0; index < functionCodes.size(); ++index) {
        // Index 0 is F1 with menu character U+F704; index 19 is F20 with U+F704 + 19 = U+F717.
        auto number = static_cast<char32_t>(index);
        table.insert_or_assign(functionCodes[index],
                               KeyNames::Key{"F" + std::to_string(index + 1), utf8(U'\uF704' + number), true,
                                             false, std::nullopt});
    }
    return table;
}

} // namespace

const std::unordered_map<int, KeyNames::Key>& KeyNames::table() {
    // The language guarantees a function-local static is initialised once, even with concurrent
    // first calls.
    static const std::unordered_map<int, Key> table = buildTable();
    return table;
}

const KeyNames::Key* KeyNames::key(int keyCode) {
    const auto& rows = table();
    auto found = rows.find(keyCode);
    return found == rows.end() ? nullptr : &found->second;
}

} // namespace sashwright
