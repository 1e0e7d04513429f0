/*
 * Builds the X11 side on one connection in declaration order, so the hub, screen space and client
 * tracker exist before the adapters built from them.
 */
#include "Platforms/Linux/X11Desktop.h"

namespace sashwright {

X11Desktop::X11Desktop(X11Connection& connection, RunLoop& runLoop, FileWatcher& files, double pixelsPerPoint)
    : hub_(connection, runLoop, files), space_(connection, pixelsPerPoint), clients_(connection, hub_),
      windows_(connection, hub_, clients_, space_), workspace_(clients_), displays_(connection, hub_, space_),
      input_(connection, space_), hotKeys_(connection, hub_), superDrag_(connection, hub_) {}

} // namespace sashwright
