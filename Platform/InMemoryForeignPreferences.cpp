/*
 * Holds other programs' preference domains as a map from domain to property dictionary. set and
 * remove change it as the domain's owner would, copyValue reads it, and synchronize only counts
 * its calls per domain for synchronizeCount to report.
 */
#include "Platform/InMemoryForeignPreferences.h"

namespace sashwright {

void InMemoryForeignPreferences::synchronize(const std::string& domain) {
    // operator[] starts an unseen domain's count at zero before the increment.
    ++synchronizeCounts_[domain];
}

std::optional<PropertyValue> InMemoryForeignPreferences::copyValue(const std::string& key,
                                                                   const std::string& domain) const {
    auto foundDomain = domains_.find(domain);
    // An unknown domain and an unknown key both read as nothing.
    if (foundDomain == domains_.end()) {
        return std::nullopt;
    }
    auto found = foundDomain->second.find(key);
    if (found == foundDomain->second.end()) {
        return std::nullopt;
    }
    return found->second;
}

void InMemoryForeignPreferences::set(const std::string& domain, const std::string& key, PropertyValue value) {
    // The first set for a domain creates it, and a repeated key is overwritten.
    domains_[domain][key] = std::move(value);
}

void InMemoryForeignPreferences::remove(const std::string& domain, const std::string& key) {
    auto foundDomain = domains_.find(domain);
    // Removing from an unknown domain leaves the map as it was.
    if (foundDomain != domains_.end()) {
        foundDomain->second.erase(key);
    }
}

int InMemoryForeignPreferences::synchronizeCount(const std::string& domain) const {
    auto found = synchronizeCounts_.find(domain);
    return found == synchronizeCounts_.end() ? 0 : found->second;
}

} // namespace sashwright
