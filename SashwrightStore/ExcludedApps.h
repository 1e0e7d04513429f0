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
    static constexpr std::int64_t defaultsVersion = 2;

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
