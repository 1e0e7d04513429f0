/*
 * Converts the layout, side fraction and direction enums to and from their raw texts. Reading a
 * text back scans the matching all* array and compares each case's rawValue. A new case therefore
 * needs both a switch branch here and an entry in that array.
 */
#include "SashwrightCore/Identifiers.h"

namespace sashwright {

std::string toString(WindowID id) {
    return "w" + std::to_string(id.rawValue);
}

std::string_view rawValue(Layout layout) {
    switch (layout) {
    case Layout::grid:
        return "grid";
    case Layout::columns:
        return "columns";
    case Layout::rows:
        return "rows";
    case Layout::side:
        return "side";
    }
    // Reached only for a value outside the named cases, such as one cast from an integer. It gets
    // the first case's text.
    return "grid";
}

std::string_view rawValue(SideFraction fraction) {
    switch (fraction) {
    case SideFraction::half:
        return "half";
    case SideFraction::threeFifths:
        return "threeFifths";
    case SideFraction::twoThirds:
        return "twoThirds";
    }
    return "half";
}

std::string_view rawValue(Direction direction) {
    switch (direction) {
    case Direction::left:
        return "left";
    case Direction::right:
        return "right";
    case Direction::up:
        return "up";
    case Direction::down:
        return "down";
    }
    return "left";
}

namespace {

template <typename Enum, std::size_t N>
std::optional<Enum> lookup(const std::array<Enum, N>& cases, std::string_view raw) {
    for (const Enum value : cases) {
        if (rawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<Layout> layoutFromRawValue(std::string_view raw) {
    return lookup(allLayouts, raw);
}

std::optional<SideFraction> sideFractionFromRawValue(std::string_view raw) {
    return lookup(allSideFractions, raw);
}

std::optional<Direction> directionFromRawValue(std::string_view raw) {
    return lookup(allDirections, raw);
}

} // namespace sashwright
