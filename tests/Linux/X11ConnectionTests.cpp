/*
 * Checks X11Connection against a live test display: opening a display with no server, the window
 * manager check as openbox stops and restarts, atom interning and naming, and a second
 * connection's root property change arriving as an event through this connection's descriptor.
 */
#include "tests/Linux/X11TestSupport.h"

#include <gtest/gtest.h>

namespace sashwright::testing {
namespace {

using X11ConnectionTest = X11Test;

TEST(X11ConnectionOpen, NoServerGivesNothing) {
    EXPECT_EQ(X11Connection::open(":1999"), nullptr);
}

TEST_F(X11ConnectionTest, TrustFollowsTheWindowManager) {
    EXPECT_TRUE(x11->hasWindowManager());
    EXPECT_EQ(x11->windowManagerName(), "Openbox");

    desktop->stopWindowManager();
    // openbox leaves its root property behind; the check window it names is gone.
    EXPECT_FALSE(x11->hasWindowManager());
    EXPECT_FALSE(x11->windowManagerName());

    ASSERT_TRUE(desktop->startWindowManager());
    EXPECT_TRUE(x11->hasWindowManager());
}

TEST_F(X11ConnectionTest, AtomsAreInternedOnceAndNamed) {
    const xcb_atom_t first = x11->atom("_SASHWRIGHT_TEST_ATOM");
    ASSERT_NE(first, static_cast<xcb_atom_t>(XCB_ATOM_NONE));
    EXPECT_EQ(x11->atom("_SASHWRIGHT_TEST_ATOM"), first);
    EXPECT_EQ(x11->atomName(first), "_SASHWRIGHT_TEST_ATOM");
    EXPECT_EQ(x11->atom("_NET_ACTIVE_WINDOW"), x11->ewmh()->_NET_ACTIVE_WINDOW);
}

TEST_F(X11ConnectionTest, DeliversRootEventsThroughItsDescriptor) {
    x11->watchRoot();
    ASSERT_TRUE(x11->sync());
    // Another client changes a root property; the change arrives as an event.
    auto other = X11Connection::open(desktop->display());
    ASSERT_TRUE(other);
    const xcb_atom_t property = other->atom("_SASHWRIGHT_PING");
    const std::uint32_t value = 7;
    xcb_change_property(other->connection(), XCB_PROP_MODE_REPLACE, other->root(), property,
                        XCB_ATOM_CARDINAL, 32, 1, &value);
    other->flush();

    bool seen = false;
    // Each round waits up to 0.05 seconds for the descriptor, then drains what xcb holds; seen
    // stays true once the property's notify has come, so later unrelated events can't clear it.
    ASSERT_TRUE(waitUntil([&] {
        x11->waitReadable(0.05);
        x11->drainEvents([&](const xcb_generic_event_t& event) {
            // The top bit of response_type marks events sent by a client, so it is masked off
            // before the type is compared.
            if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                seen = seen || reinterpret_cast<const xcb_property_notify_event_t&>(event).atom == property;
            }
        });
        return seen;
    }));
    EXPECT_GE(x11->fileDescriptor(), 0);
    EXPECT_FALSE(x11->hasError());
}

} // namespace
} // namespace sashwright::testing
