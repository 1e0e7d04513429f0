#pragma once

// Turns fuzzer bytes into property-list values by way of JSON, so that the readers of
// stored preferences can be fed every shape another program might have written.

#include "Platform/PropertyList.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sashwright::fuzzing {

// Nesting deeper than this is cut off: the readers never look that far down, and the
// recursion of conversion and destruction must stay well inside the stack.
inline constexpr int maxPropertyDepth = 32;

// JSON null has no property-list counterpart: it reads as absent at the top and is left
// out of arrays and dictionaries. Integers that do not fit a signed 64-bit value become
// doubles, as a property list would hold them.
inline std::optional<PropertyValue> propertyFromJson(const nlohmann::json& json, int depth = 0) {
    using Type = nlohmann::json::value_t;
    switch (json.type()) {
    case Type::boolean:
        return PropertyValue(json.get<bool>());
    case Type::number_integer:
        return PropertyValue(json.get<std::int64_t>());
    case Type::number_unsigned: {
        auto value = json.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(INT64_MAX)) {
            return PropertyValue(static_cast<std::int64_t>(value));
        }
        return PropertyValue(static_cast<double>(value));
    }
    case Type::number_float:
        return PropertyValue(json.get<double>());
    case Type::string:
        return PropertyValue(json.get<std::string>());
    case Type::array: {
        PropertyArray array;
        if (depth < maxPropertyDepth) {
            for (const auto& element : json) {
                if (auto value = propertyFromJson(element, depth + 1)) {
                    array.push_back(std::move(*value));
                }
            }
        }
        return PropertyValue(std::move(array));
    }
    case Type::object: {
        PropertyDictionary dictionary;
        if (depth < maxPropertyDepth) {
            for (const auto& [key, element] : json.items()) {
                if (auto value = propertyFromJson(element, depth + 1)) {
                    dictionary.emplace(key, std::move(*value));
                }
            }
        }
        return PropertyValue(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

// Bytes that are not JSON read as absent, like a key nobody stored.
inline std::optional<PropertyValue> propertyFromJsonBytes(const std::uint8_t* data, std::size_t size) {
    auto json = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    return propertyFromJson(json);
}

} // namespace sashwright::fuzzing
