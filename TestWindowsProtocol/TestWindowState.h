#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace sashwright {

// One window of the test-windows application as it reports it.
struct TestWindowState {
    enum class Kind { standard, minSize, sheet, dialog, panel };

    std::int64_t id = 0;
    Kind kind = Kind::standard;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool visible = false;
    bool onActiveSpace = false;
    bool key = false;
    bool minimized = false;
    bool fullScreen = false;

    // The kind's text in the messages: exactly the case name.
    static std::string_view name(Kind kind);
    // Exact, case-sensitive match of one of the names above.
    static std::optional<Kind> kindNamed(std::string_view name);

    nlohmann::json toJSON() const;
    static std::optional<TestWindowState> fromJSON(const nlohmann::json& object);

    friend bool operator==(const TestWindowState&, const TestWindowState&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::TestWindowState> {
    std::size_t operator()(const sashwright::TestWindowState& state) const noexcept;
};
