#include "SashwrightApp/AXElement.h"

#include "Platform/AXNames.h"

#include <cmath>

namespace sashwright {

namespace {

// Frames within a point of each other are the same frame to the eye and to applications
// that round to whole pixels.
bool within(double a, double b) {
    return std::abs(a - b) <= 1.0;
}

bool isFinite(const Rect& rect) {
    return std::isfinite(rect.minX()) && std::isfinite(rect.minY()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

} // namespace

std::optional<std::string> AXElement::string(std::string_view attribute) const {
    auto result = element_.copyAttributeValue(attribute);
    if (const auto* value = result.value()) {
        if (const auto* text = value->as<std::string>()) {
            return *text;
        }
    }
    return std::nullopt;
}

std::optional<bool> AXElement::boolean(std::string_view attribute) const {
    auto result = element_.copyAttributeValue(attribute);
    if (const auto* value = result.value()) {
        if (const auto* flag = value->as<bool>()) {
            return *flag;
        }
    }
    return std::nullopt;
}

std::optional<AXUIElement> AXElement::element(std::string_view attribute) const {
    auto result = element_.copyAttributeValue(attribute);
    if (const auto* value = result.value()) {
        if (const auto* element = value->as<AXUIElement>(); element && !element->isNull()) {
            return *element;
        }
    }
    return std::nullopt;
}

std::vector<AXUIElement> AXElement::elements(std::string_view attribute) const {
    auto result = element_.copyAttributeValue(attribute);
    if (const auto* value = result.value()) {
        if (const auto* list = value->as<std::vector<AXUIElement>>()) {
            return *list;
        }
    }
    return {};
}

std::optional<Rect> AXElement::frame() const {
    auto position = element_.copyAttributeValue(ax::position);
    const auto* point = position.value() ? position.value()->as<Point>() : nullptr;
    if (!point) {
        return std::nullopt;
    }
    auto size = element_.copyAttributeValue(ax::size);
    const auto* extent = size.value() ? size.value()->as<Size>() : nullptr;
    if (!extent) {
        return std::nullopt;
    }
    return Rect{*point, *extent};
}

void AXElement::setFrame(const Rect& target, const std::optional<Rect>& current) const {
    for (auto attribute : frameWrites(target, current)) {
        if (attribute == ax::position) {
            element_.setAttributeValue(attribute, target.origin);
        } else {
            element_.setAttributeValue(attribute, target.size);
        }
    }
}

std::vector<std::string_view> AXElement::frameWrites(const Rect& target, const std::optional<Rect>& current) {
    // A frame with a non-finite number cannot be expressed as a position or size value.
    if (!isFinite(target)) {
        return {};
    }
    if (!current) {
        // Nothing to compare with: size first so the move cannot be refused for a size
        // that would not fit there, then size again in case the move clamped it.
        return {ax::size, ax::position, ax::size};
    }
    if (within(target.width(), current->width()) && within(target.height(), current->height())) {
        return {ax::position};
    }
    if (within(target.minX(), current->minX()) && within(target.minY(), current->minY())) {
        return {ax::size};
    }
    if (target.width() <= current->width() && target.height() <= current->height()) {
        return {ax::size, ax::position};
    }
    if (target.width() >= current->width() && target.height() >= current->height()) {
        return {ax::position, ax::size};
    }
    return {ax::size, ax::position, ax::size};
}

} // namespace sashwright
