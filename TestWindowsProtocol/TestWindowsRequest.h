#pragma once

#include "TestWindowsProtocol/TestWindowFrame.h"
#include "TestWindowsProtocol/TestWindowSize.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sashwright {

// One command to the test-windows application.
struct TestWindowsRequest {
    enum class Action {
        report,
        open,
        close,
        focus,
        minimize,
        restore,
        enterFullScreen,
        exitFullScreen,
        showSheet,
        showDialog,
        showPanel,
        move,
        quit,
    };

    std::int64_t sequence = 0;
    Action action = Action::report;
    std::optional<std::int64_t> window;
    std::optional<TestWindowSize> minSize;
    std::optional<TestWindowFrame> frame;

    TestWindowsRequest() = default;
    TestWindowsRequest(std::int64_t sequence, Action action,
                       std::optional<std::int64_t> window = std::nullopt,
                       std::optional<TestWindowSize> minSize = std::nullopt,
                       std::optional<TestWindowFrame> frame = std::nullopt)
        : sequence(sequence), action(action), window(window), minSize(minSize), frame(frame) {}

    // The action's text in the messages: exactly the case name.
    static std::string_view name(Action action);
    // Exact, case-sensitive match of one of the names above.
    static std::optional<Action> actionNamed(std::string_view name);

    nlohmann::json toJSON() const;
    static std::optional<TestWindowsRequest> fromJSON(const nlohmann::json& object);

    // One line of JSON without a line break, and its strict reading.
    std::string encoded() const;
    static std::optional<TestWindowsRequest> decode(std::string_view text);

    friend bool operator==(const TestWindowsRequest&, const TestWindowsRequest&) = default;
};

} // namespace sashwright
