#pragma once

#include "Platform/Workspace.h"
#include "SashwrightCore/Geometry.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

namespace sashwright {

// Which applications are tiled: exactly a set of bundle identifiers, or every ordinary
// application except this program itself.
struct ManagedApps {
    struct Only {
        std::set<std::string> bundleIdentifiers;
        friend bool operator==(const Only&, const Only&) = default;
    };
    struct AllApps {
        friend bool operator==(const AllApps&, const AllApps&) = default;
    };

    std::variant<Only, AllApps> value = AllApps{};

    static ManagedApps only(std::set<std::string> bundleIdentifiers) {
        return {Only{std::move(bundleIdentifiers)}};
    }
    static ManagedApps allApps() { return {AllApps{}}; }

    // An application without a bundle identifier is never managed. `allApps` takes only
    // regular applications (the ones with Dock or task-list presence), and never this
    // program (`ownBundleIdentifier`; when it is unknown nothing is ruled out by it).
    bool includes(const RunningApplication& app, const std::optional<std::string>& ownBundleIdentifier) const;

    friend bool operator==(const ManagedApps&, const ManagedApps&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::ManagedApps> {
    std::size_t operator()(const sashwright::ManagedApps& apps) const noexcept {
        std::size_t seed = std::hash<std::size_t>{}(apps.value.index());
        if (const auto* only = std::get_if<sashwright::ManagedApps::Only>(&apps.value)) {
            for (const auto& id : only->bundleIdentifiers) {
                seed = sashwright::detail::hashCombine(seed, std::hash<std::string>{}(id));
            }
        }
        return seed;
    }
};
