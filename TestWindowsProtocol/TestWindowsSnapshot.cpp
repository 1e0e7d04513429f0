/*
 * Converts the application's state report to and from JSON and one text line, and finds windows in
 * it by id. The writer always emits a windows array, even an empty one, and omits created and
 * error when they are unset. The reader requires that array and decodes its elements in order, so
 * a single malformed window rejects the whole snapshot.
 */
#include "TestWindowsProtocol/TestWindowsSnapshot.h"

#include "TestWindowsProtocol/JSONFields.h"

namespace sashwright {

// A linear scan that returns a copy of the first match; any later window with the same id is never
// found.
std::optional<TestWindowState> TestWindowsSnapshot::window(std::int64_t id) const {
    for (const TestWindowState& state : windows) {
        if (state.id == id) {
            return state;
        }
    }
    return std::nullopt;
}

nlohmann::json TestWindowsSnapshot::toJSON() const {
    nlohmann::json object = {{"sequence", sequence}, {"pid", pid}, {"active", active}};
    if (created) {
        object["created"] = *created;
    }
    if (error) {
        object["error"] = *error;
    }
    nlohmann::json states = nlohmann::json::array();
    for (const TestWindowState& state : windows) {
        states.push_back(state.toJSON());
    }
    object["windows"] = std::move(states);
    return object;
}

std::optional<TestWindowsSnapshot> TestWindowsSnapshot::fromJSON(const nlohmann::json& object) {
    using namespace testwindows;
    auto sequence = integer(object, "sequence");
    auto pid = integer32(object, "pid");
    auto active = boolean(object, "active");
    auto created = optionalField<std::int64_t>(object, "created", integer);
    auto error = optionalField<std::string>(object, "error", text);
    const nlohmann::json* states = member(object, "windows");
    if (!sequence || !pid || !active || !created.valid || !error.valid || states == nullptr ||
        !states->is_array()) {
        return std::nullopt;
    }
    std::vector<TestWindowState> windows;
    windows.reserve(states->size());
    for (const nlohmann::json& element : *states) {
        auto state = TestWindowState::fromJSON(element);
        if (!state) {
            // One failed element discards the windows decoded so far, and the snapshot with them.
            return std::nullopt;
        }
        windows.push_back(*state);
    }
    return TestWindowsSnapshot{*sequence, *pid, *active, created.value, error.value, std::move(windows)};
}

std::string TestWindowsSnapshot::encoded() const {
    return testwindows::dumpLine(toJSON());
}

std::optional<TestWindowsSnapshot> TestWindowsSnapshot::decode(std::string_view text) {
    auto object = testwindows::parseObject(text);
    return object ? fromJSON(*object) : std::nullopt;
}

} // namespace sashwright
