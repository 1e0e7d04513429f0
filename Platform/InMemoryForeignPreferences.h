#pragma once

#include "Platform/Preferences.h"

#include <map>
#include <string>

namespace sashwright {

// Other programs' preference domains held in memory. Empty, it stands for a platform on
// which those domains do not exist: every read yields nothing.
class InMemoryForeignPreferences : public ForeignPreferences {
public:
    void synchronize(const std::string& domain) override;
    std::optional<PropertyValue> copyValue(const std::string& key, const std::string& domain) const override;

    // What the owner of `domain` would write.
    void set(const std::string& domain, const std::string& key, PropertyValue value);
    void remove(const std::string& domain, const std::string& key);

    // How many times `domain` was synchronised.
    int synchronizeCount(const std::string& domain) const;

private:
    std::map<std::string, PropertyDictionary> domains_;
    std::map<std::string, int> synchronizeCounts_;
};

} // namespace sashwright
