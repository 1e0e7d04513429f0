// Colour texts as a person or another program may have stored them: BorderColor::fromHex
// and the reading of the stored border colour, plus the normalisation of components.

#include "Platform/InMemoryPreferences.h"
#include "PropertyJson.h"
#include "SashwrightStore/BorderColor.h"
#include "SashwrightStore/SettingsStore.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace sashwright;

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool isNormalised(double component) {
    const double scaled = component * 255;
    return component >= 0 && component <= 1 && std::round(scaled) / 255 == component;
}

void checkColor(const BorderColor& color) {
    require(isNormalised(color.red()) && isNormalised(color.green()) && isNormalised(color.blue()));
    const std::string hex = color.hex();
    require(hex.size() == 7 && hex[0] == '#');
    for (char c : hex.substr(1)) {
        require((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    }
    require(BorderColor::fromHex(hex) == color);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto color = BorderColor::fromHex(text)) {
        checkColor(*color);
        // The text names exactly the colour it reads as.
        std::string digits(text.substr(text.front() == '#' ? 1 : 0));
        for (char& c : digits) {
            if (c >= 'a' && c <= 'f') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        require(color->hex() == "#" + digits);
    }

    if (size >= 3 * sizeof(double)) {
        double components[3];
        std::memcpy(components, data, sizeof components);
        checkColor(BorderColor(components[0], components[1], components[2]));
    }

    // The stored value, as a text and as whatever the bytes make of it as a property list.
    InMemoryPreferences domain;
    domain.set(SettingsStore::borderColorKey, std::string(text));
    checkColor(SettingsStore(domain).read().borderColor);
    if (auto value = fuzzing::propertyFromJsonBytes(data, size)) {
        domain.set(SettingsStore::borderColorKey, *value);
        checkColor(SettingsStore(domain).read().borderColor);
    }
    return 0;
}
