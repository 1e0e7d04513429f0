/*
 * Reads and writes the XSETTINGS property layout. It begins with a byte-order byte, three pad
 * bytes, a serial and a setting count. Each setting then has a type byte, a pad byte, a two-byte
 * name length, the name padded to four bytes, a four-byte per-setting serial and the value. Reader
 * walks the bytes front to back in the order that byte 0 names, and Writer appends bytes in the
 * same layout for either order. The lookups answer none both for an absent name and for a value of
 * another type, and prefersDark combines two of them.
 */
#include "Platform/XSettings.h"

#include <algorithm>
#include <cctype>

namespace sashwright {

namespace {

// These values match the alternative order of XSettings::Value (int32_t, string, Color), because
// `bytes` writes `value.index()` as the type byte.
enum class SettingType : std::uint8_t { integer = 0, string = 1, color = 2 };

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8, 0 stays 0.
constexpr std::size_t padded(std::size_t length) {
    return (length + 3) & ~std::size_t{3};
}

// Reads the property front to back; every read checks the bytes left first.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, bool mostSignificantFirst)
        : bytes_(bytes), msb_(mostSignificantFirst) {}

    // Compares the bytes remaining rather than adding `count` to `at_`, so a huge count cannot
    // overflow the sum. `at_` never passes the end, so the subtraction stays in range.
    bool has(std::size_t count) const { return bytes_.size() - at_ >= count; }

    // Builds a number from `width` bytes (at most four fit). When `msb_` is false the last byte is
    // taken first, so the bytes 01 02 read at width 2 give 0x0201.
    std::optional<std::uint32_t> number(std::size_t width) {
        if (!has(width)) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t index = msb_ ? i : width - 1 - i;
            value = (value << 8) | bytes_[at_ + index];
        }
        at_ += width;
        return value;
    }

    // `length` bytes of text, then the padding to a multiple of four.
    std::optional<std::string> text(std::size_t length) {
        // The check includes the padding, so a name that ends exactly at the end of the data
        // without its pad bytes fails. Only `length` bytes are kept.
        if (!has(padded(length))) {
            return std::nullopt;
        }
        std::string result(reinterpret_cast<const char*>(bytes_.data() + at_), length);
        at_ += padded(length);
        return result;
    }

    bool skip(std::size_t count) {
        if (!has(count)) {
            return false;
        }
        at_ += count;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool msb_;
    std::size_t at_ = 0;
};

class Writer {
public:
    explicit Writer(bool mostSignificantFirst) : msb_(mostSignificantFirst) {}

    void number(std::uint32_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            // With width 2 and least significant first, the shifts are 0 then 8, so 0x0102 is
            // written as 02 01.
            const std::size_t shift = 8 * (msb_ ? width - 1 - i : i);
            bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
        }
    }

    void text(const std::string& value) {
        bytes.insert(bytes.end(), value.begin(), value.end());
        // Appends zeros up to the next multiple of four; a 5-byte name gets 3.
        bytes.resize(bytes.size() + padded(value.size()) - value.size(), 0);
    }

    std::vector<std::uint8_t> bytes;

private:
    bool msb_;
};

// Lowercases the last five characters, so "Adwaita-Dark" and "x:DARK" match. A name shorter than
// five characters, such as "dark", never does.
bool endsWithDark(const std::string& name) {
    constexpr std::size_t length = 5;
    if (name.size() < length) {
        return false;
    }
    std::string tail = name.substr(name.size() - length);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == "-dark" || tail == ":dark";
}

} // namespace

std::optional<XSettings> XSettings::parse(std::span<const std::uint8_t> bytes) {
    // Byte 0 is 1 for most significant first and 0 for least; any other value, or no bytes at all,
    // fails.
    if (bytes.empty() || bytes[0] > 1) {
        return std::nullopt;
    }
    Reader reader(bytes, bytes[0] == 1);
    XSettings settings;
    // Passes over the byte-order byte and its three pad bytes.
    if (!reader.skip(4)) {
        return std::nullopt;
    }
    const auto serial = reader.number(4);
    const auto count = reader.number(4);
    if (!serial || !count) {
        return std::nullopt;
    }
    settings.serial = *serial;
    // The count comes from the input. Each pass consumes at least the type byte or fails, so a
    // large count ends at the end of the data.
    for (std::uint32_t index = 0; index < *count; ++index) {
        const auto type = reader.number(1);
        if (!type || !reader.skip(1)) {
            return std::nullopt;
        }
        const auto nameLength = reader.number(2);
        if (!nameLength) {
            return std::nullopt;
        }
        auto name = reader.text(*nameLength);
        // The setting's own serial is read past and not kept.
        if (!name || !reader.skip(4)) {
            return std::nullopt;
        }
        switch (static_cast<SettingType>(*type)) {
        case SettingType::integer: {
            const auto value = reader.number(4);
            if (!value) {
                return std::nullopt;
            }
            // Takes the 32 bits as signed: 0xFFFFFFFF becomes -1.
            settings.values[*name] = static_cast<std::int32_t>(*value);
            break;
        }
        case SettingType::string: {
            const auto length = reader.number(4);
            if (!length) {
                return std::nullopt;
            }
            auto value = reader.text(*length);
            if (!value) {
                return std::nullopt;
            }
            // Assignment replaces an earlier entry of the same name.
            settings.values[*name] = std::move(*value);
            break;
        }
        case SettingType::color: {
            // Stored as red, blue, green, alpha.
            const auto red = reader.number(2);
            const auto blue = reader.number(2);
            const auto green = reader.number(2);
            const auto alpha = reader.number(2);
            if (!red || !blue || !green || !alpha) {
                return std::nullopt;
            }
            // Color lists red, green, blue, so the wire's blue and green are swapped into place
            // here.
            settings.values[*name] = Color{static_cast<std::uint16_t>(*red), static_cast<std::uint16_t>(*green),
                                           static_cast<std::uint16_t>(*blue), static_cast<std::uint16_t>(*alpha)};
            break;
        }
        // An unknown type leaves the value's length unknown, so the whole property is refused.
        default:
            return std::nullopt;
        }
    }
    return settings;
}

std::vector<std::uint8_t> XSettings::bytes(bool mostSignificantFirst) const {
    Writer writer(mostSignificantFirst);
    writer.number(mostSignificantFirst ? 1 : 0, 1);
    writer.number(0, 3);
    writer.number(serial, 4);
    writer.number(static_cast<std::uint32_t>(values.size()), 4);
    for (const auto& [name, value] : values) {
        writer.number(static_cast<std::uint32_t>(value.index()), 1);
        writer.number(0, 1);
        writer.number(static_cast<std::uint32_t>(name.size()), 2);
        writer.text(name);
        // Each setting is written with the overall serial.
        writer.number(serial, 4);
        if (const auto* number = std::get_if<std::int32_t>(&value)) {
            writer.number(static_cast<std::uint32_t>(*number), 4);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            writer.number(static_cast<std::uint32_t>(text->size()), 4);
            writer.text(*text);
        } else {
            const auto& color = std::get<Color>(value);
            // Wire order red, blue, green, alpha, the order that `parse` reads.
            for (std::uint16_t channel : {color.red, color.blue, color.green, color.alpha}) {
                writer.number(channel, 2);
            }
        }
    }
    return std::move(writer.bytes);
}

std::optional<std::int32_t> XSettings::integer(const std::string& name) const {
    const auto found = values.find(name);
    if (found == values.end()) {
        return std::nullopt;
    }
    if (const auto* number = std::get_if<std::int32_t>(&found->second)) {
        return *number;
    }
    return std::nullopt;
}

std::optional<std::string> XSettings::text(const std::string& name) const {
    const auto found = values.find(name);
    if (found == values.end()) {
        return std::nullopt;
    }
    if (const auto* value = std::get_if<std::string>(&found->second)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<bool> XSettings::prefersDark() const {
    const auto preferDark = integer("Gtk/ApplicationPreferDarkTheme");
    const auto theme = text("Net/ThemeName");
    // Either signal alone is enough for dark: preferDark 0 with the theme "Adwaita-dark" gives
    // true.
    if ((preferDark && *preferDark != 0) || (theme && endsWithDark(*theme))) {
        return true;
    }
    // Published but not dark gives false: preferDark 0 with no theme gives false.
    if (preferDark || theme) {
        return false;
    }
    return std::nullopt;
}

} // namespace sashwright
