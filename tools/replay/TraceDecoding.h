#pragma once

#include "SashwrightCore/Identifiers.h"
#include "SashwrightCore/LayoutEngine.h"
#include "SashwrightCore/TilingEvent.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace sashwright::replay {

// A document that does not have the shape the tool reads. `what` names the place
// ("events[3].swapRequested.window") and the problem.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An event trace before its events are decoded: events are decoded one at a time, so that
// a bad event stops the replay only when it is reached.
struct Trace {
    std::vector<Display> displays;
    Layout layout = Layout::grid;
    SideFraction sideFraction = SideFraction::half;
    TilingSettings settings{8};
    nlohmann::json events;
};

// One layout query.
struct TilesQuery {
    Layout layout = Layout::grid;
    SideFraction sideFraction = SideFraction::half;
    int count = 0;
    Rect area;
    double gap = 0;
    std::vector<SlotLimits> limits;
};

bool isTilesQuery(const nlohmann::json& document);

// Both throw DecodeError.
Trace decodeTrace(const nlohmann::json& document);
TilesQuery decodeTilesQuery(const nlohmann::json& document);

// Decodes `events[index]` of a trace; throws DecodeError.
TilingEvent decodeEvent(const nlohmann::json& event, std::size_t index);

} // namespace sashwright::replay
