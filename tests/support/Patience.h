#pragma once

// How long a test waits for what the X server or a program should report before it calls it a
// failure. The machine may be busy with other work (a parallel build, tests side by side), and a
// wait ends as soon as its condition holds: only a test that really fails waits this long.

namespace sashwright::testing {

inline constexpr double patience = 30;
// A window manager, a toolkit or a bus starting up under the same load.
inline constexpr double startupPatience = 60;

} // namespace sashwright::testing
