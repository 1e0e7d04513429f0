#pragma once

// Strict readers for the fields of the test-windows messages. A message comes from another
// process, so every read checks presence and type and never throws.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sashwright::testwindows {

// A required field: nullopt when the key is missing or holds the wrong type.
std::optional<std::int64_t> integer(const nlohmann::json& object, std::string_view key);
std::optional<std::int32_t> integer32(const nlohmann::json& object, std::string_view key);
std::optional<double> number(const nlohmann::json& object, std::string_view key);
std::optional<bool> boolean(const nlohmann::json& object, std::string_view key);
std::optional<std::string> text(const nlohmann::json& object, std::string_view key);
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);

// An optional field decodes as absent when its key is missing (or null); when present it
// must decode, otherwise the whole message fails.
template <typename T>
struct OptionalField {
    bool valid = true;
    std::optional<T> value;
};

template <typename T, typename Read>
OptionalField<T> optionalField(const nlohmann::json& object, std::string_view key, Read read) {
    const nlohmann::json* found = member(object, key);
    if (found == nullptr || found->is_null()) {
        return {};
    }
    std::optional<T> value = read(object, key);
    return {value.has_value(), std::move(value)};
}

// Serialises without throwing: text that is not valid UTF-8 is replaced, not rejected.
std::string dumpLine(const nlohmann::json& value);

// Parses one message without throwing; nullopt unless the text is a single JSON object.
std::optional<nlohmann::json> parseObject(std::string_view text);

inline std::size_t hashCombine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace sashwright::testwindows
