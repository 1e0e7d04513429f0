/*
 * Gives the core's value types PrintTo overloads in namespace sashwright, where GoogleTest finds
 * them by argument lookup when an assertion fails. Most forward to the type's toString, but a
 * DisplayID prints its raw value in quotes.
 */
#pragma once

// Readable failure messages for the core's value types.

#include "SashwrightCore/Geometry.h"
#include "SashwrightCore/Identifiers.h"
#include "SashwrightCore/TilingEvent.h"

#include <optional>
#include <ostream>

namespace sashwright {

inline void PrintTo(const Size& size, std::ostream* os) {
    *os << toString(size);
}
inline void PrintTo(const Point& point, std::ostream* os) {
    *os << toString(point);
}
inline void PrintTo(const Rect& rect, std::ostream* os) {
    *os << toString(rect);
}
inline void PrintTo(const WindowID& id, std::ostream* os) {
    *os << toString(id);
}
inline void PrintTo(const DisplayID& id, std::ostream* os) {
    *os << '"' << id.rawValue << '"';
}
inline void PrintTo(const FrameCommand& command, std::ostream* os) {
    *os << toString(command);
}
// Prints only the event's case name, not the data it carries.
inline void PrintTo(const TilingEvent& event, std::ostream* os) {
    *os << event.caseName();
}

} // namespace sashwright
