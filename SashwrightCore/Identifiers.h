#pragma once

#include "SashwrightCore/Geometry.h"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sashwright {

// The identity of one window for the whole life of the program. The platform layer
// assigns it; the core only compares it.
struct WindowID {
    std::uint64_t rawValue = 0;

    constexpr WindowID() = default;
    constexpr WindowID(std::uint64_t rawValue) : rawValue(rawValue) {} // NOLINT: built from literals

    friend bool operator==(const WindowID&, const WindowID&) = default;
    friend auto operator<=>(const WindowID&, const WindowID&) = default;
};

// "w17".
std::string toString(WindowID id);

// The identity of a display: an opaque text, compared exactly.
struct DisplayID {
    std::string rawValue;

    DisplayID() = default;
    DisplayID(std::string rawValue) : rawValue(std::move(rawValue)) {} // NOLINT: built from literals
    DisplayID(const char* rawValue) : rawValue(rawValue) {}            // NOLINT: built from literals
    DisplayID(std::string_view rawValue) : rawValue(rawValue) {}       // NOLINT: built from literals

    friend bool operator==(const DisplayID&, const DisplayID&) = default;
    friend auto operator<=>(const DisplayID&, const DisplayID&) = default;
};

// The raw text itself.
inline const std::string& toString(const DisplayID& id) {
    return id.rawValue;
}

struct Display {
    DisplayID id;
    // The part of the display tiled windows may occupy, in the global space.
    Rect usableArea;

    friend bool operator==(const Display&, const Display&) = default;
};

// How the tiles of one display are arranged.
enum class Layout { grid, columns, rows, side };

// The share of the usable length given to the main tile of the side layout.
enum class SideFraction { half, threeFifths, twoThirds };

// The direction of a neighbour swap; up is towards smaller y.
enum class Direction { left, right, up, down };

inline constexpr std::array<Layout, 4> allLayouts{Layout::grid, Layout::columns, Layout::rows, Layout::side};
inline constexpr std::array<SideFraction, 3> allSideFractions{SideFraction::half, SideFraction::threeFifths,
                                                              SideFraction::twoThirds};
inline constexpr std::array<Direction, 4> allDirections{Direction::left, Direction::right, Direction::up,
                                                        Direction::down};

// Raw values: the texts under which the cases are stored and exchanged.
std::string_view rawValue(Layout layout);
std::string_view rawValue(SideFraction fraction);
std::string_view rawValue(Direction direction);

// Exact, case-sensitive lookups; anything else is absent.
std::optional<Layout> layoutFromRawValue(std::string_view raw);
std::optional<SideFraction> sideFractionFromRawValue(std::string_view raw);
std::optional<Direction> directionFromRawValue(std::string_view raw);

} // namespace sashwright

template <>
struct std::hash<sashwright::WindowID> {
    std::size_t operator()(const sashwright::WindowID& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.rawValue);
    }
};

template <>
struct std::hash<sashwright::DisplayID> {
    std::size_t operator()(const sashwright::DisplayID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};

template <>
struct std::hash<sashwright::Display> {
    std::size_t operator()(const sashwright::Display& d) const noexcept {
        return sashwright::detail::hashCombine(std::hash<sashwright::DisplayID>{}(d.id),
                                               std::hash<sashwright::Rect>{}(d.usableArea));
    }
};
