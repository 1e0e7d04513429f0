#include "Platforms/Linux/X11KeyTable.h"

#include <array>
#include <utility>

namespace sashwright {

namespace {

// Latin-1 keysyms are the characters themselves.
constexpr std::array<std::pair<int, xcb_keysym_t>, 81> table{{
    // Character keys.
    {0, 'a'},
    {1, 's'},
    {2, 'd'},
    {3, 'f'},
    {4, 'h'},
    {5, 'g'},
    {6, 'z'},
    {7, 'x'},
    {8, 'c'},
    {9, 'v'},
    {11, 'b'},
    {12, 'q'},
    {13, 'w'},
    {14, 'e'},
    {15, 'r'},
    {16, 'y'},
    {17, 't'},
    {18, '1'},
    {19, '2'},
    {20, '3'},
    {21, '4'},
    {22, '6'},
    {23, '5'},
    {24, '='},
    {25, '9'},
    {26, '7'},
    {27, '-'},
    {28, '8'},
    {29, '0'},
    {30, ']'},
    {31, 'o'},
    {32, 'u'},
    {33, '['},
    {34, 'i'},
    {35, 'p'},
    {37, 'l'},
    {38, 'j'},
    {39, '\''},
    {40, 'k'},
    {41, ';'},
    {42, '\\'},
    {43, ','},
    {44, '/'},
    {45, 'n'},
    {46, 'm'},
    {47, '.'},
    {50, '`'},
    // Special keys.
    {36, 0xff0d},  // Return
    {48, 0xff09},  // Tab
    {49, ' '},     // space
    {51, 0xff08},  // BackSpace
    {53, 0xff1b},  // Escape
    {117, 0xffff}, // Delete (forward)
    {115, 0xff50}, // Home
    {119, 0xff57}, // End
    {116, 0xff55}, // Prior (Page Up)
    {121, 0xff56}, // Next (Page Down)
    {123, 0xff51}, // Left
    {124, 0xff53}, // Right
    {125, 0xff54}, // Down
    {126, 0xff52}, // Up
    // F1…F20 (XK_F1 is 0xffbe and the rest follow in order).
    {122, 0xffbe},
    {120, 0xffbf},
    {99, 0xffc0},
    {118, 0xffc1},
    {96, 0xffc2},
    {97, 0xffc3},
    {98, 0xffc4},
    {100, 0xffc5},
    {101, 0xffc6},
    {109, 0xffc7},
    {103, 0xffc8},
    {111, 0xffc9},
    {105, 0xffca},
    {107, 0xffcb},
    {113, 0xffcc},
    {106, 0xffcd},
    {64, 0xffce},
    {79, 0xffcf},
    {80, 0xffd0},
    {90, 0xffd1},
}};

} // namespace

std::optional<xcb_keysym_t> X11KeyTable::keysym(int virtualKeyCode) {
    for (const auto& [code, sym] : table) {
        if (code == virtualKeyCode) {
            return sym;
        }
    }
    return std::nullopt;
}

std::optional<int> X11KeyTable::virtualKeyCode(xcb_keysym_t keysym) {
    // Upper-case Latin letters share the key of their lower-case keysym.
    if (keysym >= 'A' && keysym <= 'Z') {
        keysym += 'a' - 'A';
    }
    for (const auto& [code, sym] : table) {
        if (sym == keysym) {
            return code;
        }
    }
    return std::nullopt;
}

} // namespace sashwright
