/*
 * Reads and writes one reported window as a flat JSON object of eleven fields, and hashes every
 * field so that states which compare equal hash alike. The kind travels as text: a fixed table
 * pairs each enum case with its name, and both directions of the lookup scan that table. fromJSON
 * fails on any field that is missing, mistyped or holds an unknown kind name.
 */
#include "TestWindowsProtocol/TestWindowState.h"

#include "TestWindowsProtocol/JSONFields.h"

#include <array>
#include <string>
#include <utility>

namespace sashwright {

namespace {

using Kind = TestWindowState::Kind;

// A kind without a row here would get an empty name from name() and could never be produced by
// kindNamed, so it would be written but not read back.
constexpr std::array<std::pair<Kind, std::string_view>, 5> kindNames{{
    {Kind::standard, "standard"},
    {Kind::minSize, "minSize"},
    {Kind::sheet, "sheet"},
    {Kind::dialog, "dialog"},
    {Kind::panel, "panel"},
}};

} // namespace

std::string_view TestWindowState::name(Kind kind) {
    for (const auto& [candidate, text] : kindNames) {
        if (candidate == kind) {
            return text;
        }
    }
    return {};
}

std::optional<TestWindowState::Kind> TestWindowState::kindNamed(std::string_view name) {
    for (const auto& [candidate, text] : kindNames) {
        if (text == name) {
            return candidate;
        }
    }
    return std::nullopt;
}

nlohmann::json TestWindowState::toJSON() const {
    return {
        {"id", id},
        {"kind", std::string(name(kind))},
        {"x", x},
        {"y", y},
        {"width", width},
        {"height", height},
        {"visible", visible},
        {"onActiveSpace", onActiveSpace},
        {"key", key},
        {"minimized", minimized},
        {"fullScreen", fullScreen},
    };
}

std::optional<TestWindowState> TestWindowState::fromJSON(const nlohmann::json& object) {
    using namespace testwindows;
    auto id = integer(object, "id");
    auto kindName = text(object, "kind");
    // An unknown kind name, such as "Sheet" with a capital, becomes nullopt here and fails the
    // whole state below.
    auto parsedKind = kindName ? kindNamed(*kindName) : std::nullopt;
    auto x = number(object, "x");
    auto y = number(object, "y");
    auto width = number(object, "width");
    auto height = number(object, "height");
    auto visible = boolean(object, "visible");
    auto onActiveSpace = boolean(object, "onActiveSpace");
    auto key = boolean(object, "key");
    auto minimized = boolean(object, "minimized");
    auto fullScreen = boolean(object, "fullScreen");
    if (!id || !parsedKind || !x || !y || !width || !height || !visible || !onActiveSpace || !key ||
        !minimized || !fullScreen) {
        return std::nullopt;
    }
    return TestWindowState{*id,      *parsedKind,    *x,   *y,         *width,     *height,
                           *visible, *onActiveSpace, *key, *minimized, *fullScreen};
}

} // namespace sashwright

std::size_t
std::hash<sashwright::TestWindowState>::operator()(const sashwright::TestWindowState& s) const noexcept {
    using sashwright::testwindows::hashCombine;
    std::hash<double> h;
    std::size_t seed = std::hash<std::int64_t>{}(s.id);
    // The kind's enum value, 0 for standard through 4 for panel, is hashed directly.
    seed = hashCombine(seed, static_cast<std::size_t>(s.kind));
    seed = hashCombine(seed, h(s.x));
    seed = hashCombine(seed, h(s.y));
    seed = hashCombine(seed, h(s.width));
    seed = hashCombine(seed, h(s.height));
    // Each of the five flags takes one bit, so a visible key window with the other flags false
    // contributes 1 | 4 = 5.
    const unsigned flags = (s.visible ? 1U : 0U) | (s.onActiveSpace ? 2U : 0U) | (s.key ? 4U : 0U) |
                           (s.minimized ? 8U : 0U) | (s.fullScreen ? 16U : 0U);
    return hashCombine(seed, flags);
}
