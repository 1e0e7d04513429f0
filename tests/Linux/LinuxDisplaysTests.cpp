#include "Platforms/Linux/LinuxDisplays.h"
#include "Platforms/Linux/LinuxInput.h"
#include "tests/Linux/X11AdapterTestSupport.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace sashwright::testing {
namespace {

using Action = TestWindowsRequest::Action;

TEST(X11ScreenSpaceConversion, MeasuresFromThePrimaryMonitor) {
    // The primary monitor on the right, a shorter one on its left that starts lower down.
    const X11Rect primary{800, 0, 800, 1000};
    const X11Rect left{0, 100, 800, 900};
    EXPECT_EQ(X11ScreenSpace::toGlobal(primary, primary), (Rect{0, 0, 800, 1000}));
    EXPECT_EQ(X11ScreenSpace::toGlobal(left, primary), (Rect{-800, 100, 800, 900}));
    EXPECT_EQ(X11ScreenSpace::toPlatform(primary, primary), (Rect{0, 0, 800, 1000}));
    EXPECT_EQ(X11ScreenSpace::toPlatform(left, primary), (Rect{-800, 0, 800, 900}));
    // What the program does with platform frames gets back to the global space: y = top - maxY.
    const Rect platform = X11ScreenSpace::toPlatform(left, primary);
    EXPECT_EQ(1000 - platform.maxY(), X11ScreenSpace::toGlobal(left, primary).minY());

    EXPECT_EQ(X11ScreenSpace::toRoot(Rect{-800, 100, 800, 900}, primary), left);
    EXPECT_EQ(X11ScreenSpace::toRoot(Rect{10.4, 20.6, 300.5, 199.49}, primary), (X11Rect{810, 21, 301, 199}));
    // Nothing X cannot hold is asked for.
    EXPECT_EQ(X11ScreenSpace::toRoot(Rect{1e12, -1e12, 1e12, -5}, primary),
              (X11Rect{32767, -32767, 32767, 1}));
    EXPECT_EQ(X11ScreenSpace::toRoot(Rect{NAN, 0, INFINITY, NAN}, primary), (X11Rect{0, 0, 1, 1}));
}

TEST(LinuxInputFlags, SuperIsCommandAndAltIsOption) {
    struct Case {
        std::uint16_t mask;
        ModifierFlags flags;
    };
    const Case cases[] = {
        {0, 0},
        {XCB_KEY_BUT_MASK_MOD_4, modifierFlag::command},
        {XCB_KEY_BUT_MASK_MOD_1, modifierFlag::option},
        {XCB_KEY_BUT_MASK_CONTROL, modifierFlag::control},
        {XCB_KEY_BUT_MASK_SHIFT, modifierFlag::shift},
        {XCB_KEY_BUT_MASK_LOCK, modifierFlag::capsLock},
        {XCB_KEY_BUT_MASK_MOD_2 | XCB_KEY_BUT_MASK_BUTTON_1, 0}, // NumLock and buttons are no modifiers
        {XCB_KEY_BUT_MASK_MOD_4 | XCB_KEY_BUT_MASK_SHIFT, modifierFlag::command | modifierFlag::shift},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinuxInput::flags(c.mask), c.flags) << c.mask;
    }
}

class LinuxDisplaysTest : public X11AdapterTest {
protected:
    XvfbOptions desktopOptions() const override {
        XvfbOptions options;
        options.twoMonitors = true;
        return options;
    }
};

TEST_F(LinuxDisplaysTest, TwoMonitorsInThePlatformsSpace) {
    LinuxDisplays& displays = adapters->displays();
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 2U);
    // Without docks the usable area is the whole monitor; y grows upwards from the primary's bottom.
    EXPECT_EQ(screens[0], (ScreenDescription{1, Rect{0, 0, 800, 1000}, Rect{0, 0, 800, 1000}, "left"}));
    EXPECT_EQ(screens[1], (ScreenDescription{2, Rect{800, 0, 800, 1000}, Rect{800, 0, 800, 1000}, "right"}));
    // Xvfb's outputs have no EDID: the program names them by their monitors' names.
    EXPECT_EQ(displays.uuidText(1), "display-left");
    EXPECT_EQ(displays.uuidText(2), "display-right");
    EXPECT_FALSE(displays.uuidText(9));

    // A window on the right-hand monitor reads in the same global space.
    auto client = launchTestWindows();
    ASSERT_TRUE(client);
    ASSERT_EQ(client->open(), 1);
    ASSERT_TRUE(client->send(Action::move, 1, std::nullopt, TestWindowFrame{900, 100, 500, 400}));
    auto window = handleOf(*client, 1);
    ASSERT_TRUE(window);
    EXPECT_TRUE(pumpUntil([&] { return frameOf(*window) && frameOf(*window)->origin == (Point{900, 100}); }));

    int changes = 0;
    Subscription subscription = displays.observeScreenParameters([&] { ++changes; });
    ASSERT_EQ(desktop->run({"xrandr", "--delmonitor", "right"}), 0);
    EXPECT_TRUE(pumpUntil([&] { return changes > 0; }));
    EXPECT_EQ(displays.screens().size(), 1U);

    subscription.cancel();
    const int seen = changes;
    ASSERT_EQ(desktop->run({"xrandr", "--setmonitor", "right", "800/211x1000/264+800+0", "none"}), 0);
    loop.runFor(0.3);
    EXPECT_EQ(changes, seen);
    EXPECT_EQ(displays.screens().size(), 2U);
}

class LinuxInputTest : public X11AdapterTest {
protected:
    void SetUp() override {
        X11AdapterTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The user's devices, driven from a connection of their own.
        user = X11Connection::open(desktop->display());
        ASSERT_TRUE(user);
    }

    void TearDown() override {
        user.reset();
        X11AdapterTest::TearDown();
    }

    void fake(std::uint8_t type, std::uint8_t detail) {
        xcb_test_fake_input(user->connection(), type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        user->sync();
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(user->connection());
        const X11Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
        const xcb_keycode_t code = codes ? codes.get()[0] : 0;
        xcb_key_symbols_free(symbols);
        return code;
    }

    std::unique_ptr<X11Connection> user;
};

TEST_F(LinuxInputTest, ReadsThePointerButtonAndModifiersAsTheyAre) {
    LinuxInput& input = adapters->input();
    xcb_warp_pointer(user->connection(), XCB_NONE, user->root(), 0, 0, 0, 0, 321, 123);
    user->sync();
    // Platform space: the primary monitor's bottom-left corner is the origin, y grows upwards.
    EXPECT_TRUE(waitUntil([&] { return input.mouseLocation() == Point{321, 1000 - 123}; }));

    fake(XCB_BUTTON_PRESS, 1);
    EXPECT_TRUE(waitUntil([&] { return input.isLeftMouseButtonDown(); }));
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(waitUntil([&] { return !input.isLeftMouseButtonDown(); }));

    const xcb_keycode_t super = keycode(0xffeb);
    ASSERT_NE(super, 0);
    fake(XCB_KEY_PRESS, super);
    EXPECT_TRUE(waitUntil([&] { return input.modifierFlags() == modifierFlag::command; }));
    fake(XCB_KEY_RELEASE, super);
    EXPECT_TRUE(waitUntil([&] { return input.modifierFlags() == 0; }));
}

} // namespace
} // namespace sashwright::testing
