#pragma once

#include <cstdint>

namespace sashwright {

// Modifier bits as key events and menu key equivalents carry them. Other bits (caps lock,
// function, numeric pad) may be set too and mean nothing to the program.
namespace ModifierFlag {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
} // namespace ModifierFlag

} // namespace sashwright
