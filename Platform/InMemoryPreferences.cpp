/*
 * Keeps preferences in a key-to-value map; each set or remove increments writeCount_, even a
 * remove of an absent key.
 */
#include "Platform/InMemoryPreferences.h"

namespace sashwright {

std::optional<PropertyValue> InMemoryPreferences::object(const std::string& key) const {
    auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void InMemoryPreferences::set(const std::string& key, PropertyValue value) {
    values_[key] = std::move(value);
    ++writeCount_;
}

void InMemoryPreferences::remove(const std::string& key) {
    values_.erase(key);
    ++writeCount_;
}

} // namespace sashwright
