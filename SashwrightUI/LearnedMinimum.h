#pragma once

#include "SashwrightCore/Geometry.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace sashwright {

// One row of the learned minimum sizes shown in the settings window.
struct LearnedMinimum {
    std::string bundleID;
    std::string name;
    // Tells rows apart whose names look alike; none for a name that is unique.
    std::optional<std::string> detail;
    std::string size;
    std::string spokenSize;

    // A row per application.
    const std::string& id() const { return bundleID; }

    // The name, and the detail when there is one, for screen readers.
    std::string spokenName() const { return detail ? name + ", " + *detail : name; }

    // A row without detail for a learned size.
    static LearnedMinimum make(std::string bundleID, std::string name, Size size);

    // The size as shown: "640 × 480", or "640 wide" / "480 tall" when only one dimension
    // was learned. Dimensions are rounded to whole points, halves away from zero.
    static std::string sizeText(Size size);
    // The same for screen readers: "640 by 480 points", "640 points wide", "480 points tall".
    static std::string spokenSizeText(Size size);

    friend bool operator==(const LearnedMinimum&, const LearnedMinimum&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::LearnedMinimum> {
    std::size_t operator()(const sashwright::LearnedMinimum& row) const noexcept {
        using sashwright::detail::hashCombine;
        std::size_t seed = std::hash<std::string>{}(row.bundleID);
        seed = hashCombine(seed, std::hash<std::string>{}(row.name));
        seed = hashCombine(seed, std::hash<std::optional<std::string>>{}(row.detail));
        return hashCombine(seed, std::hash<std::string>{}(row.size));
    }
};
