#pragma once

// The preferences domain as JSON text: one object whose members are the stored keys.
// Header-only so that a fuzzer can reach the reader without the X11 backend.

#include "Platform/PropertyList.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sashwright {

struct PropertyListJson {
    // Deeper nesting makes the whole text unreadable: no stored value of the program comes
    // near it, and every later walk over the values (comparison, copying, writing) recurses.
    static constexpr std::size_t maxDepth = 32;

    // Where and why a text could not be read, for a person to find the place in an editor.
    struct Failure {
        // The byte where reading stopped (the text's length when it ended too soon).
        std::size_t offset = 0;
        std::string reason;
        // 1-based; the column counts characters, not bytes.
        std::size_t line = 1;
        std::size_t column = 1;
    };

    // The object of `text` as a dictionary, or nothing when the text is not one JSON object
    // (or nests deeper than maxDepth, or holds a number beyond a double's range); `failure`
    // then says where and why. JSON `true`/`false` stay booleans, numbers written without a
    // fraction or exponent stay integers (beyond 64 bits: doubles), others become doubles.
    // Nulls read as absent: they are left out.
    static std::optional<PropertyDictionary> parseDomain(std::string_view text, Failure* failure = nullptr);

    // The dictionary as a JSON object, keys sorted, two-space indented, ending in a newline.
    // Doubles keep a fraction ("3.0") so they read back as doubles; values JSON cannot hold
    // (non-finite doubles) are left out; text that is not UTF-8 is repaired with U+FFFD.
    static std::string serialize(const PropertyDictionary& dictionary);

private:
    class Builder;
    static nlohmann::json toJson(const PropertyValue& value);
    static Failure failureAt(std::string_view text, std::size_t offset, std::string reason);
    // The offset of the bracket that opens one level too many; the text's length when none does.
    static std::size_t tooDeepAt(std::string_view text);
};

// Builds property values directly from the parser's events, so nesting is checked before
// anything deep is built and no exception is involved.
class PropertyListJson::Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<PropertyDictionary> result() {
        if (!finished_ || !root_ || !root_->is<PropertyDictionary>()) {
            return std::nullopt;
        }
        return std::move(std::get<PropertyDictionary>(root_->value));
    }

    bool null() override { return skipValue(); }
    bool boolean(bool value) override { return add(PropertyValue(value)); }
    bool number_integer(number_integer_t value) override { return add(PropertyValue(std::int64_t{value})); }
    bool number_unsigned(number_unsigned_t value) override {
        if (value <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return add(PropertyValue(static_cast<std::int64_t>(value)));
        }
        return add(PropertyValue(static_cast<double>(value)));
    }
    bool number_float(number_float_t value, const string_t&) override {
        if (!std::isfinite(value)) {
            return skipValue();
        }
        return add(PropertyValue(static_cast<double>(value)));
    }
    bool string(string_t& value) override { return add(PropertyValue(std::move(value))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(PropertyValue(PropertyDictionary{})); }
    bool key(string_t& name) override {
        pendingKey_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(PropertyValue(PropertyArray{})); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
        // The parser counts the byte it stopped at as read.
        errorOffset_ = position > 0 ? position - 1 : 0;
        errorReason_ = error.what();
        // Its message repeats the place; the reason follows the column.
        if (auto column = errorReason_.find(", column "); column != std::string::npos) {
            if (auto colon = errorReason_.find(": ", column); colon != std::string::npos) {
                errorReason_.erase(0, colon + 2);
            }
        }
        return false;
    }

    // Set when the parser reported a syntax error.
    std::optional<std::size_t> errorOffset() const { return errorOffset_; }
    const std::string& errorReason() const { return errorReason_; }
    bool tooDeep() const { return tooDeep_; }

private:
    struct Open {
        PropertyValue container;
        std::string key; // where the container goes in its parent, when that is a dictionary
    };

    bool open(PropertyValue container) {
        if (open_.size() >= maxDepth) {
            tooDeep_ = true;
            return false;
        }
        open_.push_back(Open{std::move(container), std::move(pendingKey_)});
        pendingKey_.clear();
        return true;
    }

    bool close() {
        if (open_.empty()) {
            return false;
        }
        Open done = std::move(open_.back());
        open_.pop_back();
        pendingKey_ = std::move(done.key);
        return add(std::move(done.container));
    }

    bool add(PropertyValue value) {
        if (open_.empty()) {
            root_ = std::move(value);
            finished_ = true;
            return true;
        }
        auto& parent = open_.back().container.value;
        if (auto* array = std::get_if<PropertyArray>(&parent)) {
            array->push_back(std::move(value));
        } else {
            // A repeated key keeps its last value, as most readers of JSON do.
            std::get<PropertyDictionary>(parent).insert_or_assign(std::move(pendingKey_), std::move(value));
            pendingKey_.clear();
        }
        return true;
    }

    bool skipValue() {
        pendingKey_.clear();
        if (open_.empty()) {
            finished_ = true; // a lone null: valid JSON, but not an object
        }
        return true;
    }

    std::vector<Open> open_;
    std::string pendingKey_;
    std::optional<PropertyValue> root_;
    bool finished_ = false;
    bool tooDeep_ = false;
    std::optional<std::size_t> errorOffset_;
    std::string errorReason_;
};

inline std::optional<PropertyDictionary> PropertyListJson::parseDomain(std::string_view text, Failure* failure) {
    Builder builder;
    const bool parsed = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json,
                                                  /*strict=*/true, /*ignore_comments=*/false);
    auto result = parsed ? builder.result() : std::nullopt;
    if (result || failure == nullptr) {
        return result;
    }
    if (builder.tooDeep()) {
        *failure = failureAt(text, tooDeepAt(text),
                             "nested deeper than " + std::to_string(maxDepth) + " levels");
    } else if (auto offset = builder.errorOffset()) {
        *failure = failureAt(text, *offset, builder.errorReason());
    } else {
        const std::size_t start = std::min(text.find_first_not_of(" \t\r\n"), text.size());
        *failure = failureAt(text, start, "the text is not one JSON object");
    }
    return std::nullopt;
}

inline PropertyListJson::Failure PropertyListJson::failureAt(std::string_view text, std::size_t offset,
                                                             std::string reason) {
    Failure failure;
    failure.offset = std::min(offset, text.size());
    failure.reason = std::move(reason);
    for (std::size_t index = 0; index < failure.offset; ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte == '\n') {
            ++failure.line;
            failure.column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++failure.column;
        }
    }
    return failure;
}

inline std::size_t PropertyListJson::tooDeepAt(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (inString) {
            if (c == '\\') {
                ++index;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                return index;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return text.size();
}

inline nlohmann::json PropertyListJson::toJson(const PropertyValue& value) {
    using Json = nlohmann::json;
    if (const auto* flag = value.as<bool>()) {
        return Json(*flag);
    }
    if (const auto* integer = value.as<std::int64_t>()) {
        return Json(*integer);
    }
    if (const auto* number = value.as<double>()) {
        return Json(*number);
    }
    if (const auto* text = value.as<std::string>()) {
        return Json(*text);
    }
    if (const auto* array = value.as<PropertyArray>()) {
        Json result = Json::array();
        for (const auto& element : *array) {
            if (const auto* number = element.as<double>(); number && !std::isfinite(*number)) {
                continue;
            }
            result.push_back(toJson(element));
        }
        return result;
    }
    Json result = Json::object();
    for (const auto& [key, element] : std::get<PropertyDictionary>(value.value)) {
        if (const auto* number = element.as<double>(); number && !std::isfinite(*number)) {
            continue;
        }
        result[key] = toJson(element);
    }
    return result;
}

inline std::string PropertyListJson::serialize(const PropertyDictionary& dictionary) {
    return toJson(PropertyValue(dictionary)).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
           "\n";
}

} // namespace sashwright
