#pragma once

#include "Platform/Preferences.h"

#include <map>
#include <string>

namespace sashwright {

// A preferences domain held in memory: the domain of tests and simulations.
class InMemoryPreferences : public Preferences {
public:
    InMemoryPreferences() = default;
    explicit InMemoryPreferences(PropertyDictionary values) : values_(std::move(values)) {}

    std::optional<PropertyValue> object(const std::string& key) const override;
    void set(const std::string& key, PropertyValue value) override;
    void remove(const std::string& key) override;

    // Everything stored, for assertions.
    const PropertyDictionary& values() const { return values_; }
    // How many times the domain was written (set or remove), so a test can tell whether an
    // operation wrote at all.
    int writeCount() const { return writeCount_; }

private:
    PropertyDictionary values_;
    int writeCount_ = 0;
};

} // namespace sashwright
