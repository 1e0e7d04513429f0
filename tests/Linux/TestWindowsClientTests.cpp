/*
 * Tests the test-window helper process against a live X server and window manager. X11Windows
 * reads the properties, frames and client list that X actually shows. The fixture launches one
 * client per test. Each test opens windows by request, whose replies give the new window's number,
 * then compares the client's reported snapshots with what X shows. Further tests cover malformed
 * requests, close requests from outside, and the two ways the process ends.
 */
#include "Platforms/Linux/X11Windows.h"
#include "TestWindowsProtocol/TestWindowsChannel.h"
#include "tests/Linux/X11TestSupport.h"

#include <gtest/gtest.h>

namespace sashwright::testing {
namespace {

using Action = TestWindowsRequest::Action;
using Kind = TestWindowState::Kind;

class TestWindowsClientTest : public X11Test {
protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Launched only after the base setup succeeded; tests then assume client is set.
        client = launchTestWindows();
        ASSERT_TRUE(client) << "sashwright-test-windows did not start";
    }

    // On failure the EXPECT records it and an empty frame is returned, so the comparison fails
    // instead of dereferencing nothing.
    TestWindowFrame frameOf(xcb_window_t window) {
        auto frame = X11Windows(*x11).frame(window);
        EXPECT_TRUE(frame);
        return frame ? TestWindowFrame{double(frame->x), double(frame->y), double(frame->width),
                                       double(frame->height)}
                     : TestWindowFrame{};
    }

    static TestWindowFrame frameIn(const TestWindowState& state) {
        return {state.x, state.y, state.width, state.height};
    }

    std::unique_ptr<TestWindowsClient> client;
};

TEST_F(TestWindowsClientTest, OpensEveryKindWithItsWindowProperties) {
    ASSERT_EQ(client->open(), 1);
    // Window numbers are handed out in opening order, 1 onward; this one asks for a 500 by 450
    // minimum size.
    ASSERT_EQ(client->open(Action::open, std::nullopt, TestWindowSize{500, 450}), 2);
    ASSERT_EQ(client->open(Action::showDialog), 3);
    ASSERT_EQ(client->open(Action::showPanel), 4);
    // The sheet is attached to window 1.
    ASSERT_EQ(client->open(Action::showSheet, 1), 5);
    auto snapshot = client->send(Action::report);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->pid, client->pid());
    ASSERT_EQ(snapshot->windows.size(), 5U);

    X11Windows windows(*x11);
    struct Expected {
        Kind kind;
        X11WindowType type;
    };
    const Expected expected[] = {{Kind::standard, X11WindowType::normal},
                                 {Kind::minSize, X11WindowType::normal},
                                 {Kind::dialog, X11WindowType::dialog},
                                 {Kind::panel, X11WindowType::utility},
                                 {Kind::sheet, X11WindowType::dialog}};
    for (std::int64_t id = 1; id <= 5; ++id) {
        SCOPED_TRACE("window " + std::to_string(id));
        // Dereferenced directly: all five windows were just counted in the snapshot.
        const TestWindowState state = *snapshot->window(id);
        EXPECT_EQ(state.kind, expected[id - 1].kind);
        EXPECT_TRUE(state.visible);
        EXPECT_TRUE(state.onActiveSpace);
        EXPECT_FALSE(state.minimized);
        EXPECT_FALSE(state.fullScreen);
        const xcb_window_t xid = xidOf(*client, id);
        ASSERT_NE(xid, static_cast<xcb_window_t>(XCB_NONE));
        EXPECT_EQ(windows.windowClass(xid)->className, TestWindowsChannel::bundleID);
        // A missing type reads as desktop, which no expected entry uses, so it fails rather than
        // passing silently.
        EXPECT_EQ(windows.type(xid).value_or(X11WindowType::desktop), expected[id - 1].type);
        EXPECT_EQ(windows.pid(xid).value_or(0), static_cast<std::uint32_t>(client->pid()));
        // Snapshots report the outer frame the window manager gives, in root coordinates.
        EXPECT_EQ(frameIn(state), frameOf(xid));
    }
    // The requested minimum reaches the size hints exactly.
    EXPECT_EQ(windows.sizeHints(xidOf(*client, 2))->minimum, (X11Size{500, 450}));
    // The sheet is transient for the window it was opened on.
    EXPECT_EQ(windows.transientFor(xidOf(*client, 5)).value_or(XCB_NONE), xidOf(*client, 1));
}

TEST_F(TestWindowsClientTest, CarriesOutWindowActions) {
    ASSERT_EQ(client->open(), 1);
    ASSERT_EQ(client->open(), 2);

    auto focused = client->send(Action::focus, 1);
    ASSERT_TRUE(focused);
    EXPECT_TRUE(focused->active);
    EXPECT_TRUE(focused->window(1)->key);
    EXPECT_FALSE(focused->window(2)->key);

    const TestWindowFrame target{100, 80, 700, 500};
    auto moved = client->send(Action::move, 1, std::nullopt, target);
    ASSERT_TRUE(moved);
    EXPECT_EQ(frameIn(*moved->window(1)), target);

    auto minimized = client->send(Action::minimize, 1);
    ASSERT_TRUE(minimized);
    EXPECT_TRUE(minimized->window(1)->minimized);
    EXPECT_FALSE(minimized->window(1)->visible);
    // A minimized window is neither visible nor key.
    EXPECT_FALSE(minimized->window(1)->key);

    auto restored = client->send(Action::restore, 1);
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->window(1)->minimized);
    EXPECT_TRUE(restored->window(1)->visible);
    // Restoring brings back the frame set before minimizing.
    EXPECT_EQ(frameIn(*restored->window(1)), target);

    auto full = client->send(Action::enterFullScreen, 1);
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->window(1)->fullScreen);
    // Full screen covers the whole desktop from its origin.
    EXPECT_EQ(frameIn(*full->window(1)),
              (TestWindowFrame{0, 0, double(desktop->width()), double(desktop->height())}));

    auto back = client->send(Action::exitFullScreen, 1);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->window(1)->fullScreen);
    // Leaving full screen returns to the frame held before it.
    EXPECT_EQ(frameIn(*back->window(1)), target);

    const xcb_window_t closing = xidOf(*client, 2);
    auto closed = client->send(Action::close, 2);
    ASSERT_TRUE(closed);
    // The closed window is gone both from the reply and from the window manager's client list.
    EXPECT_FALSE(closed->window(2));
    const auto clients = X11Windows(*x11).clients();
    EXPECT_EQ(std::count(clients.begin(), clients.end(), closing), 0);
}

TEST_F(TestWindowsClientTest, MinimumSizeIsEnforcedByTheWindowManager) {
    ASSERT_EQ(client->open(Action::open, std::nullopt, TestWindowSize{500, 450}), 1);
    const xcb_window_t xid = xidOf(*client, 1);
    // Frame extents are read first, because the reported frame includes the decorations: with left
    // and right of 2 each, a 500 minimum width reports as 504.
    auto extents = X11Windows(*x11).frameExtents(xid);
    ASSERT_TRUE(extents);
    // The requested 300 by 300 is below the minimum, so the position is kept but the size is
    // raised.
    auto moved = client->send(Action::move, 1, std::nullopt, TestWindowFrame{10, 20, 300, 300});
    ASSERT_TRUE(moved);
    const TestWindowState state = *moved->window(1);
    EXPECT_EQ(state.x, 10);
    EXPECT_EQ(state.y, 20);
    EXPECT_EQ(state.width, 500 + extents->left + extents->right);
    EXPECT_EQ(state.height, 450 + extents->top + extents->bottom);
}

TEST_F(TestWindowsClientTest, AnswersEveryLineEvenWhenItCannotBeCarriedOut) {
    ASSERT_EQ(client->open(), 1);
    struct Case {
        std::string line;
        std::int64_t sequence;
        std::string error;
    };
    // Every line is answered with its sequence and an error; a line that cannot be parsed is
    // answered with sequence 0.
    const std::vector<Case> cases = {
        {R"({"sequence":50,"action":"focus","window":9})", 50, "no window 9"},
        {R"({"sequence":51,"action":"minimize"})", 51, "minimize needs a window"},
        {R"({"sequence":52,"action":"move","window":1})", 52, "move needs a frame"},
        {R"({"sequence":53,"action":"showSheet","window":7})", 53, "no window 7"},
        {R"({"sequence":54,"action":"fly"})", 54, "invalid request"},
        {"not json at all", 0, "invalid request"},
    };
    for (const Case& c : cases) {
        auto snapshot = client->sendLine(c.line, c.sequence);
        ASSERT_TRUE(snapshot) << c.line;
        EXPECT_EQ(snapshot->error, c.error) << c.line;
        // Failed requests change nothing: the one window stays.
        EXPECT_EQ(snapshot->windows.size(), 1U) << c.line;
    }
    // Requests after the failures are still carried out.
    EXPECT_EQ(client->open(), 2);
}

TEST_F(TestWindowsClientTest, ClosesWhenTheWindowManagerAsks) {
    ASSERT_EQ(client->open(), 1);
    // The close request goes to the client, which closes the window itself, so the report is
    // polled until it is empty.
    ASSERT_FALSE(X11Windows(*x11).close(xidOf(*client, 1)));
    EXPECT_TRUE(waitUntil([&] {
        auto snapshot = client->send(Action::report);
        return snapshot && snapshot->windows.empty();
    }));
}

TEST_F(TestWindowsClientTest, QuitsOnRequestAndAtEndOfInput) {
    ASSERT_EQ(client->open(), 1);
    auto last = client->send(Action::quit);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->windows.empty());
    // Quit answers with an empty window list before the process exits with status 0 within 5
    // seconds.
    EXPECT_EQ(client->process().wait(5), 0);

    auto second = launchTestWindows();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->open(), 1);
    // Closing the client's input also ends it cleanly, after which X lists no client windows.
    second->process().closeInput();
    EXPECT_EQ(second->process().wait(5), 0);
    EXPECT_TRUE(waitUntil([&] { return X11Windows(*x11).clients().empty(); }));
}

} // namespace
} // namespace sashwright::testing
