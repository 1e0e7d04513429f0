/*
 * Tests X11EventHub, which drains a connection's events from a PollRunLoop, hands each to its
 * listeners and then runs its afterDrain actions once per drained batch. A second connection
 * changes root properties to produce PropertyNotify events. The tests check event order, cancelled
 * subscriptions, events a round trip already pulled into xcb's queue, a listener that runs a
 * nested loop, and a lost server ending the watch.
 */
#include "Platforms/Linux/X11EventHub.h"
#include "tests/Linux/PollRunLoop.h"
#include "tests/Linux/X11TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sashwright::testing {
namespace {

class X11EventHubTest : public X11Test {
protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Without watching the root, the other client's property changes would produce no events
        // on this connection.
        x11->watchRoot();
        hub = std::make_unique<X11EventHub>(*x11, loop, loop);
        other = X11Connection::open(desktop->display());
        ASSERT_TRUE(other);
    }

    void TearDown() override {
        hub.reset();
        other.reset();
        X11Test::TearDown();
    }

    // Changes a root property from another client: one PropertyNotify each.
    void touch(const std::string& property) {
        const std::uint32_t value = 1;
        xcb_change_property(other->connection(), XCB_PROP_MODE_REPLACE, other->root(), other->atom(property),
                            XCB_ATOM_CARDINAL, 32, 1, &value);
        // sync waits until the server has taken the change, so the event exists before the test
        // starts pumping.
        other->sync();
    }

    std::string nameOf(const xcb_generic_event_t& event) {
        // Only property notifies carry an atom; any other event yields an empty name, which the
        // listeners' prefix check drops.
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
            return {};
        }
        return x11->atomName(reinterpret_cast<const xcb_property_notify_event_t&>(event).atom);
    }

    PollRunLoop loop;
    std::unique_ptr<X11EventHub> hub;
    std::unique_ptr<X11Connection> other;
};

TEST_F(X11EventHubTest, EventsArriveInOrderAndEachBatchEndsOnce) {
    std::vector<std::string> seen;
    Subscription listening = hub->listen([&](const xcb_generic_event_t& event) {
        if (auto name = nameOf(event); name.starts_with("_SASHWRIGHT_HUB_")) {
            seen.push_back(name);
        }
    });
    std::vector<std::size_t> batches;
    Subscription after = hub->afterDrain([&] { batches.push_back(seen.size()); });

    touch("_SASHWRIGHT_HUB_A");
    touch("_SASHWRIGHT_HUB_B");
    touch("_SASHWRIGHT_HUB_C");
    ASSERT_TRUE(loop.runUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"_SASHWRIGHT_HUB_A", "_SASHWRIGHT_HUB_B", "_SASHWRIGHT_HUB_C"}));
    ASSERT_FALSE(batches.empty());
    // batches records seen's size at the end of each drain, so the last entry is 3 only if the
    // afterDrain action ran after all three listener calls.
    EXPECT_EQ(batches.back(), 3U) << "the batch's actions run after its events";

    // Ended subscriptions hear nothing more.
    listening.cancel();
    after.cancel();
    const auto batchCount = batches.size();
    touch("_SASHWRIGHT_HUB_D");
    loop.runFor(0.1);
    EXPECT_EQ(seen.size(), 3U);
    EXPECT_EQ(batches.size(), batchCount);
}

TEST_F(X11EventHubTest, EventsAReplyPulledIntoXcbsQueueAreHandedOutBeforeTheLoopWaits) {
    std::vector<std::string> seen;
    Subscription listening = hub->listen([&](const xcb_generic_event_t& event) {
        if (auto name = nameOf(event); name.starts_with("_SASHWRIGHT_HUB_")) {
            seen.push_back(name);
        }
    });
    touch("_SASHWRIGHT_HUB_PULLED");
    // A round trip outside any drain (a timer's read) reads the event along with its reply.
    ASSERT_TRUE(x11->sync());
    // A zero timeout only polls: false means nothing more is on the descriptor, so the loop can
    // reach the event only by checking xcb's queue before it waits.
    ASSERT_FALSE(x11->waitReadable(0)) << "the event sits in xcb's queue, not on the descriptor";
    loop.runOnce(0);
    EXPECT_EQ(seen, (std::vector<std::string>{"_SASHWRIGHT_HUB_PULLED"})) << "no wait, no timer";
}

TEST_F(X11EventHubTest, ANestedEventLoopKeepsTheEventsForTheDrainUnderWay) {
    std::vector<std::string> seen;
    bool nested = false;
    bool readableInside = true;
    Subscription listening = hub->listen([&](const xcb_generic_event_t& event) {
        const std::string name = nameOf(event);
        if (!name.starts_with("_SASHWRIGHT_HUB_")) {
            return;
        }
        seen.push_back(name);
        // Only the first event opens the nested loop; the next two must wait until this listener
        // returns.
        if (!nested) {
            nested = true;
            // As if the listener opened a dialog: the loop runs while more events come.
            touch("_SASHWRIGHT_HUB_2");
            touch("_SASHWRIGHT_HUB_3");
            loop.runFor(0.1);
            readableInside = x11->waitReadable(0);
            EXPECT_EQ(seen.size(), 1U) << "nothing is handled inside the listener";
        }
    });
    touch("_SASHWRIGHT_HUB_1");
    ASSERT_TRUE(loop.runUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"_SASHWRIGHT_HUB_1", "_SASHWRIGHT_HUB_2", "_SASHWRIGHT_HUB_3"}));
    EXPECT_FALSE(readableInside) << "the events were read, so the loop was not woken for them again";
}

TEST_F(X11EventHubTest, ABrokenConnectionEndsTheWatchAfterOneLastRound) {
    int rounds = 0;
    Subscription after = hub->afterDrain([&] { ++rounds; });
    desktop.reset(); // the X server goes away
    // Dropping the desktop ends the X server, so the connection breaks and the hub should stop
    // watching.
    ASSERT_TRUE(loop.runUntil([&] { return !hub->isWatching(); }));
    EXPECT_TRUE(x11->hasError());
    EXPECT_GE(rounds, 1);
    const int before = rounds;
    // Once the watch has ended, another 0.3 seconds of looping must not run another afterDrain
    // round.
    loop.runFor(0.3);
    EXPECT_EQ(rounds, before);
}

} // namespace
} // namespace sashwright::testing
