// Super+button 1 on stock openbox, which moves windows only on Alt+button 1: the program holds the
// combination and hands each drag to the window manager. A window manager that binds it keeps it.

#include "Platforms/Linux/X11EventHub.h"
#include "Platforms/Linux/X11SuperDrag.h"
#include "tests/Linux/FakeInput.h"
#include "tests/Linux/PollRunLoop.h"
#include "tests/Linux/X11TestSupport.h"

#include <xcb/xcb_icccm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace sashwright::testing {
namespace {

using Action = TestWindowsRequest::Action;
using Owner = X11SuperDrag::Owner;
using Binding = X11SuperDrag::Binding;

constexpr xcb_keysym_t superKey = 0xffeb; // Super_L

// A position that can be compared, so the tests can wait for an exact place.
struct Origin {
    int x = 0;
    int y = 0;
    friend bool operator==(const Origin&, const Origin&) = default;
};

class X11SuperDragTest : public X11Test {
protected:
    // The extra connections come after the base setup, because they need its display, and nothing
    // is opened once that setup has skipped or failed.
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The user's devices and other clients, each on a connection of its own.
        user = X11Connection::open(desktop->display());
        // A third client that holds grabs or plays the window manager, kept apart from the
        // program's connection `x11`.
        other = X11Connection::open(desktop->display());
        ASSERT_TRUE(user && other);
        // The hub is built on the program's connection and driven by the test's poll loop, so
        // `pumpUntil` also delivers its events.
        hub = std::make_unique<X11EventHub>(*x11, loop, loop);
    }

    void TearDown() override {
        // The drag object is destroyed first, because it was built on the hub; its root grab is
        // released while `x11` is still open.
        drag.reset();
        hub.reset();
        user.reset();
        other.reset();
        X11Test::TearDown();
    }

    // The drag judges who owns the combination when it is constructed, so each test sets up the
    // grabs it wants first.
    void start() { drag = std::make_unique<X11SuperDrag>(*x11, *hub); }

    // A test window at a known place; its X window.
    xcb_window_t openWindow(std::unique_ptr<TestWindowsClient>& client) {
        client = launchTestWindows();
        if (!client || client->open() != 1 ||
            !client->send(Action::move, 1, std::nullopt, TestWindowFrame{200, 200, 400, 300})) {
            return XCB_NONE;
        }
        return xidOf(*client, 1);
    }

    // Where the client area's top-left corner lies on the root.
    std::optional<Origin> origin(xcb_window_t window) {
        // Point (0, 0) of the window translated to the root. The result is empty when no reply
        // comes, for example once the window is destroyed.
        xcb_connection_t* c = user->connection();
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, user->root(), 0, 0),
                                            nullptr),
            &std::free);
        if (!at) {
            return std::nullopt;
        }
        return Origin{at->dst_x, at->dst_y};
    }

    // Fake input goes through the user connection, so it reaches the server like input from a real
    // device.
    void fake(std::uint8_t type, std::uint8_t detail) { fakeInput(*user, type, detail); }
    void moveTo(int x, int y) { fakeInput(*user, XCB_MOTION_NOTIFY, 0, x, y); }
    xcb_keycode_t keycode(xcb_keysym_t keysym) { return keycodeOf(*user, keysym); }

    // Whether a client other than this program's may take `modifiers`+button 1 on the root.
    bool rootCombinationFree(std::uint16_t modifiers) {
        xcb_connection_t* c = other->connection();
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_grab_button_checked(c, 0, other->root(), XCB_EVENT_MASK_BUTTON_PRESS,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                                         XCB_NONE, XCB_BUTTON_INDEX_1, modifiers));
        const bool free = error == nullptr;
        std::free(error);
        // A granted grab is released and synced at once, so asking does not itself change who
        // holds the combination.
        if (free) {
            xcb_ungrab_button(c, XCB_BUTTON_INDEX_1, other->root(), modifiers);
            other->sync();
        }
        return free;
    }

    // Running the poll loop while waiting lets the hub and the drag handle their events.
    bool pumpUntil(const std::function<bool()>& condition, double timeoutSeconds = patience) {
        return loop.runUntil(condition, timeoutSeconds);
    }

    PollRunLoop loop;
    std::unique_ptr<X11Connection> user;
    std::unique_ptr<X11Connection> other;
    std::unique_ptr<X11EventHub> hub;
    std::unique_ptr<X11SuperDrag> drag;
};

TEST_F(X11SuperDragTest, OnStockOpenboxTheProgramHandsTheDragToTheWindowManager) {
    std::unique_ptr<TestWindowsClient> client;
    const xcb_window_t window = openWindow(client);
    ASSERT_NE(window, XCB_NONE);
    const auto before = origin(window);
    ASSERT_TRUE(before);
    start();
    // Right after construction the owner is decided, and on stock openbox that owner is the
    // program.
    ASSERT_TRUE(drag->judged());
    ASSERT_EQ(drag->owner(), Owner::program);
    // The program also holds the combination with Lock added, so Caps Lock does not stop the drag.
    EXPECT_FALSE(rootCombinationFree(XCB_MOD_MASK_4));
    EXPECT_FALSE(rootCombinationFree(XCB_MOD_MASK_4 | XCB_MOD_MASK_LOCK));

    const xcb_keycode_t super = keycode(superKey);
    ASSERT_NE(super, 0);
    // The press lands 100 pixels into the window from its top-left client corner.
    const int pressX = before->x + 100;
    const int pressY = before->y + 100;
    moveTo(pressX, pressY);
    fake(XCB_KEY_PRESS, super);
    fake(XCB_BUTTON_PRESS, 1);

    // A click's jitter stays with the program; past a few pixels the window manager has the
    // window, which then follows the pointer: nudged until it does.
    int nudge = X11SuperDrag::dragThreshold;
    ASSERT_TRUE(pumpUntil([&] {
        moveTo(pressX + nudge, pressY);
        nudge = nudge == X11SuperDrag::dragThreshold ? X11SuperDrag::dragThreshold + 1
                                                     : X11SuperDrag::dragThreshold;
        return origin(window) != before;
    })) << "the window manager did not take the drag";
    moveTo(pressX + 300, pressY + 150);
    const Origin carried{before->x + 300, before->y + 150};
    // Once carried, the window keeps the pointer's offset: its origin moves by the same 300 and
    // 150 as the pointer.
    EXPECT_TRUE(pumpUntil([&] { return origin(window) == carried; }));
    fake(XCB_BUTTON_RELEASE, 1);
    fake(XCB_KEY_RELEASE, super);
    // The pointer moves after the release, so a drag that did not end with the button would show
    // here.
    moveTo(pressX + 400, pressY + 150);
    loop.runFor(0.2);
    EXPECT_EQ(origin(window), carried) << "the move did not end with the button";

    // A click with Super held moves nothing and leaves the pointer to everyone else.
    fake(XCB_KEY_PRESS, super);
    fake(XCB_BUTTON_PRESS, 1);
    // The pointer moves only 2 pixels across and 1 down from the press, and the window stays where
    // it was.
    moveTo(pressX + 402, pressY + 151);
    fake(XCB_BUTTON_RELEASE, 1);
    fake(XCB_KEY_RELEASE, super);
    loop.runFor(0.2);
    EXPECT_EQ(origin(window), carried);
    xcb_connection_t* c = user->connection();
    // Grabbing the pointer from the user connection works only if no other client still holds it
    // after the click.
    std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)> grabbed(
        xcb_grab_pointer_reply(c,
                               xcb_grab_pointer(c, 0, user->root(), 0, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr),
        &std::free);
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(grabbed->status, XCB_GRAB_STATUS_SUCCESS);
    // The grab is released at once, so later input is not held.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);

    // Gone with the program.
    drag.reset();
    // Destroying the drag object gives up its root grab.
    EXPECT_TRUE(rootCombinationFree(XCB_MOD_MASK_4));
}

TEST_F(X11SuperDragTest, FollowsNumLockToAnotherModifierWithoutLettingGo) {
    start();
    ASSERT_EQ(drag->owner(), Owner::program);
    // The grab with Mod2 added is taken as well, which covers Super pressed with NumLock on.
    ASSERT_FALSE(rootCombinationFree(XCB_MOD_MASK_4 | XCB_MOD_MASK_2));

    // Move NumLock from Mod2 to Mod3, as a keyboard layout switch can.
    xcb_connection_t* c = user->connection();
    // The mapping is eight rows of `perModifier` keycodes, in the X order Shift, Lock, Control,
    // then Mod1 to Mod5. Row 4 is therefore Mod2 and row 5 is Mod3.
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr), &std::free);
    ASSERT_TRUE(mapping);
    const int perModifier = mapping->keycodes_per_modifier;
    std::vector<xcb_keycode_t> keycodes(xcb_get_modifier_mapping_keycodes(mapping.get()),
                                        xcb_get_modifier_mapping_keycodes(mapping.get()) + 8 * perModifier);
    const xcb_keycode_t numLock = keycode(0xff7f);
    ASSERT_NE(numLock, 0);
    auto row = [&](int modifier) { return keycodes.begin() + modifier * perModifier; };
    auto found = std::find(row(4), row(5), numLock); // Mod2 is the fifth modifier
    ASSERT_NE(found, row(5)) << "NumLock is not on Mod2";
    *found = 0;
    auto free = std::find(row(5), row(6), xcb_keycode_t{0}); // Mod3
    // A free slot is needed in the Mod3 row, or NumLock cannot be placed there.
    ASSERT_NE(free, row(6));
    *free = numLock;
    std::unique_ptr<xcb_set_modifier_mapping_reply_t, decltype(&std::free)> set(
        xcb_set_modifier_mapping_reply(
            c, xcb_set_modifier_mapping(c, static_cast<std::uint8_t>(perModifier), keycodes.data()), nullptr),
        &std::free);
    ASSERT_TRUE(set);
    // The server can answer that it is busy instead of succeeding, and then the mapping would be
    // unchanged.
    ASSERT_EQ(set->status, XCB_MAPPING_STATUS_SUCCESS);

    // The program has followed NumLock once Super with Mod3 is held and Super with Mod2 is free.
    EXPECT_TRUE(pumpUntil([&] {
        return !rootCombinationFree(XCB_MOD_MASK_4 | XCB_MOD_MASK_3) &&
               rootCombinationFree(XCB_MOD_MASK_4 | XCB_MOD_MASK_2);
    }));
    EXPECT_FALSE(rootCombinationFree(XCB_MOD_MASK_4));
    EXPECT_FALSE(rootCombinationFree(XCB_MOD_MASK_4 | XCB_MOD_MASK_3 | XCB_MOD_MASK_LOCK));
    // The owner was never given up while the grabs were being moved.
    EXPECT_EQ(drag->owner(), Owner::program);
}

// A window manager's part played by the test: a frame around an application's window, and the
// grabs a window manager makes on them.
class X11SuperDragProbeTest : public X11SuperDragTest {
protected:
    // With no window manager running, the test's third connection plays that part without another
    // manager's grabs getting in the way.
    XvfbOptions desktopOptions() const override {
        XvfbOptions options;
        options.windowManager = WindowManager::none;
        return options;
    }

    void SetUp() override {
        X11SuperDragTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        xcb_connection_t* manager = other->connection();
        xcb_connection_t* application = user->connection();
        // The frame belongs to the third connection and the application window to the user
        // connection, as a real manager and application would own them.
        frame = xcb_generate_id(manager);
        xcb_create_window(manager, XCB_COPY_FROM_PARENT, frame, other->root(), 100, 100, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        client = xcb_generate_id(application);
        xcb_create_window(application, XCB_COPY_FROM_PARENT, client, user->root(), 0, 0, 400, 280, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Synced before the reparent, because the other connection refers to the window and
        // requests on two connections are not ordered with each other.
        user->sync();
        xcb_reparent_window(manager, client, frame, 0, 20);
        // Sets WM_STATE to Normal on the application window, as a window manager does for a window
        // it manages.
        const std::uint32_t normal[] = {XCB_ICCCM_WM_STATE_NORMAL, XCB_NONE};
        xcb_change_property(manager, XCB_PROP_MODE_REPLACE, client, other->atom("WM_STATE"),
                            other->atom("WM_STATE"), 32, 2, normal);
        xcb_map_window(manager, client);
        xcb_map_window(manager, frame);
        other->sync();
    }

    // Grabs as the window manager; false when the server refuses.
    bool managerGrabs(xcb_window_t window, std::uint8_t button, std::uint16_t modifiers) {
        xcb_connection_t* manager = other->connection();
        xcb_generic_error_t* error = xcb_request_check(
            manager,
            xcb_grab_button_checked(manager, 0, window, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_SYNC,
                                    XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, button, modifiers));
        const bool granted = error == nullptr;
        std::free(error);
        return granted;
    }

    xcb_window_t frame = XCB_NONE;
    xcb_window_t client = XCB_NONE;
};

TEST_F(X11SuperDragProbeTest, TellsASuperBindingFromTheWindowManagersOtherGrabs) {
    // From the frame, `clientWindowAt` finds the application window inside it; from the
    // application window it returns that window itself.
    EXPECT_EQ(X11SuperDrag::clientWindowAt(*x11, frame), client);
    EXPECT_EQ(X11SuperDrag::clientWindowAt(*x11, client), client);
    // With no grabs at all the probe reports the combination as free.
    EXPECT_EQ(X11SuperDrag::probe(*x11, client), Binding::free);

    struct Case {
        const char* what;
        bool onFrame;
        std::uint16_t modifiers;
        std::uint8_t button;
        Binding binding;
    };
    // Only grabs that include Super with button 1, directly or through AnyButton, count as bound.
    // AnyModifier grabs, Alt, and Super with another button all leave it free.
    const Case cases[] = {
        {"Super+button 1 on the frame", true, XCB_MOD_MASK_4, 1, Binding::bound},
        {"Super+button 1 on the client", false, XCB_MOD_MASK_4, 1, Binding::bound},
        {"Super with every button", true, XCB_MOD_MASK_4, XCB_BUTTON_INDEX_ANY, Binding::bound},
        {"every modifier with button 1 (click to focus)", true, XCB_MOD_MASK_ANY, 1, Binding::free},
        {"every modifier and button on the client", false, XCB_MOD_MASK_ANY, XCB_BUTTON_INDEX_ANY,
         Binding::free},
        {"Alt+button 1", true, XCB_MOD_MASK_1, 1, Binding::free},
        {"Super+button 3", true, XCB_MOD_MASK_4, 3, Binding::free},
    };
    for (const Case& c : cases) {
        const xcb_window_t on = c.onFrame ? frame : client;
        ASSERT_TRUE(managerGrabs(on, c.button, c.modifiers)) << c.what;
        EXPECT_EQ(X11SuperDrag::probe(*x11, client), c.binding) << c.what;
        // Each case is released and synced, so the next case starts with no grabs.
        xcb_ungrab_button(other->connection(), c.button, on, c.modifiers);
        other->sync();
    }
    // The probe leaves nothing behind: the window manager may grab anything afterwards.
    EXPECT_TRUE(managerGrabs(frame, XCB_BUTTON_INDEX_ANY, XCB_MOD_MASK_ANY));
    EXPECT_TRUE(managerGrabs(client, XCB_BUTTON_INDEX_ANY, XCB_MOD_MASK_ANY));

    xcb_destroy_window(other->connection(), frame);
    other->sync();
    // Destroying the frame destroys the application window inside it too, so the probe cannot tell
    // and reports unknown.
    EXPECT_EQ(X11SuperDrag::probe(*x11, client), Binding::unknown);
}

TEST_F(X11SuperDragTest, AWindowManagerThatBindsSuperKeepsItAndTheProgramFollowsWindowManagerChanges) {
    std::unique_ptr<TestWindowsClient> client;
    const xcb_window_t window = openWindow(client);
    ASSERT_NE(window, XCB_NONE);

    // As a window manager with a Super binding does it: a passive grab on the window.
    xcb_connection_t* manager = other->connection();
    xcb_grab_button(manager, 0, window, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                    XCB_NONE, XCB_NONE, XCB_BUTTON_INDEX_1, XCB_MOD_MASK_4);
    // Synced before `start`, so the grab already exists when the drag judges ownership.
    other->sync();
    start();
    EXPECT_EQ(drag->owner(), Owner::windowManager);
    EXPECT_TRUE(drag->judged());
    // Released so that this grab cannot affect how the next window manager is judged.
    xcb_ungrab_button(manager, XCB_BUTTON_INDEX_1, window, XCB_MOD_MASK_4);
    other->sync();

    // Without a window manager nothing can move; the combination is left to anyone.
    desktop->stopWindowManager();
    // Without a window manager the owner becomes nobody, and the program lets go of the root
    // combination.
    ASSERT_TRUE(pumpUntil([&] { return drag->owner() == Owner::nobody; }));
    EXPECT_TRUE(rootCombinationFree(XCB_MOD_MASK_4));

    // A new window manager is judged anew: stock openbox leaves Super to the program.
    ASSERT_TRUE(desktop->startWindowManager());
    // Starting openbox can take a while, so the wait allows 10 seconds; the drag then judges
    // again.
    EXPECT_TRUE(pumpUntil([&] { return drag->owner() == Owner::program && drag->judged(); }, 10));
    EXPECT_FALSE(rootCombinationFree(XCB_MOD_MASK_4));
}

TEST_F(X11SuperDragTest, AnotherClientHoldingTheCombinationOnTheRootKeepsIt) {
    xcb_connection_t* holder = other->connection();
    // The holder takes only the variant with Lock, which is one of the grabs the program also
    // needs.
    xcb_grab_button(holder, 0, other->root(), XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                    XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_BUTTON_INDEX_1,
                    XCB_MOD_MASK_4 | XCB_MOD_MASK_LOCK);
    other->sync();
    start();
    // The program cannot take every variant, so it reports the window manager as owner.
    EXPECT_EQ(drag->owner(), Owner::windowManager);
    // Nothing of a partial grab is left behind: Super without locks is free for others too.
    EXPECT_TRUE(rootCombinationFree(XCB_MOD_MASK_4));
}

} // namespace
} // namespace sashwright::testing
