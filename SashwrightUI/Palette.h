#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace sashwright {

// An sRGB colour with channels in 0...1, written in code as "#RRGGBB".
struct Hex {
    double red = 0;
    double green = 0;
    double blue = 0;

    constexpr Hex() = default;
    constexpr Hex(double r, double g, double b) : red(r), green(g), blue(b) {}
    // An optional leading "#", then one hexadecimal number; an empty or unreadable text is black.
    constexpr Hex(std::string_view text) { *this = parse(text); } // NOLINT(google-explicit-constructor)
    constexpr Hex(const char* text) : Hex(std::string_view(text)) {} // NOLINT(google-explicit-constructor)

    // "#" and two upper-case hexadecimal digits per channel.
    std::string description() const;
    // Relative luminance of the linearised channels.
    double luminance() const;
    // (lighter + 0.05) / (darker + 0.05); the same either way round.
    double contrast(const Hex& other) const;

    bool operator==(const Hex&) const = default;

private:
    static constexpr Hex parse(std::string_view text) {
        if (!text.empty() && text.front() == '#') {
            text.remove_prefix(1);
        }
        // More digits than a 64-bit number holds is unreadable.
        if (text.empty() || text.size() > 16) {
            return {};
        }
        unsigned long long value = 0;
        for (char c : text) {
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            }
            if (digit < 0) {
                return {};
            }
            value = (value << 4) | static_cast<unsigned>(digit);
        }
        return {static_cast<double>((value >> 16) & 0xFF) / 255.0,
                static_cast<double>((value >> 8) & 0xFF) / 255.0, static_cast<double>(value & 0xFF) / 255.0};
    }
};

// The program's colours: every role has a light and a dark value.
struct Palette {
    struct Token {
        std::string_view name;
        Hex light;
        Hex dark;

        constexpr const Hex& hex(bool dark_) const { return dark_ ? dark : light; }
        bool operator==(const Token&) const = default;
    };

    static constexpr Token background{"background", "#F4F2EC", "#1B1D20"};
    static constexpr Token surface{"surface", "#FCFBF8", "#25282C"};
    static constexpr Token line{"line", "#DCD8CE", "#3A3D42"};
    static constexpr Token ink{"ink", "#26282C", "#EEEBE3"};
    static constexpr Token inkSecondary{"inkSecondary", "#5E6067", "#A9A69E"};
    static constexpr Token brass{"brass", "#8A6526", "#D2AA5E"};
    static constexpr Token onBrass{"onBrass", "#FCFBF8", "#1B1D20"};
    static constexpr Token brassWash{"brassWash", "#F1E7D2", "#3A3226"};

    static constexpr std::array<Token, 8> all{background, surface, line,  ink,
                                              inkSecondary, brass, onBrass, brassWash};

    // The border's default colour, also the settings' default border colour.
    static constexpr Hex borderDefault{"#B48A3A"};

    // The icon's fixed colours (no dark variant).
    struct Mark {
        static constexpr Hex graphiteTop{"#3A3D42"};
        static constexpr Hex graphiteBottom{"#17191C"};
        static constexpr Hex graphiteMid{"#2A2D31"};
        static constexpr Hex brassLight{"#E2C27F"};
        static constexpr Hex brassDeep{"#A87D35"};
        static constexpr Hex brassMid{"#C49A4C"};
        static constexpr Hex paneTop{"#F7F4EC"};
        static constexpr Hex paneBottom{"#DCD6C8"};
        static constexpr Hex paneFlat{"#F4F1EA"};
    };
};

} // namespace sashwright

template <>
struct std::hash<sashwright::Hex> {
    std::size_t operator()(const sashwright::Hex& c) const noexcept;
};

template <>
struct std::hash<sashwright::Palette::Token> {
    std::size_t operator()(const sashwright::Palette::Token& t) const noexcept;
};
