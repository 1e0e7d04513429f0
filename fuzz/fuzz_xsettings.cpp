// Any client on an X display may publish the XSETTINGS property the program reads. Reading
// it must never crash or read out of bounds, and whatever it accepts must write back to
// bytes that read the same.

#include "Platform/XSettings.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using sashwright::XSettings;
    const auto settings = XSettings::parse(std::span(data, size));
    if (!settings) {
        return 0;
    }
    for (bool msb : {false, true}) {
        if (XSettings::parse(settings->bytes(msb)) != settings) {
            std::abort();
        }
    }
    (void)settings->prefersDark();
    return 0;
}
