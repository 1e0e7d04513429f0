#include "Platforms/Linux/X11HotKeys.h"
#include "Platforms/Linux/X11KeyTable.h"
#include "Platforms/Linux/X11Pointer.h"
#include "tests/Linux/X11TestSupport.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace sashwright::testing {
namespace {

using Mod = X11HotKeyModifiers;

TEST(X11KeyTable, MapsEveryBindableKeyBothWays) {
    struct Case {
        int code;
        xcb_keysym_t keysym;
    };
    const Case cases[] = {
        {0, 'a'},      {18, '1'},     {29, '0'},     {24, '='},     {27, '-'},     {30, ']'},
        {33, '['},     {39, '\''},    {41, ';'},     {42, '\\'},    {43, ','},     {44, '/'},
        {47, '.'},     {50, '`'},     {36, 0xff0d},  {48, 0xff09},  {49, ' '},     {51, 0xff08},
        {53, 0xff1b},  {117, 0xffff}, {115, 0xff50}, {119, 0xff57}, {116, 0xff55}, {121, 0xff56},
        {123, 0xff51}, {124, 0xff53}, {125, 0xff54}, {126, 0xff52}, {122, 0xffbe}, {105, 0xffca},
        {90, 0xffd1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11KeyTable::keysym(c.code), c.keysym) << c.code;
        EXPECT_EQ(X11KeyTable::virtualKeyCode(c.keysym), c.code) << c.code;
    }
    EXPECT_EQ(X11KeyTable::virtualKeyCode('G'), 5) << "upper case finds the letter's key";

    int bound = 0;
    for (int code = 0; code < 128; ++code) {
        if (auto keysym = X11KeyTable::keysym(code)) {
            ++bound;
            EXPECT_EQ(X11KeyTable::virtualKeyCode(*keysym), code) << "one key per keysym: " << code;
        }
    }
    EXPECT_EQ(bound, 81);
    for (int unbound : {10, 76, 52, 127, 128, -1}) {
        EXPECT_FALSE(X11KeyTable::keysym(unbound)) << unbound;
    }
}

TEST(X11HotKeyModifiersMask, FollowsTheDesktopConvention) {
    EXPECT_EQ(X11HotKeys::modifierMask(Mod::control), XCB_MOD_MASK_CONTROL);
    EXPECT_EQ(X11HotKeys::modifierMask(Mod::option), XCB_MOD_MASK_1);
    EXPECT_EQ(X11HotKeys::modifierMask(Mod::shift), XCB_MOD_MASK_SHIFT);
    EXPECT_EQ(X11HotKeys::modifierMask(Mod::command), XCB_MOD_MASK_4);
    EXPECT_EQ(X11HotKeys::modifierMask(Mod::control | Mod::option | Mod::shift | Mod::command),
              XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4);
}

class X11HotKeysTest : public X11Test {
protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The keyboard is driven from a connection of its own, like a user at the keyboard.
        keyboard = X11Connection::open(desktop->display());
        ASSERT_TRUE(keyboard);
        symbols = xcb_key_symbols_alloc(keyboard->connection());
        hotKeys = std::make_unique<X11HotKeys>(*x11);
    }

    void TearDown() override {
        hotKeys.reset();
        if (symbols != nullptr) {
            xcb_key_symbols_free(symbols);
        }
        keyboard.reset();
        X11Test::TearDown();
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    void fake(std::uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(keyboard->connection(), type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    // Presses the modifiers, taps the key, releases the modifiers.
    void press(xcb_keysym_t key, const std::vector<xcb_keysym_t>& modifiers = {}) {
        for (xcb_keysym_t modifier : modifiers) {
            fake(XCB_KEY_PRESS, keycode(modifier));
        }
        fake(XCB_KEY_PRESS, keycode(key));
        fake(XCB_KEY_RELEASE, keycode(key));
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            fake(XCB_KEY_RELEASE, keycode(*it));
        }
        keyboard->sync();
    }

    // The hot keys the program's connection receives until `expected` arrived (or time ran out).
    std::vector<std::uint32_t> receivedUntil(std::uint32_t expected) {
        std::vector<std::uint32_t> ids;
        waitUntil([&] {
            x11->waitReadable(0.02);
            x11->drainEvents([&](const xcb_generic_event_t& event) {
                if (auto id = hotKeys->hotKeyFor(event)) {
                    ids.push_back(*id);
                }
            });
            return std::find(ids.begin(), ids.end(), expected) != ids.end();
        });
        return ids;
    }

    static constexpr xcb_keysym_t controlL = 0xffe3;
    static constexpr xcb_keysym_t altL = 0xffe9;
    static constexpr xcb_keysym_t superL = 0xffeb;
    static constexpr xcb_keysym_t shiftL = 0xffe1;
    static constexpr xcb_keysym_t numLock = 0xff7f;
    static constexpr xcb_keysym_t capsLock = 0xffe5;

    std::unique_ptr<X11Connection> keyboard;
    xcb_key_symbols_t* symbols = nullptr;
    std::unique_ptr<X11HotKeys> hotKeys;
};

TEST_F(X11HotKeysTest, DeliversTheIdOfThePressedCombination) {
    ASSERT_EQ(hotKeys->grab(1, 18, Mod::control | Mod::option), X11GrabResult::grabbed);   // ⌃⌥1
    ASSERT_EQ(hotKeys->grab(2, 123, Mod::control | Mod::command), X11GrabResult::grabbed); // ⌃⌘←
    ASSERT_EQ(hotKeys->grab(3, 0, Mod::shift | Mod::command), X11GrabResult::grabbed);     // ⇧⌘A
    ASSERT_EQ(hotKeys->grab(4, 96, 0), X11GrabResult::grabbed);                            // F5 alone

    press(0xff51, {controlL, superL});
    EXPECT_EQ(receivedUntil(2), std::vector<std::uint32_t>{2});
    press('a', {shiftL, superL});
    EXPECT_EQ(receivedUntil(3), std::vector<std::uint32_t>{3});
    // Control alone is a different combination: no hot key, then the real one.
    press('1', {controlL});
    press('1', {controlL, altL});
    EXPECT_EQ(receivedUntil(1), std::vector<std::uint32_t>{1});
    press(0xffc2);
    EXPECT_EQ(receivedUntil(4), std::vector<std::uint32_t>{4});
}

TEST_F(X11HotKeysTest, WorksWithNumLockAndCapsLockOn) {
    ASSERT_NE(hotKeys->numLockMask(), 0) << "Xvfb's keyboard has NumLock on a modifier";
    ASSERT_EQ(hotKeys->grab(7, 18, Mod::control | Mod::option), X11GrabResult::grabbed);
    press(numLock);
    press(capsLock);
    X11Pointer pointer(*x11);
    ASSERT_TRUE(waitUntil([&] {
        auto state = pointer.query();
        return state && (state->mask & hotKeys->numLockMask()) != 0 && (state->mask & XCB_MOD_MASK_LOCK) != 0;
    }));
    press('1', {controlL, altL});
    EXPECT_EQ(receivedUntil(7), std::vector<std::uint32_t>{7});
    press(numLock);
    press(capsLock);
}

TEST_F(X11HotKeysTest, ACombinationHeldElsewhereIsRefusedAndLeavesNothingBehind) {
    X11HotKeys other(*keyboard);
    ASSERT_EQ(other.grab(1, 18, Mod::control | Mod::option), X11GrabResult::grabbed);
    EXPECT_EQ(hotKeys->grab(5, 18, Mod::control | Mod::option), X11GrabResult::refused);
    EXPECT_FALSE(hotKeys->hotKeyFor([] {
        xcb_generic_event_t event{};
        return event;
    }()));

    other.ungrabAll();
    EXPECT_EQ(hotKeys->grab(5, 18, Mod::control | Mod::option), X11GrabResult::grabbed);
    // Ungrabbing gives the combination back to whoever wants it.
    hotKeys->ungrab(5);
    EXPECT_EQ(other.grab(1, 18, Mod::control | Mod::option), X11GrabResult::grabbed);
}

TEST_F(X11HotKeysTest, TheWindowManagersOwnBindingsAreRefused) {
    // openbox's default configuration switches desktops with Control-Alt and the arrow keys.
    EXPECT_EQ(hotKeys->grab(1, 123, Mod::control | Mod::option), X11GrabResult::refused);
    EXPECT_EQ(hotKeys->grab(2, 124, Mod::control | Mod::option), X11GrabResult::refused);
    EXPECT_EQ(hotKeys->grab(3, 123, Mod::control | Mod::option | Mod::command), X11GrabResult::grabbed);
}

TEST_F(X11HotKeysTest, KeysOutsideTheTableCannotBeGrabbed) {
    EXPECT_EQ(hotKeys->grab(1, 76, Mod::control), X11GrabResult::unknownKey);
    EXPECT_EQ(hotKeys->grab(1, 200, Mod::control), X11GrabResult::unknownKey);
}

TEST_F(X11HotKeysTest, RegrabbingAnIdReplacesItsCombination) {
    ASSERT_EQ(hotKeys->grab(1, 18, Mod::control | Mod::option), X11GrabResult::grabbed);
    ASSERT_EQ(hotKeys->grab(1, 19, Mod::control | Mod::option), X11GrabResult::grabbed);
    // The first combination is free again.
    X11HotKeys other(*keyboard);
    EXPECT_EQ(other.grab(9, 18, Mod::control | Mod::option), X11GrabResult::grabbed);
    EXPECT_EQ(other.grab(9, 19, Mod::control | Mod::option), X11GrabResult::refused);
}

TEST_F(X11HotKeysTest, PointerReportsPositionButtonAndCommandKey) {
    X11Pointer pointer(*x11);
    xcb_test_fake_input(keyboard->connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, keyboard->root(), 321,
                        654, 0);
    keyboard->sync();
    ASSERT_TRUE(waitUntil([&] {
        auto state = pointer.query();
        return state && state->x == 321 && state->y == 654;
    }));
    EXPECT_FALSE(pointer.query()->button1);
    EXPECT_FALSE(pointer.query()->command);

    fake(XCB_KEY_PRESS, keycode(superL));
    xcb_test_fake_input(keyboard->connection(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    keyboard->sync();
    EXPECT_TRUE(waitUntil([&] {
        auto state = pointer.query();
        return state && state->button1 && state->command;
    }));
    xcb_test_fake_input(keyboard->connection(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    fake(XCB_KEY_RELEASE, keycode(superL));
    keyboard->sync();
    EXPECT_TRUE(waitUntil([&] {
        auto state = pointer.query();
        return state && !state->button1 && !state->command;
    }));
}

} // namespace
} // namespace sashwright::testing
