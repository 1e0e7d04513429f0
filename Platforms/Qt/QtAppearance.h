#pragma once

#include "Platform/StatusItem.h"

#include <QPalette>

#include <optional>

namespace sashwright {

// The palette for a chosen look; absent gives the style's own palette.
QPalette paletteFor(std::optional<InterfaceStyle> style);

} // namespace sashwright
