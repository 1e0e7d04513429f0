/*
 * Converts a window frame to and from a JSON object of four numbers, and hashes the same four
 * values that the defaulted equality compares. fromJSON returns nullopt if any of the four is
 * missing or not a number.
 */
#include "TestWindowsProtocol/TestWindowFrame.h"

#include "TestWindowsProtocol/JSONFields.h"

namespace sashwright {

nlohmann::json TestWindowFrame::toJSON() const {
    return {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

std::optional<TestWindowFrame> TestWindowFrame::fromJSON(const nlohmann::json& object) {
    auto x = testwindows::number(object, "x");
    auto y = testwindows::number(object, "y");
    auto width = testwindows::number(object, "width");
    auto height = testwindows::number(object, "height");
    if (!x || !y || !width || !height) {
        return std::nullopt;
    }
    return TestWindowFrame{*x, *y, *width, *height};
}

} // namespace sashwright

std::size_t
std::hash<sashwright::TestWindowFrame>::operator()(const sashwright::TestWindowFrame& frame) const noexcept {
    using sashwright::testwindows::hashCombine;
    std::hash<double> h;
    // The fields are folded in a fixed order, so frames whose values are swapped generally hash
    // differently.
    return hashCombine(hashCombine(hashCombine(h(frame.x), h(frame.y)), h(frame.width)), h(frame.height));
}
