#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace sashwright {

// One value of a preferences domain. Booleans stay apart from numbers: several reading
// rules treat a stored `true` differently from a stored 1.
struct PropertyValue {
    using Array = std::vector<PropertyValue>;
    using Dictionary = std::map<std::string, PropertyValue>;
    using Storage = std::variant<bool, std::int64_t, double, std::string, Array, Dictionary>;

    Storage value;

    PropertyValue() : value(false) {}
    PropertyValue(bool v) : value(v) {}
    PropertyValue(int v) : value(std::int64_t{v}) {}
    PropertyValue(std::int64_t v) : value(v) {}
    PropertyValue(double v) : value(v) {}
    PropertyValue(const char* v) : value(std::string(v)) {}
    PropertyValue(std::string v) : value(std::move(v)) {}
    PropertyValue(Array v) : value(std::move(v)) {}
    PropertyValue(Dictionary v) : value(std::move(v)) {}

    template <typename T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <typename T>
    const T* as() const { return std::get_if<T>(&value); }

    friend bool operator==(const PropertyValue&, const PropertyValue&) = default;
};

using PropertyArray = PropertyValue::Array;
using PropertyDictionary = PropertyValue::Dictionary;

} // namespace sashwright
