#pragma once

#include "Platform/StatusItem.h"

#include <QPalette>

#include <optional>

namespace sashwright {

// The program's palette for a look, from its colour tokens; absent gives the look the
// program has now (the shared effective appearance).
QPalette paletteFor(std::optional<InterfaceStyle> style);

} // namespace sashwright
