#pragma once

#include "TestWindowsProtocol/TestWindowState.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sashwright {

// The test-windows application's report of its state, sent after every request.
struct TestWindowsSnapshot {
    std::int64_t sequence = 0;
    std::int32_t pid = 0;
    bool active = false;
    std::optional<std::int64_t> created;
    std::optional<std::string> error;
    std::vector<TestWindowState> windows;

    // The first window with that id, if any.
    std::optional<TestWindowState> window(std::int64_t id) const;

    nlohmann::json toJSON() const;
    static std::optional<TestWindowsSnapshot> fromJSON(const nlohmann::json& object);

    // One line of JSON without a line break, and its strict reading.
    std::string encoded() const;
    static std::optional<TestWindowsSnapshot> decode(std::string_view text);

    friend bool operator==(const TestWindowsSnapshot&, const TestWindowsSnapshot&) = default;
};

} // namespace sashwright
