#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace sashwright {

// What an XSETTINGS manager publishes for the programs of an X display (theme, fonts and the
// like): the contents of the `_XSETTINGS_SETTINGS` property of the selection owner. Any client
// on the display may own the selection, so the bytes are outside input: a setting that runs
// past the end, an unknown type or a bad byte order makes the whole property unreadable.
struct XSettings {
    struct Color {
        std::uint16_t red = 0;
        std::uint16_t green = 0;
        std::uint16_t blue = 0;
        std::uint16_t alpha = 0xFFFF;

        friend bool operator==(const Color&, const Color&) = default;
    };
    using Value = std::variant<std::int32_t, std::string, Color>;

    std::uint32_t serial = 0;
    // By name; a name given twice keeps its last value.
    std::map<std::string, Value> values;

    static std::optional<XSettings> parse(std::span<const std::uint8_t> bytes);
    // The property's bytes for these settings, in either byte order.
    std::vector<std::uint8_t> bytes(bool mostSignificantFirst = false) const;

    std::optional<std::int32_t> integer(const std::string& name) const;
    std::optional<std::string> text(const std::string& name) const;

    // Whether the desktop asks programs to look dark: yes when "Gtk/ApplicationPreferDarkTheme"
    // is non-zero or the theme ("Net/ThemeName") is a dark variant (its name ends in "-dark" or
    // ":dark", in any case); no when either is published and says otherwise; none when
    // neither is published.
    std::optional<bool> prefersDark() const;

    friend bool operator==(const XSettings&, const XSettings&) = default;
};

} // namespace sashwright
