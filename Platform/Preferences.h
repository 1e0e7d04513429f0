#pragma once

#include "Platform/PropertyList.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sashwright {

// The program's own preferences domain. A backend supplies the three primitive
// operations; the typed reads are defined once here so that every backend reads stored
// values by the same rules. Nothing here throws: a missing or mistyped value reads as
// absent (or 0 for integers).
class Preferences {
public:
    virtual ~Preferences() = default;

    // The value stored under `key`, of any type, or nothing when the key is absent.
    virtual std::optional<PropertyValue> object(const std::string& key) const = 0;
    // Stores `value` under `key`, replacing what was there.
    virtual void set(const std::string& key, PropertyValue value) = 0;
    // Removes `key`; removing an absent key is harmless.
    virtual void remove(const std::string& key) = 0;

    // A stored text as is, a stored number as its decimal text, anything else (booleans
    // included) as nothing.
    std::optional<std::string> string(const std::string& key) const;
    // A stored number as an integer (a fraction is cut off towards zero); 0 when the key is
    // absent or holds anything that is not a number (a boolean or a text included).
    std::int64_t integer(const std::string& key) const;
    // The stored array, or nothing when absent or of another type.
    std::optional<PropertyArray> array(const std::string& key) const;
    // The stored dictionary, or nothing when absent or of another type.
    std::optional<PropertyDictionary> dictionary(const std::string& key) const;
};

// Read access to other programs' preference domains. Where such a domain does not exist on
// a platform, every read yields nothing.
class ForeignPreferences {
public:
    virtual ~ForeignPreferences() = default;

    // Refreshes this process's view of `domain`, so that the next read sees what its owner
    // last wrote.
    virtual void synchronize(const std::string& domain) = 0;
    // One key of `domain`, or nothing when absent.
    virtual std::optional<PropertyValue> copyValue(const std::string& key,
                                                   const std::string& domain) const = 0;
};

} // namespace sashwright
