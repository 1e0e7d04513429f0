#pragma once

#include "SashwrightCore/TilingState.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace sashwright::replay {

// Output keeps its members in the order written, so lines read in a fixed order.
using OrderedJSON = nlohmann::ordered_json;

// {"commands": [[window, x, y, width, height], ...], "state": {...}}
OrderedJSON encodeStep(const std::vector<FrameCommand>& commands, const TilingState& state);

// {"tiles": [[x, y, width, height], ...]}
OrderedJSON encodeTiles(const std::vector<Rect>& tiles);

} // namespace sashwright::replay
