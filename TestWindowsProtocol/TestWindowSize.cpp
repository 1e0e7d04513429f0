/*
 * Converts a window size to and from a JSON object with width and height, and hashes the pair.
 * fromJSON fails as a whole when either number is missing or mistyped.
 */
#include "TestWindowsProtocol/TestWindowSize.h"

#include "TestWindowsProtocol/JSONFields.h"

namespace sashwright {

nlohmann::json TestWindowSize::toJSON() const {
    return {{"width", width}, {"height", height}};
}

std::optional<TestWindowSize> TestWindowSize::fromJSON(const nlohmann::json& object) {
    auto width = testwindows::number(object, "width");
    auto height = testwindows::number(object, "height");
    if (!width || !height) {
        return std::nullopt;
    }
    return TestWindowSize{*width, *height};
}

} // namespace sashwright

std::size_t
std::hash<sashwright::TestWindowSize>::operator()(const sashwright::TestWindowSize& size) const noexcept {
    std::hash<double> h;
    // Width seeds the combination, so a 3 by 4 size generally hashes differently from a 4 by 3
    // one.
    return sashwright::testwindows::hashCombine(h(size.width), h(size.height));
}
