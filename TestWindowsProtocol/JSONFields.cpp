/*
 * Reads typed fields out of parsed JSON requests without throwing: each reader answers nullopt
 * when the value is not an object, the key is absent, or the type or range does not fit. Also
 * writes a value as a single line and parses text into an object.
 */
#include "TestWindowsProtocol/JSONFields.h"

#include <limits>

namespace sashwright::testwindows {

// Any JSON value may be passed; arrays, strings and other non-objects simply have no members.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::int64_t> integer(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // The unsigned check comes first because non-negative integers are stored as unsigned; a value
    // such as 2^63 exceeds int64 and yields nullopt instead of wrapping negative.
    if (value->is_number_unsigned()) {
        auto raw = value->get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(raw);
    }
    // Floating-point values such as 3.0 are not integers here and yield nullopt.
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<std::int32_t> integer32(const nlohmann::json& object, std::string_view key) {
    std::optional<std::int64_t> wide = integer(object, key);
    // For example 2147483648 fits int64 but is refused here.
    if (!wide || *wide < std::numeric_limits<std::int32_t>::min() ||
        *wide > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*wide);
}

std::optional<double> number(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

std::optional<bool> boolean(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::string> text(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// Indent -1 keeps the output free of newlines; invalid UTF-8 is replaced rather than throwing.
std::string dumpLine(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<nlohmann::json> parseObject(std::string_view text) {
    // With exceptions off, malformed text comes back as a discarded value; arrays and scalars are
    // refused too.
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace sashwright::testwindows
