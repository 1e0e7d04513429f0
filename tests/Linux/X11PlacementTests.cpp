// The tiling session on the real X11 backend: what a new window costs the program in round
// trips to the server and frame requests, and what a repair pass costs.

#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/TilingSession.h"
#include "tests/Linux/X11AdapterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>

namespace sashwright::testing {
namespace {

class X11PlacementTest : public X11AdapterTest {
protected:
    void SetUp() override {
        X11AdapterTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        client = launchTestWindows();
        ASSERT_TRUE(client);
        ASSERT_EQ(client->open(), 1);
        ASSERT_TRUE(handleOf(*client, 1));

        // Everything but windows, workspace and displays stays in memory.
        const auto rest = simulated.platform();
        platform.emplace(Platform{loop, adapters->windows(), adapters->workspace(), adapters->displays(),
                                  adapters->input(), rest.processes, rest.log, rest.preferences,
                                  rest.foreignPreferences, adapters->hotKeys(), rest.keyEvents, rest.shell});
        session = std::make_unique<TilingSession>(
            ManagedApps::allApps(), [](const DisplayID&) { return LayoutPreference::defaultValue(); },
            [](const std::string&) { return false; }, false, TilingSettings{8},
            MinimumSizeStore(std::filesystem::path(desktop->directory()) / "minimum-sizes.json"), *platform);
        session->observer()->start();
        ASSERT_TRUE(pumpUntil([&] { return x11->counters().frameRequests > 0; }));
        loop.runFor(0.6);
    }

    void TearDown() override {
        session.reset();
        X11AdapterTest::TearDown();
    }

    std::unique_ptr<TestWindowsClient> client;
    SimulatedDesktop simulated;
    std::optional<Platform> platform;
    std::unique_ptr<TilingSession> session;
};

// From the window manager listing a new window to the program's frame request: the window
// is read once (and what else changed with it, together), and each frame is one request.
TEST_F(X11PlacementTest, ANewWindowCostsOneFrameRequestPerChangedTile) {
    for (int id = 2; id <= 5; ++id) {
        SCOPED_TRACE("window " + std::to_string(id));
        const auto trips = x11->counters().roundTrips;
        const auto requests = x11->counters().frameRequests;
        // Only the new window's frame changes at the fifth: the grid is full at four.
        ASSERT_EQ(client->open(), id);
        ASSERT_TRUE(pumpUntil([&] { return x11->counters().frameRequests > requests; }));
        // How many depends on how the server's events fall into batches, which load changes:
        // the figure is shown, not judged (three on an idle machine).
        const auto cost = x11->counters().roundTrips - trips;
        std::cerr << "window " << id << ": " << cost << " round trips before its frame request\n";
        loop.runFor(0.6);
        const auto newWindow = handleOf(*client, id);
        ASSERT_TRUE(newWindow);
        // The new window and the one whose tile it splits; the fifth shares a tile and moves
        // nothing else.
        EXPECT_EQ(x11->counters().frameRequests - requests, id == 5 ? 1U : 2U)
            << "one request for each window whose tile changed";
    }
    EXPECT_TRUE(simulated.log().errors().empty());
    for (const auto& line : simulated.log().messages("controller")) {
        EXPECT_EQ(line.find("re-applying"), std::string::npos) << line;
    }
}

// The frame a client moves with is found without asking twice where the window manager put the
// client on top, and by climbing where it did not: either way it is the root's child that holds
// the client.
TEST_F(X11PlacementTest, EachClientMovesWithTheRootsChildThatHoldsIt) {
    ASSERT_EQ(client->open(), 2);
    ASSERT_TRUE(handleOf(*client, 2));
    xcb_connection_t* c = x11->connection();
    auto parentOf = [&](xcb_window_t window) -> xcb_window_t {
        X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        return tree ? tree->parent : XCB_NONE;
    };
    const auto clients = adapters->clients().all();
    ASSERT_EQ(clients.size(), 2U);
    for (const X11Client& listed : clients) {
        SCOPED_TRACE(listed.window);
        EXPECT_EQ(parentOf(listed.topLevel), x11->root());
        xcb_window_t ancestor = listed.window;
        while (ancestor != XCB_NONE && ancestor != x11->root() && ancestor != listed.topLevel) {
            ancestor = parentOf(ancestor);
        }
        EXPECT_EQ(ancestor, listed.topLevel) << "it holds the client";
    }
}

} // namespace
} // namespace sashwright::testing
