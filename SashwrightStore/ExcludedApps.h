#pragma once

#include "Platform/Preferences.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sashwright {

// The applications whose windows are left alone, by bundle identifier (compared exactly).
// A built-in list is merged into the user's set once per list version; after that the user
// owns the set and removals stick.
class ExcludedApps {
public:
    static constexpr const char* key = "excludedApps";
    static constexpr const char* seededKey = "excludedAppsSeededVersion";
    // 1 and 2: macOS bundle identifiers; 3: X11 applications by their WM_CLASS class. A stored
    // version keeps its meaning: a set seeded with version 2 gains only what version 3 added.
    static constexpr std::int64_t defaultsVersion = 3;

    // The built-in list, by the version that added each identifier.
    static const std::vector<std::vector<std::string_view>>& defaultAppsByVersion();
    // The current built-in list: every version's additions.
    static std::vector<std::string_view> defaultApps();

    explicit ExcludedApps(Preferences& defaults) : defaults_(&defaults) {}

    std::set<std::string> all() const;
    bool contains(const std::string& bundleID) const;
    void set(const std::string& bundleID, bool excluded);
    void seedDefaults();

private:
    void store(const std::set<std::string>& apps);

    Preferences* defaults_;
};

} // namespace sashwright
