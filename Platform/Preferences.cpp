/*
 * Derives the typed reads of Preferences from the backend's single object lookup, converting
 * stored numbers where a text or an integer is asked for and answering absent, or 0 for integers,
 * for anything else. decimalText supplies the number-to-text conversion and truncatedInteger the
 * double-to-integer one.
 */
#include "Platform/Preferences.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace sashwright {

namespace {

std::string decimalText(double number) {
    // Whole numbers read as such ("12", not "12.0" or "1.2e+01"), so that a number stored
    // where a text is expected reads the way a person would type it.
    if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 1e15) {
        // Below 1e15 in magnitude the cast to a 64-bit integer is exact, so 12.0 gives "12" and
        // -3.0 gives "-3".
        return std::to_string(static_cast<std::int64_t>(number));
    }
    // Other values take to_chars' shortest round-trip form: 0.5 gives "0.5" and 1e20 gives
    // "1e+20"; a failed conversion yields an empty text rather than absent.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    if (error != std::errc()) {
        return {};
    }
    return std::string(buffer, end);
}

// Cuts a fraction towards zero, so -2.7 gives -2; NaN reads 0, and infinities saturate like any
// other value past the range.
std::int64_t truncatedInteger(double number) {
    if (std::isnan(number)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (number >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (number <= -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(number);
}

} // namespace

std::optional<std::string> Preferences::string(const std::string& key) const {
    auto stored = object(key);
    if (!stored) {
        return std::nullopt;
    }
    // The alternatives are tried in order; a stored boolean, array or dictionary matches none and
    // reads as absent.
    if (const auto* text = stored->as<std::string>()) {
        return *text;
    }
    if (const auto* integer = stored->as<std::int64_t>()) {
        return std::to_string(*integer);
    }
    if (const auto* number = stored->as<double>()) {
        return decimalText(*number);
    }
    return std::nullopt;
}

std::int64_t Preferences::integer(const std::string& key) const {
    auto stored = object(key);
    if (!stored) {
        return 0;
    }
    // A boolean is its own alternative in PropertyValue, so a stored true reads 0, not 1.
    if (const auto* integer = stored->as<std::int64_t>()) {
        return *integer;
    }
    if (const auto* number = stored->as<double>()) {
        return truncatedInteger(*number);
    }
    return 0;
}

std::optional<PropertyArray> Preferences::array(const std::string& key) const {
    auto stored = object(key);
    if (!stored) {
        return std::nullopt;
    }
    // object answers a value of its own, so the array can be moved out of it rather than copied
    // again.
    if (auto* array = std::get_if<PropertyArray>(&stored->value)) {
        return std::move(*array);
    }
    return std::nullopt;
}

std::optional<PropertyDictionary> Preferences::dictionary(const std::string& key) const {
    auto stored = object(key);
    if (!stored) {
        return std::nullopt;
    }
    if (auto* dictionary = std::get_if<PropertyDictionary>(&stored->value)) {
        return std::move(*dictionary);
    }
    return std::nullopt;
}

} // namespace sashwright
