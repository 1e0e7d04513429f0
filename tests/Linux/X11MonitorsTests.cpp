/*
 * Tests how monitors are identified, how much of each monitor stays usable, and how changes to
 * either are reported. The first group calls the pure helpers `identifier`, `withoutStruts` and
 * `fromWorkAreas` with hand-built values. The rest runs `X11Monitors` against a live test desktop
 * that has one screen, or two side-by-side monitors in `X11TwoMonitorsTest`. On that desktop, dock
 * windows reserve edges, areas are published on the root window and RandR monitors are removed and
 * re-added. Each test builds its own `X11Monitors`. Tests that check change reports call `watch`
 * and drain the events already queued before they make the change they look for.
 */
#include "Platforms/Linux/X11Monitors.h"
#include "tests/Linux/X11TestSupport.h"

#include <xcb/xcb_icccm.h>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>

namespace sashwright::testing {
namespace {

// A fixed eight-byte start followed by the bytes 0 to 119, 128 bytes in all, so every run hashes
// the same input.
std::vector<std::uint8_t> sampleEdid() {
    std::vector<std::uint8_t> edid = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
    for (int i = 0; i < 120; ++i) {
        edid.push_back(static_cast<std::uint8_t>(i));
    }
    return edid;
}

TEST(X11MonitorIdentifier, FallsBackToTheNameWithoutEdid) {
    EXPECT_EQ(X11Monitors::identifier({}, "DP-1", 5), "display-DP-1");
    EXPECT_EQ(X11Monitors::identifier({}, "HDMI-A-0", 1), "display-HDMI-A-0");
    // With an empty name the number is used instead, so 5 gives "display-5".
    EXPECT_EQ(X11Monitors::identifier({}, "", 5), "display-5");
}

TEST(X11MonitorIdentifier, IsANameBasedUuidOfTheEdid) {
    const std::string id = X11Monitors::identifier(sampleEdid(), "DP-1", 1);
    // SHA-1 of the program's namespace followed by the EDID bytes, as version 5.
    EXPECT_EQ(id, "E3C6BF01-9808-55E9-A8F5-4BC78F91A5AC");
    // Upper-case 8-4-4-4-12 hexadecimal, version 5, RFC 4122 variant.
    ASSERT_EQ(id.size(), 36U);
    // The dashes sit at offsets 8, 13, 18 and 23, which splits the 32 hexadecimal digits into
    // groups of 8, 4, 4, 4 and 12.
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(id[i], '-') << i;
        } else {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'A' && id[i] <= 'F'))
                << i;
        }
    }
    // Offset 14 is the first digit of the third group, the version digit of a UUID.
    EXPECT_EQ(id[14], '5');
    // Offset 19 opens the fourth group; the RFC 4122 variant leaves its top two bits as 10, so the
    // digit can only be 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos);
    // Stable: independent of the number; different monitors differ.
    EXPECT_EQ(X11Monitors::identifier(sampleEdid(), "HDMI-1", 7), id);
    std::vector<std::uint8_t> other = sampleEdid();
    // Flipping one bit in one byte past the fixed start must change the id.
    other[12] ^= 1;
    EXPECT_NE(X11Monitors::identifier(other, "DP-1", 1), id);
}

// `withoutStruts` takes a monitor's frame, the struts and the whole screen's size (1600 by 1000
// here). It trims the frame by each strut whose span overlaps it.
TEST(X11MonitorUsableArea, StrutsCutOnlyTheMonitorsTheyReach) {
    const X11Rect left{0, 0, 800, 1000};
    const X11Rect right{800, 0, 800, 1000};
    // Each strut measures its depth from the edge of the whole screen, and its start and end give
    // the covered range along that edge, inclusive.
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
        // Traced cases: the bottom strut of 30 leaves the right monitor 1000 - 30 = 970 high. The
        // top strut of 25 and the bottom strut of 30 together leave y = 25 and a height of 1000 -
        // 25 - 30 = 945. The left strut of 48 gives x = 48 and a width of 800 - 48 = 752. The
        // right strut of 60 covers only rows 500 to 999, yet it still cuts the whole right monitor
        // to 800 - 60 = 740 wide. The left strut reaches only x = 48, so it never touches the
        // monitor that starts at 800.
        EXPECT_EQ(X11Monitors::withoutStruts(c.area, c.struts, 1600, 1000), c.expected) << c.name;
    }
}

TEST(X11MonitorUsableArea, PublishedAreasGoToTheMonitorsTheyCover) {
    const std::vector<X11Rect> frames = {{0, 0, 800, 1000}, {800, 0, 800, 1000}, {1600, 0, 640, 480}};
    // In any order; one per monitor, each within its monitor or a little beyond.
    const std::vector<X11Rect> areas = {{800, 32, 800, 968}, {0, 0, 800, 960}, {790, 0, 20, 10}};
    // The result follows the order of `frames`, not of `areas`: each area goes to the monitor it
    // belongs to.
    const auto usable = X11Monitors::fromWorkAreas(frames, areas);
    ASSERT_EQ(usable.size(), 3U);
    EXPECT_EQ(usable[0], (X11Rect{0, 0, 800, 960}));
    EXPECT_EQ(usable[1], (X11Rect{800, 32, 800, 968}));
    // The small area across the border of the first two monitors goes to neither, and nothing
    // reaches the third monitor. The third slot therefore stays empty, which leaves the struts to
    // decide for it.
    EXPECT_EQ(usable[2], std::nullopt) << "no area covers it: the struts decide";
    // With nothing published, every monitor gets an empty slot, one per frame.
    EXPECT_EQ(X11Monitors::fromWorkAreas(frames, {}), (std::vector<std::optional<X11Rect>>(3)));
}

using X11MonitorsTest = X11Test;

// The default desktop is one 1600 by 1000 screen without docks. It yields one monitor named
// "screen", and the whole frame is usable.
TEST_F(X11MonitorsTest, OneScreenIsOneMonitor) {
    auto monitors = X11Monitors(*x11).current();
    ASSERT_EQ(monitors.size(), 1U);
    EXPECT_EQ(monitors[0].id, "display-screen");
    EXPECT_EQ(monitors[0].name, "screen");
    EXPECT_EQ(monitors[0].frame, (X11Rect{0, 0, 1600, 1000}));
    EXPECT_EQ(monitors[0].usable, monitors[0].frame);
}

// The same desktop split into two 800 by 1000 monitors, "left" at x = 0 and "right" at x = 800.
class X11TwoMonitorsTest : public X11Test {
protected:
    XvfbOptions desktopOptions() const override {
        XvfbOptions options;
        options.twoMonitors = true;
        return options;
    }

    // A dock at `frame` reserving `strut` (as _NET_WM_STRUT_PARTIAL), as a panel would.
    void addDock(X11Rect frame, const std::array<std::uint32_t, 12>& strut) {
        // The window is created on the fixture's own connection, so it lives until that connection
        // closes.
        xcb_connection_t* c = x11->connection();
        const xcb_window_t dock = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, dock, x11->root(), static_cast<std::int16_t>(frame.x),
                          static_cast<std::int16_t>(frame.y), static_cast<std::uint16_t>(frame.width),
                          static_cast<std::uint16_t>(frame.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t type = x11->ewmh()->_NET_WM_WINDOW_TYPE_DOCK;
        // The dock window type is what makes the window manager honour the strut below.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, x11->ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM,
                            32, 1, &type);
        // The twelve values follow the EWMH order: left, right, top and bottom depths, then the
        // start and end of the left, right, top and bottom ranges.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, x11->ewmh()->_NET_WM_STRUT_PARTIAL,
                            XCB_ATOM_CARDINAL, 32, 12, strut.data());
        // Panels say where they go; without that the window manager would place it.
        xcb_size_hints_t hints{};
        // Setting the position flag makes the hints ask for the window to stay at `frame.x`,
        // `frame.y`.
        xcb_icccm_size_hints_set_position(&hints, 1, frame.x, frame.y);
        xcb_icccm_set_wm_normal_hints(c, dock, &hints);
        xcb_map_window(c, dock);
        // Without the flush the requests could sit in the buffer while the caller polls.
        x11->flush();
    }

    // Waits until the monitors read `usable`, in order.
    ::testing::AssertionResult usableBecomes(X11Monitors& monitors, const std::vector<X11Rect>& usable) {
        // Kept outside the lambda so that a timeout can report the areas read last.
        std::vector<X11Rect> current;
        const bool reached = waitUntil([&] {
            current.clear();
            for (const X11Monitor& monitor : monitors.current()) {
                current.push_back(monitor.usable);
            }
            return current == usable;
        });
        if (reached) {
            return ::testing::AssertionSuccess();
        }
        auto failure = ::testing::AssertionFailure() << "usable areas:";
        for (const X11Rect& area : current) {
            failure << " (" << area.x << ", " << area.y << ", " << area.width << ", " << area.height << ")";
        }
        return failure;
    }
};

// Monitors come back in the order RandR lists them, left before right, and with no dock both are
// fully usable.
TEST_F(X11TwoMonitorsTest, MonitorsSideBySide) {
    auto monitors = X11Monitors(*x11).current();
    ASSERT_EQ(monitors.size(), 2U);
    EXPECT_EQ(monitors[0].name, "left");
    EXPECT_EQ(monitors[0].id, "display-left");
    EXPECT_EQ(monitors[0].frame, (X11Rect{0, 0, 800, 1000}));
    EXPECT_EQ(monitors[1].name, "right");
    EXPECT_EQ(monitors[1].id, "display-right");
    EXPECT_EQ(monitors[1].frame, (X11Rect{800, 0, 800, 1000}));
    for (const X11Monitor& monitor : monitors) {
        EXPECT_EQ(monitor.usable, monitor.frame) << monitor.name;
    }
}

TEST_F(X11TwoMonitorsTest, ADockShrinksOnlyItsOwnMonitor) {
    X11Monitors monitors(*x11);
    // Along the bottom of the right monitor; openbox then makes the whole-screen work area
    // 970 high, which must not reach the left monitor.
    addDock({800, 970, 800, 30}, {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 800, 1599});
    // Only the right monitor loses the 30-pixel band at its bottom.
    EXPECT_TRUE(usableBecomes(monitors, {{0, 0, 800, 1000}, {800, 0, 800, 970}}));

    // Along the left edge of the right monitor: its strut is measured from the screen's edge, so
    // it covers all of the left monitor too, but the panel is not there.
    addDock({800, 0, 40, 970}, {840, 0, 0, 0, 0, 969, 0, 0, 0, 0, 0, 0});
    // The right monitor starts at 840, so it is 1600 - 840 = 760 wide, and it keeps the 970-pixel
    // height from the first dock, which is still mapped.
    EXPECT_TRUE(usableBecomes(monitors, {{0, 0, 800, 1000}, {840, 0, 760, 970}}));
}

TEST_F(X11TwoMonitorsTest, AreasPublishedPerMonitorWinAndTheirChangesAreReported) {
    X11Monitors monitors(*x11);
    // `watch` is set up before the root is watched and synced, so any later change reaches the
    // event queue.
    monitors.watch();
    x11->watchRoot();
    ASSERT_TRUE(x11->sync());
    // Events from setup are thrown away, so only the property change below can set `changed`.
    x11->drainEvents([](const xcb_generic_event_t&) {});

    addDock({800, 970, 800, 30}, {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 800, 1599});
    ASSERT_TRUE(usableBecomes(monitors, {{0, 0, 800, 1000}, {800, 0, 800, 970}}));
    // Drained again, so the dock's own events cannot count as the change from the published areas.
    x11->drainEvents([](const xcb_generic_event_t&) {});

    // Two rectangles as x, y, width, height: the left monitor loses 24 pixels at its top, and the
    // right monitor gets its full 800 by 1000.
    const std::uint32_t areas[8] = {0, 24, 800, 976, 800, 0, 800, 1000};
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, x11->root(), x11->atom("_GTK_WORKAREAS_D0"),
                        XCB_ATOM_CARDINAL, 32, 8, areas);
    x11->flush();
    bool changed = false;
    // The loop waits up to 0.02 seconds for data, then feeds every event to `isChange` until one
    // counts.
    EXPECT_TRUE(waitUntil([&] {
        x11->waitReadable(0.02);
        x11->drainEvents(
            [&](const xcb_generic_event_t& event) { changed = changed || monitors.isChange(event); });
        return changed;
    }));
    // The published areas override the dock's strut: the right monitor is 1000 high again.
    EXPECT_TRUE(usableBecomes(monitors, {{0, 24, 800, 976}, {800, 0, 800, 1000}}));
}

TEST_F(X11TwoMonitorsTest, NamesStayWithTheirMonitorsWhenTheListChanges) {
    X11Monitors monitors(*x11);
    // Returns the id and number of the monitor with that name, or an empty id and number 0 when
    // the list has no such monitor.
    auto idOf = [](const std::vector<X11Monitor>& list, const std::string& name) -> std::pair<std::string, std::uint32_t> {
        for (const X11Monitor& monitor : list) {
            if (monitor.name == name) {
                return {monitor.id, monitor.number};
            }
        }
        return {};
    };
    const auto before = monitors.current();
    ASSERT_EQ(idOf(before, "right"), (std::pair<std::string, std::uint32_t>{"display-right", 2}));

    // Taken away and put back: RandR lists it in another place now.
    ASSERT_EQ(desktop->run({"xrandr", "--delmonitor", "right"}), 0);
    ASSERT_EQ(desktop->run({"xrandr", "--delmonitor", "left"}), 0);
    // The geometry is width/millimetres x height/millimetres + x + y, with no output attached;
    // "right" is added first this time.
    ASSERT_EQ(desktop->run({"xrandr", "--setmonitor", "right", "800/211x1000/264+800+0", "none"}), 0);
    ASSERT_EQ(desktop->run({"xrandr", "--setmonitor", "left", "800/211x1000/264+0+0", "none"}), 0);
    std::vector<X11Monitor> after;
    // Both monitors have to come back, each with a non-zero number, before they are compared.
    ASSERT_TRUE(waitUntil([&] {
        after = monitors.current();
        return idOf(after, "left").second != 0 && idOf(after, "right").second != 0;
    }));
    // The number follows the new RandR order, "right" is now 1 and "left" 2, while each id still
    // comes from the name.
    EXPECT_EQ(idOf(after, "right"), (std::pair<std::string, std::uint32_t>{"display-right", 1}));
    EXPECT_EQ(idOf(after, "left"), (std::pair<std::string, std::uint32_t>{"display-left", 2}));
}

TEST_F(X11TwoMonitorsTest, ReportsMonitorChanges) {
    X11Monitors monitors(*x11);
    monitors.watch();
    x11->watchRoot();
    // Syncing, then draining, clears the backlog, so only the RandR change can satisfy the wait.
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
    // After the change is reported, a fresh read lists only the left monitor.
    EXPECT_EQ(monitors.current().size(), 1U);
}

} // namespace
} // namespace sashwright::testing
