/*
 * Turns tiling results into ordered JSON for the replay tool's output lines: a step becomes its
 * frame commands followed by the full state, and a layout query becomes its tiles. Every
 * coordinate goes through number(), so whole values print as integers. Members are inserted in a
 * fixed order, and window sets and size maps are sorted by raw id, so equal inputs always produce
 * identical text.
 */
#include "tools/replay/TraceEncoding.h"

#include "SashwrightCore/Identifiers.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace sashwright::replay {

namespace {

// Whole numbers print without a fractional part; every other value as the shortest
// decimal that reads back to the same double.
OrderedJSON number(double value) {
    // Up to 2^53 a double holds every integer exactly, so the conversion to int64 loses nothing.
    // For example, 708.0 prints as 708 and 708.5 stays 708.5, while infinities and larger values
    // remain doubles.
    constexpr double largestExact = 9007199254740992.0; // 2^53
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) <= largestExact) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

OrderedJSON id(WindowID window) {
    return window.rawValue;
}

OrderedJSON rect(const Rect& r) {
    return OrderedJSON::array({number(r.minX()), number(r.minY()), number(r.width()), number(r.height())});
}

OrderedJSON size(const Size& s) {
    return OrderedJSON::array({number(s.width), number(s.height)});
}

// A missing window is written as JSON null, so the member is always present.
OrderedJSON optionalID(const std::optional<WindowID>& window) {
    return window ? id(*window) : OrderedJSON(nullptr);
}

OrderedJSON ids(const std::vector<WindowID>& windows) {
    auto result = OrderedJSON::array();
    for (const auto window : windows) {
        result.push_back(id(window));
    }
    return result;
}

template <typename Map>
OrderedJSON sizesByWindow(const Map& sizes) {
    // Keys ascend numerically, whatever order the map keeps them in.
    std::map<std::uint64_t, Size> sorted;
    // Copying into a std::map orders the entries by raw id; the resulting object keys are decimal
    // strings such as "7".
    for (const auto& [window, value] : sizes) {
        sorted[window.rawValue] = value;
    }
    auto result = OrderedJSON::object();
    for (const auto& [raw, value] : sorted) {
        result[std::to_string(raw)] = size(value);
    }
    return result;
}

// Each stack entry becomes a [window, slot] pair, and the members appear in the order they are
// assigned below.
OrderedJSON display(const DisplayState& d) {
    auto stack = OrderedJSON::array();
    for (const auto& entry : d.stack) {
        stack.push_back(OrderedJSON::array({id(entry.window), entry.slot}));
    }
    OrderedJSON result;
    result["id"] = d.display.id.rawValue;
    result["layout"] = std::string(rawValue(d.layout));
    result["sideFraction"] = std::string(rawValue(d.sideFraction));
    result["windows"] = ids(d.windows);
    result["stack"] = std::move(stack);
    result["floating"] = ids(d.floating);
    result["active"] = optionalID(d.active);
    result["focusModeWindow"] = optionalID(d.focusModeWindow);
    return result;
}

OrderedJSON state(const TilingState& s) {
    auto displays = OrderedJSON::array();
    for (const auto& d : s.displays) {
        displays.push_back(display(d));
    }
    // A std::set sorts the excluded ids and removes duplicates, and the set encodes as an
    // ascending JSON array.
    std::set<std::uint64_t> excluded;
    for (const auto window : s.excluded) {
        excluded.insert(window.rawValue);
    }
    OrderedJSON result;
    result["displays"] = std::move(displays);
    result["minimums"] = sizesByWindow(s.minimums);
    result["maximums"] = sizesByWindow(s.maximums);
    result["excluded"] = excluded;
    result["paused"] = s.paused;
    return result;
}

} // namespace

// Commands keep the order they are given in, and each becomes a flat array [window, x, y, width,
// height].
OrderedJSON encodeStep(const std::vector<FrameCommand>& commands, const TilingState& tilingState) {
    auto encoded = OrderedJSON::array();
    for (const auto& command : commands) {
        const auto& f = command.frame;
        encoded.push_back(OrderedJSON::array(
            {id(command.window), number(f.minX()), number(f.minY()), number(f.width()), number(f.height())}));
    }
    OrderedJSON result;
    result["commands"] = std::move(encoded);
    result["state"] = state(tilingState);
    return result;
}

OrderedJSON encodeTiles(const std::vector<Rect>& tiles) {
    auto encoded = OrderedJSON::array();
    for (const auto& tile : tiles) {
        encoded.push_back(rect(tile));
    }
    OrderedJSON result;
    result["tiles"] = std::move(encoded);
    return result;
}

} // namespace sashwright::replay
