/*
 * Decides whether a running application is tiled, from the `Only` set or the
 * all-regular-applications rule.
 */
#include "SashwrightApp/ManagedApps.h"

namespace sashwright {

bool ManagedApps::includes(const RunningApplication& app,
                           const std::optional<std::string>& ownBundleIdentifier) const {
    if (!app.bundleIdentifier) {
        return false;
    }
    if (const auto* only = std::get_if<Only>(&value)) {
        return only->bundleIdentifiers.contains(*app.bundleIdentifier);
    }
    // Compares two optionals, so an unknown own identifier (none) never equals the app's present
    // one and rules nothing out.
    return app.activationPolicy == ActivationPolicy::regular && app.bundleIdentifier != ownBundleIdentifier;
}

} // namespace sashwright
