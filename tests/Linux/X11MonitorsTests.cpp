#include "Platforms/Linux/X11Monitors.h"
#include "tests/Linux/X11TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace sashwright::testing {
namespace {

std::vector<std::uint8_t> sampleEdid() {
    std::vector<std::uint8_t> edid = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
    for (int i = 0; i < 120; ++i) {
        edid.push_back(static_cast<std::uint8_t>(i));
    }
    return edid;
}

TEST(X11MonitorIdentifier, FallsBackToTheNumberWithoutEdid) {
    EXPECT_EQ(X11Monitors::identifier({}, 5), "display-5");
    EXPECT_EQ(X11Monitors::identifier({}, 1), "display-1");
}

TEST(X11MonitorIdentifier, IsANameBasedUuidOfTheEdid) {
    const std::string id = X11Monitors::identifier(sampleEdid(), 1);
    // SHA-1 of the program's namespace followed by the EDID bytes, as version 5.
    EXPECT_EQ(id, "E3C6BF01-9808-55E9-A8F5-4BC78F91A5AC");
    // Upper-case 8-4-4-4-12 hexadecimal, version 5, RFC 4122 variant.
    ASSERT_EQ(id.size(), 36U);
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(id[i], '-') << i;
        } else {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'A' && id[i] <= 'F'))
                << i;
        }
    }
    EXPECT_EQ(id[14], '5');
    EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos);
    // Stable: independent of the number; different monitors differ.
    EXPECT_EQ(X11Monitors::identifier(sampleEdid(), 7), id);
    std::vector<std::uint8_t> other = sampleEdid();
    other[12] ^= 1;
    EXPECT_NE(X11Monitors::identifier(other, 1), id);
}

TEST(X11MonitorUsableArea, StrutsCutOnlyTheMonitorsTheyReach) {
    const X11Rect left{0, 0, 800, 1000};
    const X11Rect right{800, 0, 800, 1000};
    X11Strut bottomOfRight;
    bottomOfRight.bottom = 30;
    bottomOfRight.bottomStartX = 800;
    bottomOfRight.bottomEndX = 1599;
    X11Strut topEverywhere;
    topEverywhere.top = 25;
    topEverywhere.topStartX = 0;
    topEverywhere.topEndX = 1599;
    X11Strut leftEdge;
    leftEdge.left = 48;
    leftEdge.leftStartY = 0;
    leftEdge.leftEndY = 999;
    X11Strut rightEdgeLowerHalf;
    rightEdgeLowerHalf.right = 60;
    rightEdgeLowerHalf.rightStartY = 500;
    rightEdgeLowerHalf.rightEndY = 999;

    struct Case {
        const char* name;
        X11Rect area;
        std::vector<X11Strut> struts;
        X11Rect expected;
    };
    const std::vector<Case> cases = {
        {"no struts", left, {}, left},
        {"bottom strut of the other monitor", left, {bottomOfRight}, left},
        {"bottom strut of this monitor", right, {bottomOfRight}, {800, 0, 800, 970}},
        {"top strut across both", left, {topEverywhere}, {0, 25, 800, 975}},
        {"two struts", right, {topEverywhere, bottomOfRight}, {800, 25, 800, 945}},
        {"left edge strut misses the right monitor", right, {leftEdge}, right},
        {"left edge strut", left, {leftEdge}, {48, 0, 752, 1000}},
        {"partial right strut still reaches", right, {rightEdgeLowerHalf}, {800, 0, 740, 1000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11Monitors::withoutStruts(c.area, c.struts, 1600, 1000), c.expected) << c.name;
    }
}

using X11MonitorsTest = X11Test;

TEST_F(X11MonitorsTest, OneScreenIsOneMonitor) {
    auto monitors = X11Monitors(*x11).current();
    ASSERT_EQ(monitors.size(), 1U);
    EXPECT_EQ(monitors[0].id, "display-1");
    EXPECT_EQ(monitors[0].name, "screen");
    EXPECT_EQ(monitors[0].frame, (X11Rect{0, 0, 1600, 1000}));
    EXPECT_EQ(monitors[0].usable, monitors[0].frame);
}

class X11TwoMonitorsTest : public X11Test {
protected:
    XvfbOptions desktopOptions() const override {
        XvfbOptions options;
        options.twoMonitors = true;
        return options;
    }

    // A dock along the bottom of the right monitor, as a panel would be.
    void addDock() {
        xcb_connection_t* c = x11->connection();
        const xcb_window_t dock = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, dock, x11->root(), 800, 970, 800, 30, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t type = x11->ewmh()->_NET_WM_WINDOW_TYPE_DOCK;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, x11->ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM,
                            32, 1, &type);
        const std::uint32_t strut[12] = {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 800, 1599};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, x11->ewmh()->_NET_WM_STRUT_PARTIAL,
                            XCB_ATOM_CARDINAL, 32, 12, strut);
        xcb_map_window(c, dock);
        x11->flush();
    }
};

TEST_F(X11TwoMonitorsTest, MonitorsSideBySide) {
    auto monitors = X11Monitors(*x11).current();
    ASSERT_EQ(monitors.size(), 2U);
    EXPECT_EQ(monitors[0].name, "left");
    EXPECT_EQ(monitors[0].id, "display-1");
    EXPECT_EQ(monitors[0].frame, (X11Rect{0, 0, 800, 1000}));
    EXPECT_EQ(monitors[1].name, "right");
    EXPECT_EQ(monitors[1].id, "display-2");
    EXPECT_EQ(monitors[1].frame, (X11Rect{800, 0, 800, 1000}));
    for (const X11Monitor& monitor : monitors) {
        EXPECT_EQ(monitor.usable, monitor.frame) << monitor.name;
    }
}

TEST_F(X11TwoMonitorsTest, ADockTakesItsStripFromTheUsableArea) {
    X11Monitors monitors(*x11);
    addDock();
    ASSERT_TRUE(waitUntil([&] {
        auto current = monitors.current();
        return current.size() == 2 && current[1].usable == X11Rect{800, 0, 800, 970};
    }));
    // openbox's _NET_WORKAREA is one rectangle for the whole screen, so the strip is taken from
    // the left monitor too.
    EXPECT_EQ(monitors.current()[0].usable, (X11Rect{0, 0, 800, 970}));
}

TEST_F(X11TwoMonitorsTest, ReportsMonitorChanges) {
    X11Monitors monitors(*x11);
    monitors.watch();
    x11->watchRoot();
    ASSERT_TRUE(x11->sync());
    x11->drainEvents([](const xcb_generic_event_t&) {});

    ASSERT_EQ(desktop->run({"xrandr", "--delmonitor", "right"}), 0);
    bool changed = false;
    EXPECT_TRUE(waitUntil([&] {
        x11->waitReadable(0.02);
        x11->drainEvents(
            [&](const xcb_generic_event_t& event) { changed = changed || monitors.isChange(event); });
        return changed;
    }));
    EXPECT_EQ(monitors.current().size(), 1U);
}

} // namespace
} // namespace sashwright::testing
