/*
 * Checks the Linux hot-key adapter. The tests cover how the program's modifier mask maps onto X
 * grab modifiers, that a registered combination reaches the installed handlers exactly once, that
 * taken or inexpressible combinations are refused, and that a shortcut is handled after a focus
 * change sent before it. Key presses are faked with XTEST on a separate keyboard connection, so
 * they reach the adapter's grabs as real presses would. The shared event loop is pumped to observe
 * the results.
 */
#include "Platforms/Linux/LinuxHotKeys.h"
#include "tests/Linux/X11AdapterTestSupport.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace sashwright::testing {
namespace {

// Bits of the program's hot-key modifier mask, as passed to registerHotKey and grabModifiers.
constexpr std::uint32_t control = 0x1000;
constexpr std::uint32_t option = 0x800;
constexpr std::uint32_t shift = 0x200;
constexpr std::uint32_t command = 0x100;
// Carried in every HotKeyID, so the handler's ids can be compared with the registered ones.
constexpr std::uint32_t signature = 0x53617368;

TEST(LinuxHotKeyModifiers, MapTheHotKeyMaskOntoGrabs) {
    using Mod = X11HotKeyModifiers;
    // An empty mask maps to no grab modifiers at all, rather than being refused.
    EXPECT_EQ(LinuxHotKeys::grabModifiers(0), 0U);
    EXPECT_EQ(LinuxHotKeys::grabModifiers(control | option | shift | command),
              Mod::control | Mod::option | Mod::shift | Mod::command);
    EXPECT_EQ(LinuxHotKeys::grabModifiers(command | shift), Mod::command | Mod::shift);
    // A mask with a bit outside the four hot-key modifiers yields nothing.
    EXPECT_FALSE(LinuxHotKeys::grabModifiers(0x400)) << "caps lock is not a hot-key modifier";
    // One unknown bit next to a valid modifier rejects the whole mask rather than being dropped.
    EXPECT_FALSE(LinuxHotKeys::grabModifiers(control | 0x1));
}

class LinuxHotKeysTest : public X11AdapterTest {
protected:
    void SetUp() override {
        X11AdapterTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The faked presses come from this connection, separate from the adapter's own.
        keyboard = X11Connection::open(desktop->display());
        ASSERT_TRUE(keyboard);
        // The keysym table is allocated once per test and freed in TearDown.
        symbols = xcb_key_symbols_alloc(keyboard->connection());
    }

    void TearDown() override {
        // symbols is still null if SetUp returned early, so the free is guarded.
        if (symbols != nullptr) {
            xcb_key_symbols_free(symbols);
        }
        // The keyboard connection is closed before the base fixture tears the desktop down.
        keyboard.reset();
        X11AdapterTest::TearDown();
    }

    LinuxHotKeys& hotKeys() { return adapters->hotKeys(); }

    // Takes the first keycode mapped to the keysym. It returns 0 when there is none, and fake
    // would then send that 0 unchanged.
    xcb_keycode_t keycode(xcb_keysym_t keysym) {
        const X11Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
        return codes ? codes.get()[0] : 0;
    }

    void fake(std::uint8_t type, xcb_keysym_t keysym) {
        xcb_test_fake_input(keyboard->connection(), type, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        // sync waits for the server to take the fake event, so presses keep their order relative
        // to later steps.
        keyboard->sync();
    }

    // Holds the modifiers, taps the key, lets go.
    void press(xcb_keysym_t key, const std::vector<xcb_keysym_t>& modifiers) {
        for (xcb_keysym_t modifier : modifiers) {
            fake(XCB_KEY_PRESS, modifier);
        }
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
        // Modifiers are released in reverse order, so the tapped key always arrives with every
        // modifier still held.
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            fake(XCB_KEY_RELEASE, *it);
        }
    }

    // Keysyms for the left control, alt and super keys; super is the program's command modifier.
    static constexpr xcb_keysym_t controlL = 0xffe3;
    static constexpr xcb_keysym_t altL = 0xffe9;
    static constexpr xcb_keysym_t superL = 0xffeb;

    std::unique_ptr<X11Connection> keyboard;
    xcb_key_symbols_t* symbols = nullptr;
};

TEST_F(LinuxHotKeysTest, APressReachesTheHandlerOnce) {
    std::vector<std::optional<HotKeyID>> presses;
    // Returning noError claims each press, so no later handler is asked.
    auto installed = hotKeys().installHandler([&](std::optional<HotKeyID> id) {
        presses.push_back(id);
        return HotKeyStatus::noError;
    });
    ASSERT_TRUE(installed.ok());
    // ⌃⌥A and ⌘⇧2 (key codes 0 and 19).
    auto a = hotKeys().registerHotKey(0, control | option, HotKeyID{signature, 7});
    auto two = hotKeys().registerHotKey(19, command | shift, HotKeyID{signature, 8});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(two.ok());

    press('a', {controlL, altL});
    EXPECT_TRUE(pumpUntil([&] { return !presses.empty(); }));
    press('2', {superL, 0xffe1});
    EXPECT_TRUE(pumpUntil([&] { return presses.size() >= 2; }));
    // The extra 0.1 s lets a duplicate delivery show up before the exact comparison.
    loop.runFor(0.1);
    EXPECT_EQ(presses,
              (std::vector<std::optional<HotKeyID>>{HotKeyID{signature, 7}, HotKeyID{signature, 8}}));

    // Held down long enough for the keyboard to repeat: still one press.
    presses.clear();
    // The key is held for a full second so the keyboard auto-repeats; only the first press may be
    // delivered.
    fake(XCB_KEY_PRESS, controlL);
    fake(XCB_KEY_PRESS, altL);
    fake(XCB_KEY_PRESS, 'a');
    loop.runFor(1.0);
    fake(XCB_KEY_RELEASE, 'a');
    fake(XCB_KEY_RELEASE, altL);
    fake(XCB_KEY_RELEASE, controlL);
    loop.runFor(0.1);
    EXPECT_EQ(presses.size(), 1U);

    // Unregistered, it is the keyboard's again.
    EXPECT_EQ(hotKeys().unregisterHotKey(*a), HotKeyStatus::noError);
    // A second unregister of the same registration is refused with invalidParameter.
    EXPECT_EQ(hotKeys().unregisterHotKey(*a), HotKeyStatus::invalidParameter);
    presses.clear();
    press('a', {controlL, altL});
    loop.runFor(0.2);
    EXPECT_TRUE(presses.empty());

    // Without a handler a press goes nowhere; a second handler is asked when the first declines.
    hotKeys().removeHandler(*installed);
    // With its only handler removed, the still-registered combination is delivered to nobody.
    press('2', {superL, 0xffe1});
    loop.runFor(0.2);
    EXPECT_TRUE(presses.empty());
    int declined = 0;
    auto decliner = hotKeys().installHandler([&](std::optional<HotKeyID>) {
        ++declined;
        return HotKeyStatus::eventNotHandled;
    });
    auto taker = hotKeys().installHandler([&](std::optional<HotKeyID> id) {
        presses.push_back(id);
        return HotKeyStatus::noError;
    });
    // The decliner returns eventNotHandled, so the press is passed on to the taker.
    ASSERT_TRUE(decliner.ok() && taker.ok());
    press('2', {superL, 0xffe1});
    EXPECT_TRUE(pumpUntil([&] { return presses.size() == 1; }));
    // The decliner was asked exactly once for the single press.
    EXPECT_EQ(declined, 1);
}

TEST_F(LinuxHotKeysTest, CombinationsThatAreTakenOrCannotBeExpressedAreRefused) {
    // Another connection grabs a control-and-option combination, which the first row expects to
    // collide with key code 11.
    X11HotKeys other(*keyboard);
    ASSERT_EQ(other.grab(1, 11, X11HotKeyModifiers::control | X11HotKeyModifiers::option),
              X11GrabResult::grabbed);
    struct Case {
        const char* name;
        std::int32_t keyCode;
        std::uint32_t modifiers;
        std::int32_t status;
    };
    // Rows run in order: the "free" row registers the combination, and the next row then finds it
    // already taken by this program.
    const Case cases[] = {
        {"held by another client", 11, control | option, HotKeyStatus::hotKeyExists},
        {"the window manager's own binding", 123, control | option, HotKeyStatus::hotKeyExists},
        {"not a hot-key modifier", 0, control | 0x400, HotKeyStatus::invalidParameter},
        {"a key outside the table", 76, control, HotKeyStatus::invalidParameter},
        {"no such key code", 300, control, HotKeyStatus::invalidParameter},
        {"free", 11, control | option | command, HotKeyStatus::noError},
        {"already this program's", 11, control | option | command, HotKeyStatus::hotKeyExists},
    };
    for (const Case& c : cases) {
        auto result = hotKeys().registerHotKey(c.keyCode, c.modifiers, HotKeyID{signature, 1});
        // statusOf reduces the result to its status code, so successes and failures are compared
        // alike.
        EXPECT_EQ(statusOf(result), c.status) << c.name;
    }
    // The server does not name a grab's holder; the log names the window manager as the likely one.
    EXPECT_EQ(hotKeys().likelyHolder(), "the window manager Openbox");
}

TEST_F(LinuxHotKeysTest, AShortcutComesAfterTheFocusChangeBeforeIt) {
    auto client = launchTestWindows();
    ASSERT_TRUE(client);
    ASSERT_EQ(client->open(), 1);
    ASSERT_EQ(client->open(), 2);
    auto one = handleOf(*client, 1);
    auto two = handleOf(*client, 2);
    ASSERT_TRUE(one && two);

    std::vector<std::string> happened;
    // Records only focus changes, marking whether window 1 gained focus.
    auto observer = adapters->windows().observe(client->pid(), [&](const WindowEvent& event) {
        if (event.kind == WindowEventKind::focusChanged) {
            happened.push_back(event.window == *one ? "focus 1" : "focus other");
        }
    });
    ASSERT_TRUE(observer.ok());
    // Reads the focused window at the moment the shortcut is handled, so the order of focus and
    // key can be compared.
    auto handler = hotKeys().installHandler([&](std::optional<HotKeyID>) {
        auto focused = adapters->windows().focusedWindow(client->pid());
        happened.push_back(focused == *one ? "key on 1" : "key on other");
        return HotKeyStatus::noError;
    });
    ASSERT_TRUE(handler.ok());
    ASSERT_TRUE(hotKeys().registerHotKey(124, control | option | command, HotKeyID{signature, 3}).ok());
    // Settles and then clears, so focus events from opening the windows are not counted.
    loop.runFor(0.2);
    happened.clear();

    // The click and the shortcut reach the program in one go, as when it was busy.
    ASSERT_TRUE(client->send(TestWindowsRequest::Action::focus, 1));
    // The focus request and the shortcut are sent back to back, so both are pending when the
    // program next runs its loop.
    press(0xff53, {controlL, altL, superL});
    ASSERT_TRUE(pumpUntil([&] { return !happened.empty() && happened.back().starts_with("key"); }));
    // The focus change must come first, and the handler must already see window 1 as focused.
    EXPECT_EQ(happened, (std::vector<std::string>{"focus 1", "key on 1"}));
}

} // namespace
} // namespace sashwright::testing
