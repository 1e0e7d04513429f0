/*
 * Reads and writes the settings record in the preferences domain one key at a time. `read` starts
 * from the defaults and replaces a field only when its stored value parses. `write` stores every
 * field back, removing the border colour when it equals the default, and `update` chains the two.
 * The gap accepts an integer, a floating-point number or a numeric text, each rounded and
 * range-checked. Layouts and shortcuts are handed to their own types, and the pause mirror is a
 * single key.
 */
#include "SashwrightStore/SettingsStore.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <string_view>

namespace sashwright {

namespace {

// A colour that was once stored as the border colour by default; it stands for "never
// chosen", so it reads as the current default.
constexpr std::string_view formerDefaultColor = "#0A84FF";

// Only spaces and tabs are stripped, so " 12\t" reaches parseDouble as "12", while a text with a
// newline still fails there.
std::string_view trimmedSpacesAndTabs(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The whole text as a floating-point number by the rules of the C locale, whatever locale
// the process runs in.
std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // strtod would skip leading white space of any kind; only spaces and tabs were trimmed.
    const unsigned char first = static_cast<unsigned char>(text.front());
    if (first == '\n' || first == '\r' || first == '\v' || first == '\f' || first == ' ' || first == '\t') {
        return std::nullopt;
    }
    // Created on the first call and kept for the life of the process; if creation fails, every
    // text gap is rejected from then on.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (cLocale == locale_t{}) {
        return std::nullopt;
    }
    // strtod_l needs a NUL-terminated string, and a string_view need not be one.
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(copy.c_str(), &end, cLocale);
    // Any trailing character fails the whole text: "12px" stops at 'p' and gives nothing. Overflow
    // or "inf" parses to infinity, which the caller's finiteness check rejects.
    if (end != copy.c_str() + copy.size()) {
        return std::nullopt;
    }
    return value;
}

// ASCII letters only, so a lower-case spelling of the former default still matches it.
std::string upperCased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

} // namespace

std::optional<int> SettingsStore::gap() const {
    auto stored = defaults_->object(gapKey);
    if (!stored) {
        return std::nullopt;
    }
    std::optional<double> number;
    // Integer is tried before double; a stored value of any other type leaves number empty, and
    // the gap falls back to its default.
    if (const auto* integer = stored->as<std::int64_t>()) {
        number = static_cast<double>(*integer);
    } else if (const auto* floating = stored->as<double>()) {
        number = *floating;
    } else if (const auto* text = stored->as<std::string>()) {
        number = parseDouble(trimmedSpacesAndTabs(*text));
    }
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    // Out of range is not clamped: a gap nobody could have chosen is not trusted.
    const double rounded = std::round(*number);
    if (rounded < SashwrightSettings::gapRange.lowerBound ||
        rounded > SashwrightSettings::gapRange.upperBound) {
        return std::nullopt;
    }
    return static_cast<int>(rounded);
}

SashwrightSettings SettingsStore::read() const {
    auto settings = SashwrightSettings::defaultValue();
    if (auto stored = gap()) {
        settings.gap = *stored;
    }
    // An unknown raw text keeps the default field instead of failing the whole read.
    if (auto text = defaults_->string(borderKey)) {
        settings.border = borderStyleFromRawValue(*text).value_or(settings.border);
    }
    // A stored former default is skipped, so the field keeps the current default.
    if (auto text = defaults_->string(borderColorKey); text && upperCased(*text) != formerDefaultColor) {
        settings.borderColor = BorderColor::fromHex(*text).value_or(settings.borderColor);
    }
    if (auto text = defaults_->string(appearanceKey)) {
        settings.appearance = appearanceFromRawValue(*text).value_or(settings.appearance);
    }
    return settings;
}

void SettingsStore::write(const SashwrightSettings& settings) const {
    // Clamped on the way out, so a gap of 55 in memory is stored as 40.
    defaults_->set(gapKey, std::int64_t{SashwrightSettings::gapRange.clamped(settings.gap)});
    defaults_->set(borderKey, std::string(rawValue(settings.border)));
    // With the key absent, read yields whatever BorderColor::defaultValue gives at that time.
    if (settings.borderColor == BorderColor::defaultValue()) {
        defaults_->remove(borderColorKey);
    } else {
        defaults_->set(borderColorKey, settings.borderColor.hex());
    }
    defaults_->set(appearanceKey, std::string(rawValue(settings.appearance)));
}

// Every field is written back, including those change did not touch, so a malformed stored value
// read as its default is stored as that default.
void SettingsStore::update(const std::function<void(SashwrightSettings&)>& change) const {
    auto settings = read();
    change(settings);
    write(settings);
}

void SettingsStore::setPausedMirror(bool paused) const {
    defaults_->set(pausedKey, paused);
}

LayoutPreference SettingsStore::layout(const DisplayID& display) const {
    return LayoutPreference::load(display, *defaults_);
}

ShortcutBindings SettingsStore::shortcuts() const {
    return ShortcutBindings::fromStored(defaults_->object(shortcutsKey));
}

void SettingsStore::setShortcuts(const ShortcutBindings& bindings) const {
    auto stored = bindings.stored();
    if (stored.empty()) {
        defaults_->remove(shortcutsKey);
    } else {
        defaults_->set(shortcutsKey, std::move(stored));
    }
}

void SettingsStore::setLayout(const LayoutPreference& preference, const DisplayID& display) const {
    preference.save(display, *defaults_);
}

} // namespace sashwright
