#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <optional>

namespace sashwright {

// A window frame in the messages: screen points, origin at the top-left.
struct TestWindowFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    nlohmann::json toJSON() const;
    static std::optional<TestWindowFrame> fromJSON(const nlohmann::json& object);

    friend bool operator==(const TestWindowFrame&, const TestWindowFrame&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::TestWindowFrame> {
    std::size_t operator()(const sashwright::TestWindowFrame& frame) const noexcept;
};
