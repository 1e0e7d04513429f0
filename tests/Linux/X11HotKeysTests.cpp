/*
 * Tests the key translation table, the hot key modifier masks and X11HotKeys against a test
 * display, plus X11Pointer's state query. A separate keyboard connection fakes key and button
 * input through the XTEST extension, while the program's connection drains its events through
 * pump, which hands each to refreshMapping and hotKeyFor as the program would. Later tests cover
 * NumLock and CapsLock, combinations held by other clients or the window manager, regrabbing an
 * id, and keyboard remaps made while keys are typed and another thread contests a grab.
 */
#include "Platforms/Linux/X11HotKeys.h"
#include "Platforms/Linux/X11KeyTable.h"
#include "Platforms/Linux/X11Pointer.h"
#include "tests/Linux/X11TestSupport.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace sashwright::testing {
namespace {

using Mod = X11HotKeyModifiers;

TEST(X11KeyTable, MapsEveryBindableKeyBothWays) {
    struct Case {
        int code;
        xcb_keysym_t keysym;
    };
    // Each case pairs a table key code with the keysym the table must give for it; the loop checks
    // the mapping in both directions.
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
    // Every code from 0 to 127 that has a keysym must map back to itself, so no two codes share a
    // keysym; exactly 81 codes are bound.
    for (int code = 0; code < 128; ++code) {
        if (auto keysym = X11KeyTable::keysym(code)) {
            ++bound;
            EXPECT_EQ(X11KeyTable::virtualKeyCode(*keysym), code) << "one key per keysym: " << code;
        }
    }
    EXPECT_EQ(bound, 81);
    // Unbound codes inside the range, and 128 and -1 outside it, must give no keysym.
    for (int unbound : {10, 76, 52, 127, 128, -1}) {
        EXPECT_FALSE(X11KeyTable::keysym(unbound)) << unbound;
    }
}

TEST(X11HotKeyModifiersMask, FollowsTheDesktopConvention) {
    EXPECT_EQ(X11HotKeys::modifierMask(Mod::control), XCB_MOD_MASK_CONTROL);
    // Option is taken as Mod1 and command as Mod4; combined flags give the union of their masks.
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
        // The keysym table belongs to the keyboard connection; TearDown frees it before that
        // connection closes.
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
        const X11Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
        // Takes the first key code xcb lists for the keysym, or 0 when the keysym is on no key.
        return codes ? codes.get()[0] : 0;
    }

    void fake(std::uint8_t type, xcb_keycode_t code) {
        // Key events need no window or coordinates, so those are zero; XCB_CURRENT_TIME asks XTEST
        // for no delay.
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
        // sync ensures the server has processed all the fake input before the caller starts
        // waiting for a hot key.
        keyboard->sync();
    }

    // The hot keys the program's connection receives until `expected` arrived (or time ran out).
    std::vector<std::uint32_t> receivedUntil(std::uint32_t expected) {
        std::vector<std::uint32_t> ids;
        waitUntil([&] {
            // Each round waits up to 0.02 seconds for data, then drains; every id seen on the way
            // is kept, so a wrong id arriving before the expected one shows in the result.
            x11->waitReadable(0.02);
            pump(ids);
            return std::find(ids.begin(), ids.end(), expected) != ids.end();
        });
        return ids;
    }

    // Takes in the program's events as the program does; returns how many mapping changes came.
    int pump(std::vector<std::uint32_t>& ids) {
        int changes = 0;
        x11->drainEvents([&](const xcb_generic_event_t& event) {
            if (X11HotKeys::isMappingChange(event)) {
                ++changes;
            }
            // Every event goes to refreshMapping before hotKeyFor, so a mapping change is taken in
            // before any key event that follows it in the same drain.
            hotKeys->refreshMapping(event);
            if (auto id = hotKeys->hotKeyFor(event)) {
                ids.push_back(*id);
            }
        });
        return changes;
    }

    // A key code the keyboard has no keysym on.
    xcb_keycode_t spareKeycode() {
        const xcb_setup_t* setup = xcb_get_setup(keyboard->connection());
        // Key codes run from min_keycode to max_keycode inclusive, so with 8 and 255 count is 248.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        const X11Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
            keyboard->connection(),
            xcb_get_keyboard_mapping(keyboard->connection(), setup->min_keycode, count), nullptr));
        if (!mapping) {
            return 0;
        }
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perKeycode = mapping->keysyms_per_keycode;
        // The reply lists keysyms_per_keycode entries for each code; scanning from the top returns
        // the highest code whose entries are all NoSymbol, or 0 when every code has a keysym.
        for (int i = count - 1; i >= 0; --i) {
            if (std::all_of(keysyms + i * perKeycode, keysyms + (i + 1) * perKeycode,
                            [](xcb_keysym_t keysym) { return keysym == XCB_NO_SYMBOL; })) {
                return static_cast<xcb_keycode_t>(setup->min_keycode + i);
            }
        }
        return 0;
    }

    // Puts one keysym on a key code, as xmodmap does; every client hears of the change.
    void remap(xcb_keycode_t code, xcb_keysym_t keysym) {
        // Replaces the keysyms of exactly one key code with a single keysym, then waits for the
        // server to apply it.
        xcb_change_keyboard_mapping(keyboard->connection(), 1, code, 1, &keysym);
        keyboard->sync();
    }

    // Whether another client could grab the combination now (it lets go again at once).
    bool othersCanGrab(xcb_keycode_t code, std::uint16_t mask) {
        // A checked grab comes back with an error when another client already holds this key and
        // mask on the root; no error means the grab succeeded, and it is released right away.
        const X11Reply<xcb_generic_error_t> error(xcb_request_check(
            keyboard->connection(), xcb_grab_key_checked(keyboard->connection(), 1, keyboard->root(), mask,
                                                         code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        if (error) {
            return false;
        }
        xcb_ungrab_key(keyboard->connection(), code, keyboard->root(), mask);
        keyboard->sync();
        return true;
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
    // grab takes the table's key codes, while press takes keysyms; each press below uses the
    // keysym the table gives for the grabbed code, e.g. code 18 and '1'.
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
    // receivedUntil returns every id it saw on the way, so an id from Control-1 alone would show
    // up before 1 here.
    EXPECT_EQ(receivedUntil(1), std::vector<std::uint32_t>{1});
    press(0xffc2);
    EXPECT_EQ(receivedUntil(4), std::vector<std::uint32_t>{4});
}

TEST_F(X11HotKeysTest, WorksWithNumLockAndCapsLockOn) {
    // numLockMask must be a real modifier bit, or the state check below would prove nothing.
    ASSERT_NE(hotKeys->numLockMask(), 0) << "Xvfb's keyboard has NumLock on a modifier";
    ASSERT_EQ(hotKeys->grab(7, 18, Mod::control | Mod::option), X11GrabResult::grabbed);
    press(numLock);
    press(capsLock);
    X11Pointer pointer(*x11);
    // Waits until the server's modifier state, read through the pointer query, shows both NumLock
    // and CapsLock on, so the grab must match with those extra bits set.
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
    // The refused grab must not leave id 5 registered, so hotKeyFor finds nothing here.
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
    // Adding command gives a combination openbox doesn't bind, so the grab is granted.
    EXPECT_EQ(hotKeys->grab(3, 123, Mod::control | Mod::option | Mod::command), X11GrabResult::grabbed);
}

TEST_F(X11HotKeysTest, KeysOutsideTheTableCannotBeGrabbed) {
    // 76 is inside the table's range but unbound and 200 lies beyond it; both give unknownKey
    // rather than a server refusal.
    EXPECT_EQ(hotKeys->grab(1, 76, Mod::control), X11GrabResult::unknownKey);
    EXPECT_EQ(hotKeys->grab(1, 200, Mod::control), X11GrabResult::unknownKey);
}

TEST_F(X11HotKeysTest, RegrabbingAnIdReplacesItsCombination) {
    ASSERT_EQ(hotKeys->grab(1, 18, Mod::control | Mod::option), X11GrabResult::grabbed);
    // Grabbing id 1 again moves it from code 18 to 19 and must release 18 on the server.
    ASSERT_EQ(hotKeys->grab(1, 19, Mod::control | Mod::option), X11GrabResult::grabbed);
    // The first combination is free again.
    X11HotKeys other(*keyboard);
    EXPECT_EQ(other.grab(9, 18, Mod::control | Mod::option), X11GrabResult::grabbed);
    EXPECT_EQ(other.grab(9, 19, Mod::control | Mod::option), X11GrabResult::refused);
}

TEST_F(X11HotKeysTest, KeyboardRemapsLoseNoPressAndKeepUnchangedGrabs) {
    ASSERT_EQ(hotKeys->grab(1, 35, Mod::control | Mod::option), X11GrabResult::grabbed); // ⌃⌥P
    ASSERT_EQ(hotKeys->grab(2, 18, Mod::control | Mod::option), X11GrabResult::grabbed); // ⌃⌥1
    // The spare key has no keysym, so remapping it touches nothing the hot keys use, yet each
    // remap still sends every client a mapping change.
    const xcb_keycode_t spare = spareKeycode();
    ASSERT_NE(spare, 0);
    const xcb_keycode_t p = keycode('p');
    const xcb_keycode_t control = keycode(controlL);
    const xcb_keycode_t alt = keycode(altL);

    // Another client tries to take ⌃⌥P all along: it must never get it.
    auto rivalConnection = X11Connection::open(desktop->display());
    ASSERT_TRUE(rivalConnection);
    std::atomic<bool> done = false;
    std::atomic<int> stolen = 0;
    // The rival thread keeps trying the program's combination through its own connection and
    // counts every success until done is set.
    std::thread rival([&] {
        X11HotKeys other(*rivalConnection);
        while (!done) {
            if (other.grab(9, 35, Mod::control | Mod::option) == X11GrabResult::grabbed) {
                ++stolen;
                other.ungrab(9);
            }
        }
    });
    // The keyboard remaps a key nobody uses and taps ⌃⌥P while the program takes in the changes.
    constexpr int rounds = 40;
    constexpr int tapsPerRound = 3;
    std::atomic<bool> typed = false;
    std::thread typist([&] {
        // Control and Alt stay held for the whole run while only P is tapped, 3 times in each of
        // 40 rounds, so 120 presses of ⌃⌥P are expected.
        fake(XCB_KEY_PRESS, control);
        fake(XCB_KEY_PRESS, alt);
        for (int round = 0; round < rounds; ++round) {
            const xcb_keysym_t keysym = round % 2 == 0 ? 0xffd1 : 0xffd2; // F20, F21
            // Each round remaps the spare key, alternating two keysyms so that every round is a
            // real change; the sync at the round's end makes the server process it.
            xcb_change_keyboard_mapping(keyboard->connection(), 1, spare, 1, &keysym);
            for (int tap = 0; tap < tapsPerRound; ++tap) {
                fake(XCB_KEY_PRESS, p);
                fake(XCB_KEY_RELEASE, p);
                keyboard->flush();
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            keyboard->sync();
        }
        fake(XCB_KEY_RELEASE, alt);
        fake(XCB_KEY_RELEASE, control);
        keyboard->sync();
        typed = true;
    });

    std::vector<std::uint32_t> ids;
    int changes = 0;
    // Waits up to 20 seconds for the typist to finish and all 120 ids to arrive.
    waitUntil(
        [&] {
            x11->waitReadable(0.01);
            changes += pump(ids);
            return typed && ids.size() >= rounds * tapsPerRound;
        },
        20);
    typist.join();
    // The rival stops only after the typist is done, so it has contested the grab through every
    // remap.
    done = true;
    rival.join();
    x11->sync();
    // A last sync and drain pick up mapping changes still queued after the final id arrived.
    changes += pump(ids);

    // At least one mapping change per round, and all 120 taps gave id 1: no press was lost or
    // taken by the rival while the grabs were refreshed.
    EXPECT_GE(changes, rounds);
    EXPECT_EQ(ids, std::vector<std::uint32_t>(rounds * tapsPerRound, 1));
    EXPECT_EQ(stolen, 0) << "another client got ⌃⌥P while the program held it";
    press('1', {controlL, altL});
    // The unchanged ⌃⌥1 grab has survived all the remaps.
    EXPECT_EQ(receivedUntil(2), std::vector<std::uint32_t>{2});
}

TEST_F(X11HotKeysTest, AHotKeyFollowsItsKeysymToAnotherKeycode) {
    ASSERT_EQ(hotKeys->grab(1, 35, Mod::control | Mod::option), X11GrabResult::grabbed); // ⌃⌥P
    ASSERT_EQ(hotKeys->grab(2, 18, Mod::control | Mod::option), X11GrabResult::grabbed); // ⌃⌥1
    const xcb_keycode_t spare = spareKeycode();
    const xcb_keycode_t formerP = keycode('p');
    ASSERT_NE(spare, 0);
    // Raw X masks for Control and Mod1, as othersCanGrab needs them.
    const auto controlAlt = static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);

    // P moves to the spare key; its old key becomes F20.
    remap(spare, 'p');
    remap(formerP, 0xffd1);
    std::vector<std::uint32_t> ids;
    int changes = 0;
    // Two remaps send two mapping changes; the wait ends once both have been drained, so the grabs
    // have had the chance to move.
    ASSERT_TRUE(waitUntil([&] {
        x11->waitReadable(0.02);
        changes += pump(ids);
        return changes >= 2;
    }));
    EXPECT_TRUE(ids.empty());

    EXPECT_FALSE(othersCanGrab(spare, controlAlt)) << "the new key code is grabbed";
    // The move must also cover the variants of the mask with CapsLock and NumLock set.
    EXPECT_FALSE(othersCanGrab(spare, controlAlt | XCB_MOD_MASK_LOCK | hotKeys->numLockMask()));
    EXPECT_TRUE(othersCanGrab(formerP, controlAlt)) << "the old key code is released";
    EXPECT_TRUE(othersCanGrab(formerP, controlAlt | XCB_MOD_MASK_LOCK));

    fake(XCB_KEY_PRESS, keycode(controlL));
    fake(XCB_KEY_PRESS, keycode(altL));
    // The old P key, now F20, must give nothing; the spare key, now P, must give id 1.
    fake(XCB_KEY_PRESS, formerP);
    fake(XCB_KEY_RELEASE, formerP);
    fake(XCB_KEY_PRESS, spare);
    fake(XCB_KEY_RELEASE, spare);
    fake(XCB_KEY_RELEASE, keycode(altL));
    fake(XCB_KEY_RELEASE, keycode(controlL));
    keyboard->sync();
    EXPECT_EQ(receivedUntil(1), std::vector<std::uint32_t>{1});
    press('1', {controlL, altL});
    EXPECT_EQ(receivedUntil(2), std::vector<std::uint32_t>{2});
}

TEST_F(X11HotKeysTest, PointerReportsPositionButtonAndCommandKey) {
    X11Pointer pointer(*x11);
    // Moves the pointer to 321,654 on the root; the keyboard connection drives the pointer as
    // well.
    xcb_test_fake_input(keyboard->connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, keyboard->root(), 321,
                        654, 0);
    keyboard->sync();
    ASSERT_TRUE(waitUntil([&] {
        auto state = pointer.query();
        return state && state->x == 321 && state->y == 654;
    }));
    EXPECT_FALSE(pointer.query()->button1);
    EXPECT_FALSE(pointer.query()->command);

    // With Super held and button 1 pressed, the query must report both command and button1.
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
