#pragma once

#include "Platform/AXUIElement.h"
#include "SashwrightCore/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sashwright {

// Typed access to one accessibility element. Every read is a blocking call into the
// owning application; any failure (an error, a value of another kind, no value) reads as
// none, never as false or zero. Holds no shared state: usable from any thread.
class AXElement {
public:
    AXElement(AXUIElement element) : element_(std::move(element)) {} // NOLINT: a view on the handle

    const AXUIElement& handle() const { return element_; }

    std::optional<std::string> string(std::string_view attribute) const;
    // Absent is not false: callers test for true.
    std::optional<bool> boolean(std::string_view attribute) const;
    std::optional<AXUIElement> element(std::string_view attribute) const;
    // Empty on any failure.
    std::vector<AXUIElement> elements(std::string_view attribute) const;

    // "AXPosition" and "AXSize" together; none if either cannot be read.
    std::optional<Rect> frame() const;

    // Writes `target` as position and size writes, choosing which and in which order from
    // `current` (the frame read just before, or none). Results are ignored: whether the
    // frame held shows only when it is read back.
    void setFrame(const Rect& target, const std::optional<Rect>& current) const;

    // The attributes `setFrame` writes, in order. Applications resize around a fixed
    // top-left corner and keep windows on screen, so the order decides whether an
    // intermediate frame gets pushed somewhere the final one would not have gone:
    // shrink before moving, move before growing.
    static std::vector<std::string_view> frameWrites(const Rect& target, const std::optional<Rect>& current);

private:
    AXUIElement element_;
};

} // namespace sashwright
