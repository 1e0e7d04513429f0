#pragma once

#include "SashwrightCore/TilingEvent.h"
#include "SashwrightCore/TilingState.h"

namespace sashwright {

// The reducer: a pure function from an event and a state to the next state and the frame
// commands that bring the real windows in line with it.
namespace TilingCore {

TilingResult handle(const TilingEvent& event, TilingState state);

} // namespace TilingCore

} // namespace sashwright
