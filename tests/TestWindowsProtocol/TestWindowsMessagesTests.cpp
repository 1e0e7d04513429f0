/*
 * Checks the JSON messages of the test windows channel: requests that carry a sequence and an
 * action, snapshots that list windows with their state, and the channel's fixed names. Encoding
 * writes each message as one JSON line and leaves out optional fields that are absent. Decoding is
 * strict about types and integer ranges, ignores unknown keys, and rejects the whole message if
 * any part fails. The value types compare and hash by value, so they can be kept in unordered
 * sets.
 */
#include "TestWindowsProtocol/TestWindowsChannel.h"
#include "TestWindowsProtocol/TestWindowsRequest.h"
#include "TestWindowsProtocol/TestWindowsSnapshot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

namespace sashwright {
namespace {

using nlohmann::json;
using Action = TestWindowsRequest::Action;
using Kind = TestWindowState::Kind;

// Field order follows the snapshot JSON below: id, kind, x, y, width, height, visible,
// onActiveSpace, key, minimized, fullScreen.
TestWindowState sampleState(std::int64_t id, Kind kind = Kind::standard) {
    return {id, kind, 10.5, -20, 640, 480, true, true, false, false, true};
}

// Pins each channel string exactly, so a change to any of them fails here.
TEST(TestWindowsChannel, Constants) {
    EXPECT_EQ(TestWindowsChannel::bundleID, "com.brindlecove.strakel.testwindows");
    EXPECT_EQ(TestWindowsChannel::displayName, "Sashwright Test Windows");
    EXPECT_EQ(TestWindowsChannel::executable, "SashwrightTestWindows");
    EXPECT_EQ(TestWindowsChannel::requestNotification, "com.brindlecove.sashwright.testwindows.request");
    EXPECT_EQ(TestWindowsChannel::requestKey, "request");
    EXPECT_EQ(TestWindowsChannel::stateArgument, "--state");
}

TEST(TestWindowsRequest, ActionNamesAreTheCaseNamesAndMatchExactly) {
    const std::vector<std::pair<Action, std::string>> table = {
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
    };
    // name and actionNamed are inverses for every action in the table, and a whole encoded message
    // keeps the action.
    for (const auto& [action, text] : table) {
        EXPECT_EQ(TestWindowsRequest::name(action), text);
        EXPECT_EQ(TestWindowsRequest::actionNamed(text), action) << text;
        // A round trip through a whole message keeps the action.
        auto decoded = TestWindowsRequest::decode(TestWindowsRequest{7, action}.encoded());
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(decoded->action, action);
    }
    // Matching is exact: case, spelling and surrounding spaces all count, and the empty string
    // names no action.
    for (const char* wrong : {"Report", "REPORT", "minimise", "fullScreen", " open", "open ", ""}) {
        EXPECT_FALSE(TestWindowsRequest::actionNamed(wrong)) << wrong;
    }
}

TEST(TestWindowsRequest, EncodesOnlyThePresentFields) {
    // Absent optionals are left out of the JSON rather than written as null.
    EXPECT_EQ(TestWindowsRequest({1, Action::report}).toJSON(),
              json({{"sequence", 1}, {"action", "report"}}));

    TestWindowsRequest full{42, Action::move, 3, TestWindowSize{400, 300},
                            TestWindowFrame{10, 20.5, 800, 600}};
    // The expected text lists window, minSize and frame only because this request sets them.
    EXPECT_EQ(full.toJSON(), json::parse(R"({"sequence":42,"action":"move","window":3,
        "minSize":{"width":400.0,"height":300.0},"frame":{"x":10.0,"y":20.5,"width":800.0,"height":600.0}})"));
    // One line: the messages travel as JSON lines.
    EXPECT_EQ(full.encoded().find('\n'), std::string::npos);
}

TEST(TestWindowsRequest, RoundTrips) {
    // Negative and extreme sequences, zero sizes, a default frame and fractional coordinates must
    // all survive encoding and both decode paths.
    const std::vector<TestWindowsRequest> requests = {
        {0, Action::report},
        {1, Action::open, std::nullopt, TestWindowSize{500, 350}},
        {-5, Action::close, 9},
        {INT64_MAX, Action::move, 1, std::nullopt, TestWindowFrame{-100.25, 0, 1e6, 0.5}},
        {INT64_MIN, Action::showSheet, 0, TestWindowSize{0, 0}, TestWindowFrame{}},
    };
    for (const TestWindowsRequest& request : requests) {
        EXPECT_EQ(TestWindowsRequest::decode(request.encoded()), request) << request.encoded();
        EXPECT_EQ(TestWindowsRequest::fromJSON(request.toJSON()), request);
    }
}

TEST(TestWindowsRequest, DecodesMinimalMessageWithOptionalsAbsent) {
    auto request = TestWindowsRequest::decode(R"({"sequence": 1, "action": "report"})");
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, (TestWindowsRequest{1, Action::report}));
    EXPECT_FALSE(request->window);
    EXPECT_FALSE(request->minSize);
    EXPECT_FALSE(request->frame);
}

TEST(TestWindowsRequest, StrictDecoding) {
    struct Case {
        const char* text;
        bool decodes;
    };
    // Unknown keys at any level are ignored, and a null optional counts as absent. Sequence must
    // be a JSON integer within int64, so 1.0, 1.5, strings and booleans fail, as does
    // 9223372036854775808, one past the int64 maximum. Nested objects need every key, each as a
    // number. The top level must be a single object with nothing after it.
    const std::vector<Case> cases = {
        {R"({"sequence":1,"action":"report"})", true},
        {R"({"sequence":1,"action":"report","extra":[1,{"x":null}]})", true},
        {R"({"sequence":1,"action":"move","frame":{"x":1,"y":2,"width":3,"height":4}})", true},
        {R"({"sequence":1,"action":"open","minSize":{"width":3,"height":4,"depth":5}})", true},
        {R"({"sequence":1,"action":"report","window":null})", true},
        {R"({"sequence":1,"action":"jump"})", false},
        {R"({"sequence":1,"action":"Report"})", false},
        {R"({"sequence":1})", false},
        {R"({"action":"report"})", false},
        {R"({"sequence":"1","action":"report"})", false},
        {R"({"sequence":1.0,"action":"report"})", false},
        {R"({"sequence":1.5,"action":"report"})", false},
        {R"({"sequence":true,"action":"report"})", false},
        {R"({"sequence":9223372036854775808,"action":"report"})", false},
        {R"({"sequence":1,"action":3})", false},
        {R"({"sequence":1,"action":"close","window":"3"})", false},
        {R"({"sequence":1,"action":"close","window":3.5})", false},
        {R"({"sequence":1,"action":"open","minSize":{"width":3}})", false},
        {R"({"sequence":1,"action":"open","minSize":[3,4]})", false},
        {R"({"sequence":1,"action":"move","frame":{"x":1,"y":2,"width":3,"height":"4"}})", false},
        {R"({"sequence":1,"action":"move","frame":{"x":1,"y":2,"width":3}})", false},
        {R"([{"sequence":1,"action":"report"}])", false},
        {R"({"sequence":1,"action":"report"} trailing)", false},
        {R"({"sequence":1,"action":"report")", false},
        {"", false},
        {"null", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TestWindowsRequest::decode(c.text).has_value(), c.decodes) << c.text;
    }
}

TEST(TestWindowsSnapshot, EncodesOptionalsOnlyWhenPresent) {
    // With no created value, no error and an empty window list, only the four required keys are
    // written.
    TestWindowsSnapshot bare{3, 1234, false, std::nullopt, std::nullopt, {}};
    EXPECT_EQ(bare.toJSON(), json::parse(R"({"sequence":3,"pid":1234,"active":false,"windows":[]})"));

    // Each window is written with every field, its kind given by name.
    TestWindowsSnapshot full{4, 99, true, 2, "no window 8", {sampleState(2, Kind::dialog)}};
    json expected = json::parse(R"({"sequence":4,"pid":99,"active":true,"created":2,"error":"no window 8",
        "windows":[{"id":2,"kind":"dialog","x":10.5,"y":-20.0,"width":640.0,"height":480.0,"visible":true,
                    "onActiveSpace":true,"key":false,"minimized":false,"fullScreen":true}]})");
    EXPECT_EQ(full.toJSON(), expected);
}

TEST(TestWindowsSnapshot, RoundTripsEveryKind) {
    // Extreme sequence and pid values and an empty but present error must survive the round trip.
    TestWindowsSnapshot snapshot{INT64_MAX, INT32_MIN, true, 5, "", {}};
    for (Kind kind : {Kind::standard, Kind::minSize, Kind::sheet, Kind::dialog, Kind::panel}) {
        // Ids count up from 0 as windows are added, and each kind's name maps back to the kind.
        snapshot.windows.push_back(sampleState(static_cast<std::int64_t>(snapshot.windows.size()), kind));
        EXPECT_EQ(TestWindowState::kindNamed(TestWindowState::name(kind)), kind);
    }
    EXPECT_EQ(TestWindowsSnapshot::decode(snapshot.encoded()), snapshot);
}

TEST(TestWindowsSnapshot, WindowAnswersTheFirstMatch) {
    TestWindowState first = sampleState(3);
    TestWindowState second = sampleState(3, Kind::panel);
    TestWindowsSnapshot snapshot{1, 1, true, std::nullopt, std::nullopt, {sampleState(1), first, second}};
    // Lookup by id returns the first window with that id, and nothing for an id with no window.
    EXPECT_EQ(snapshot.window(3), first);
    EXPECT_EQ(snapshot.window(1), sampleState(1));
    EXPECT_FALSE(snapshot.window(2));
}

TEST(TestWindowsSnapshot, InvalidUtf8InAnErrorTextStillEncodes) {
    // The error text holds a byte that is not valid UTF-8; encoding must still produce a decodable
    // message, and only the readable prefix is asserted.
    TestWindowsSnapshot snapshot{1, 1, true, std::nullopt, std::string("bad \xff byte"), {}};
    auto decoded = TestWindowsSnapshot::decode(snapshot.encoded());
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->error);
    EXPECT_NE(decoded->error->find("bad "), std::string::npos);
}

TEST(TestWindowsSnapshot, StrictDecoding) {
    const std::string window =
        R"({"id":1,"kind":"standard","x":0,"y":0,"width":1,"height":1,"visible":true,"onActiveSpace":true,)"
        R"("key":true,"minimized":false,"fullScreen":false})";
    struct Case {
        std::string text;
        bool decodes;
    };
    // Snapshots need sequence, pid, active and windows. Pid must fit a 32-bit signed integer, so
    // 2147483648 and -2147483649, one past each end, fail. Active must be a JSON boolean rather
    // than 1, created must be an integer, and error must be a string.
    const std::vector<Case> cases = {
        {R"({"sequence":1,"pid":2,"active":true,"windows":[]})", true},
        {R"({"sequence":1,"pid":2,"active":true,"windows":[)" + window + "]}", true},
        {R"({"sequence":1,"pid":2,"active":true,"created":4,"error":"x","windows":[],"more":1})", true},
        {R"({"sequence":1,"pid":2,"active":true})", false},
        {R"({"sequence":1,"pid":2,"active":true,"windows":{}})", false},
        {R"({"sequence":1,"pid":2,"active":1,"windows":[]})", false},
        {R"({"sequence":1,"pid":2147483648,"active":true,"windows":[]})", false},
        {R"({"sequence":1,"pid":-2147483649,"active":true,"windows":[]})", false},
        {R"({"sequence":1,"pid":2,"active":true,"created":"4","windows":[]})", false},
        {R"({"sequence":1,"pid":2,"active":true,"error":7,"windows":[]})", false},
        {R"({"pid":2,"active":true,"windows":[]})", false},
        // One bad window spoils the whole snapshot: no partial record.
        {R"({"sequence":1,"pid":2,"active":true,"windows":[)" + window + ",3]}", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TestWindowsSnapshot::decode(c.text).has_value(), c.decodes) << c.text;
    }
}

TEST(TestWindowState, EveryFieldIsRequiredWithItsType) {
    const json valid = sampleState(1).toJSON();
    ASSERT_EQ(TestWindowState::fromJSON(valid), sampleState(1));
    // Drops each key in turn, then replaces it with an array, and expects either change to reject
    // the state.
    for (const auto& [key, _] : valid.items()) {
        json missing = valid;
        missing.erase(key);
        EXPECT_FALSE(TestWindowState::fromJSON(missing)) << "without " << key;
        json wrongType = valid;
        wrongType[key] = json::array();
        EXPECT_FALSE(TestWindowState::fromJSON(wrongType)) << "wrong type for " << key;
    }
    // Kind names must match in case.
    json unknownKind = valid;
    unknownKind["kind"] = "Standard";
    EXPECT_FALSE(TestWindowState::fromJSON(unknownKind));
    // A number is not taken as a boolean.
    json integerBoolean = valid;
    integerBoolean["visible"] = 1;
    EXPECT_FALSE(TestWindowState::fromJSON(integerBoolean));
}

TEST(TestWindowValues, CompareAndHashByValue) {
    // Equal values collapse in each set while swapped fields stay distinct, so equality depends on
    // field order, not just on which numbers appear.
    std::unordered_set<TestWindowFrame> frames = {{1, 2, 3, 4}, {1, 2, 3, 4}, {4, 3, 2, 1}};
    EXPECT_EQ(frames.size(), 2U);
    std::unordered_set<TestWindowSize> sizes = {{1, 2}, {1, 2}, {2, 1}};
    EXPECT_EQ(sizes.size(), 2U);
    std::unordered_set<TestWindowState> states = {sampleState(1), sampleState(1), sampleState(2)};
    EXPECT_EQ(states.size(), 2U);
}

} // namespace
} // namespace sashwright
