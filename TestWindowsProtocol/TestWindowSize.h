/*
 * Declares the size of a window in the messages, with JSON conversion, memberwise equality and a
 * std::hash specialization so that sizes can key unordered containers.
 */
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <optional>

namespace sashwright {

// A window size in the messages, in screen points.
struct TestWindowSize {
    double width = 0;
    double height = 0;

    nlohmann::json toJSON() const;
    static std::optional<TestWindowSize> fromJSON(const nlohmann::json& object);

    friend bool operator==(const TestWindowSize&, const TestWindowSize&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::TestWindowSize> {
    std::size_t operator()(const sashwright::TestWindowSize& size) const noexcept;
};
