/*
 * Converts a command to and from JSON and to and from one text line. The sequence and action are
 * always written, while window, minSize and frame are written only when set. The reader treats a
 * missing or null key as unset but rejects a present value that does not decode. The action
 * travels as text through a fixed table that is scanned in both directions; an action missing from
 * that table is written as an empty string, which actionNamed then rejects.
 */
#include "TestWindowsProtocol/TestWindowsRequest.h"

#include "TestWindowsProtocol/JSONFields.h"

#include <array>
#include <utility>

namespace sashwright {

namespace {

using Action = TestWindowsRequest::Action;

constexpr std::array<std::pair<Action, std::string_view>, 13> actionNames{{
    {Action::report, "report"},
    {Action::open, "open"},
    {Action::close, "close"},
    {Action::focus, "focus"},
    {Action::minimize, "minimize"},
    {Action::restore, "restore"},
    {Action::enterFullScreen, "enterFullScreen"},
    {Action::exitFullScreen, "exitFullScreen"},
    {Action::showSheet, "showSheet"},
    {Action::showDialog, "showDialog"},
    {Action::showPanel, "showPanel"},
    {Action::move, "move"},
    {Action::quit, "quit"},
}};

} // namespace

std::string_view TestWindowsRequest::name(Action action) {
    for (const auto& [candidate, text] : actionNames) {
        if (candidate == action) {
            return text;
        }
    }
    return {};
}

std::optional<TestWindowsRequest::Action> TestWindowsRequest::actionNamed(std::string_view name) {
    for (const auto& [candidate, text] : actionNames) {
        if (text == name) {
            return candidate;
        }
    }
    return std::nullopt;
}

nlohmann::json TestWindowsRequest::toJSON() const {
    nlohmann::json object = {{"sequence", sequence}, {"action", std::string(name(action))}};
    if (window) {
        object["window"] = *window;
    }
    if (minSize) {
        object["minSize"] = minSize->toJSON();
    }
    if (frame) {
        object["frame"] = frame->toJSON();
    }
    return object;
}

std::optional<TestWindowsRequest> TestWindowsRequest::fromJSON(const nlohmann::json& object) {
    using namespace testwindows;
    auto sequence = integer(object, "sequence");
    auto actionName = text(object, "action");
    if (!sequence || !actionName) {
        return std::nullopt;
    }
    auto parsedAction = actionNamed(*actionName);
    // integer is passed as the reader, so a window value of the wrong type fails the request
    // instead of being dropped.
    auto window = optionalField<std::int64_t>(object, "window", integer);
    auto minSize =
        optionalField<TestWindowSize>(object, "minSize", [](const nlohmann::json& o, std::string_view key) {
            // The dereference relies on optionalField calling this reader only after it has found
            // a non-null member under the key.
            return TestWindowSize::fromJSON(*member(o, key));
        });
    auto frame =
        optionalField<TestWindowFrame>(object, "frame", [](const nlohmann::json& o, std::string_view key) {
            return TestWindowFrame::fromJSON(*member(o, key));
        });
    if (!parsedAction || !window.valid || !minSize.valid || !frame.valid) {
        return std::nullopt;
    }
    return TestWindowsRequest{*sequence, *parsedAction, window.value, minSize.value, frame.value};
}

std::string TestWindowsRequest::encoded() const {
    return testwindows::dumpLine(toJSON());
}

std::optional<TestWindowsRequest> TestWindowsRequest::decode(std::string_view text) {
    auto object = testwindows::parseObject(text);
    // Text that is not a single JSON object and an object that fromJSON rejects both give nullopt,
    // so callers cannot tell the two cases apart.
    return object ? fromJSON(*object) : std::nullopt;
}

} // namespace sashwright
