/*
 * Checks ShortcutRecorder, which, while recording for one window, swallows every key typed there,
 * ends with a combo when the key is usable, cancels on Escape or when the window loses key status
 * or closes, and beeps on unusable keys. A recording holds one key monitor and two window
 * observers, and the tests check these are gone when it ends, is stopped, is replaced by a new
 * start, or when the recorder is destroyed. Keys in other windows, and keys typed outside a
 * recording, pass on.
 */
#include "SashwrightApp/ShortcutRecorder.h"

#include "Platforms/Simulated/SimulatedDesktop.h"
#include "tests/SashwrightApp/ShortcutPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sashwright {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::int32_t keyA = 0;
constexpr std::int32_t escape = 53;
constexpr std::int32_t f5 = 96;
constexpr ModifierFlags control = modifierFlag::control;
constexpr ModifierFlags option = modifierFlag::option;
constexpr ModifierFlags shift = modifierFlag::shift;

class ShortcutRecorderTest : public ::testing::Test {
protected:
    void startRecording() {
        recorder.start(settings, [this](const KeyCapture& capture) { captures.push_back(capture); });
    }
    // Types into the settings window and returns whether the event was swallowed or passed on.
    KeyEventDisposition type(std::int32_t keyCode, ModifierFlags flags = 0, bool isRepeat = false) {
        return desktop.keyEvents().type(settings, keyCode, flags, "", isRepeat);
    }
    SimulatedKeyEvents& keys() { return desktop.keyEvents(); }

    const OwnWindowID settings{1};
    const OwnWindowID other{2};
    SimulatedDesktop desktop;
    ShortcutRecorder recorder{desktop.platform()};
    std::vector<KeyCapture> captures;
};

// One key event typed during a recording, and what it must lead to.
struct KeyCase {
    const char* name;
    std::int32_t keyCode;
    ModifierFlags flags;
    bool isRepeat;
    // What the recording ended with; none while it goes on.
    std::optional<KeyCapture> capture;
    // Beeps expected after the event.
    int beeps;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordedKeyTest : public ShortcutRecorderTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RecordedKeyTest, EveryKeyInTheWindowIsSwallowedAndOnlyUsableCombosEndTheRecording) {
    const auto& c = GetParam();
    startRecording();

    // Even keys that neither capture nor cancel must not reach the window.
    EXPECT_EQ(type(c.keyCode, c.flags, c.isRepeat), KeyEventDisposition::swallow);

    EXPECT_EQ(keys().beeps(), c.beeps);
    // Ending the recording removes the monitor and both observers.
    if (c.capture) {
        EXPECT_THAT(captures, ElementsAre(*c.capture));
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_EQ(keys().monitorCount(), 0u);
        EXPECT_EQ(keys().observerCount(), 0u);
    } else {
        EXPECT_THAT(captures, IsEmpty());
        EXPECT_TRUE(recorder.isRecording());
    }
}

// Expected from key A with control and option; a caps-lock flag on the event is dropped from the
// combo.
const KeyCombo controlOptionA{keyA, ShortcutModifiers::control | ShortcutModifiers::option};

INSTANTIATE_TEST_SUITE_P(
    Keys, RecordedKeyTest,
    ::testing::Values(
        KeyCase{"letter alone beeps", keyA, 0, false, std::nullopt, 1},
        KeyCase{"shift and a letter beeps", keyA, shift, false, std::nullopt, 1},
        KeyCase{"auto-repeat of an unusable key is silent", keyA, 0, true, std::nullopt, 0},
        KeyCase{"control-option-A is captured", keyA, control | option, false,
                KeyCapture::combo(controlOptionA), 0},
        KeyCase{"caps lock is not part of the combo", keyA, control | option | modifierFlag::capsLock, false,
                KeyCapture::combo(controlOptionA), 0},
        KeyCase{"auto-repeat of a usable combo is ignored", keyA, control | option, true, std::nullopt, 0},
        KeyCase{"a function key alone is usable", f5, 0, false, KeyCapture::combo(KeyCombo{f5, {}}), 0},
        KeyCase{"Escape alone cancels", escape, 0, false, KeyCapture::cancelled(), 0},
        KeyCase{"Escape with caps lock cancels", escape, modifierFlag::capsLock, false,
                KeyCapture::cancelled(), 0},
        KeyCase{"shift-Escape beeps", escape, shift, false, std::nullopt, 1},
        KeyCase{"control-Escape is captured", escape, control, false,
                KeyCapture::combo(KeyCombo{escape, ShortcutModifiers::control}), 0},
        KeyCase{"a key outside the key table beeps", 10, control | option, false, std::nullopt, 1}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
        // gtest accepts only letters, digits and underscores in names, so every other character
        // becomes an underscore: "letter alone beeps" becomes letter_alone_beeps.
        std::string name;
        for (const char* c = info.param.name; *c != 0; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

TEST_F(ShortcutRecorderTest, HoldingAnUnusableKeyBeepsOnceAndRecordingGoesOn) {
    startRecording();
    type(keyA);
    // Auto-repeats of the held key add no beep, so four events give one beep.
    type(keyA, 0, true);
    type(keyA, 0, true);
    type(keyA, 0, true);
    EXPECT_EQ(keys().beeps(), 1);
    EXPECT_TRUE(recorder.isRecording());

    type(keyA, control | option);
    EXPECT_THAT(captures, ElementsAre(KeyCapture::combo(controlOptionA)));
}

TEST_F(ShortcutRecorderTest, OtherWindowsAndLaterTypingAreUnaffected) {
    // With no recording, typing in the settings window passes on.
    EXPECT_EQ(type(keyA), KeyEventDisposition::passOn);
    startRecording();

    EXPECT_EQ(keys().type(other, keyA, control | option), KeyEventDisposition::passOn);
    EXPECT_EQ(keys().type(other, escape), KeyEventDisposition::passOn);
    // Losing key status in another window does not cancel.
    keys().post(other, WindowNotification::didResignKey);
    EXPECT_TRUE(recorder.isRecording());

    // This capture ends the recording, so later keys pass on and Escape no longer cancels.
    type(keyA, control | option);
    EXPECT_EQ(type(keyA, control | option), KeyEventDisposition::passOn);
    EXPECT_EQ(type(escape), KeyEventDisposition::passOn);
    EXPECT_EQ(keys().beeps(), 0);
    EXPECT_EQ(captures.size(), 1u);
}

TEST_F(ShortcutRecorderTest, LosingFocusOrClosingTheWindowCancelsOnce) {
    for (auto notification : {WindowNotification::didResignKey, WindowNotification::willClose}) {
        captures.clear();
        startRecording();
        EXPECT_EQ(keys().observerCount(), 2u);

        keys().post(settings, notification);
        // Notifications after the first find no recording and add no capture.
        keys().post(settings, WindowNotification::didResignKey);
        keys().post(settings, WindowNotification::willClose);

        EXPECT_THAT(captures, ElementsAre(KeyCapture::cancelled()));
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_EQ(keys().monitorCount(), 0u);
        EXPECT_EQ(keys().observerCount(), 0u);
    }
}

TEST_F(ShortcutRecorderTest, StartingAgainOrStoppingEndsTheRecordingWithoutItsCallback) {
    std::vector<std::string> calls;
    recorder.start(settings, [&](const KeyCapture&) { calls.push_back("first"); });
    // Starting again replaces the first recording: there is still one monitor and two observers,
    // and the first callback is never called.
    recorder.start(settings, [&](const KeyCapture&) { calls.push_back("second"); });
    EXPECT_EQ(keys().monitorCount(), 1u);
    EXPECT_EQ(keys().observerCount(), 2u);

    type(escape);
    EXPECT_THAT(calls, ElementsAre("second"));

    startRecording();
    // stop ends the recording without its callback, and a second stop finds nothing to end.
    recorder.stop();
    recorder.stop();
    keys().post(settings, WindowNotification::willClose);
    EXPECT_EQ(type(keyA, control | option), KeyEventDisposition::passOn);
    EXPECT_THAT(captures, IsEmpty());
    EXPECT_EQ(keys().monitorCount(), 0u);
    EXPECT_EQ(keys().observerCount(), 0u);
}

TEST_F(ShortcutRecorderTest, TheCallbackMayStartTheNextRecordingAtOnce) {
    int recordings = 0;
    // Starts the next recording from inside the callback until two recordings have finished.
    std::function<void(const KeyCapture&)> again = [&](const KeyCapture& capture) {
        captures.push_back(capture);
        if (++recordings < 2) {
            recorder.start(settings, again);
        }
    };
    recorder.start(settings, again);

    type(keyA, control | option);
    // The restart inside the callback leaves one live monitor, not two.
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(keys().monitorCount(), 1u);
    // Escape cancels the second recording, whose callback then does not restart.
    type(escape);

    EXPECT_THAT(captures, ElementsAre(KeyCapture::combo(controlOptionA), KeyCapture::cancelled()));
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(ShortcutRecorderTest, ARecorderThatIsGoneLeavesTheWindowAlone) {
    {
        // Destroying the recorder while it records removes its monitor and observers without
        // calling back.
        ShortcutRecorder shortLived(desktop.platform());
        shortLived.start(settings, [this](const KeyCapture& capture) { captures.push_back(capture); });
    }
    EXPECT_EQ(keys().monitorCount(), 0u);
    EXPECT_EQ(keys().observerCount(), 0u);
    EXPECT_EQ(type(keyA, control | option), KeyEventDisposition::passOn);
    keys().post(settings, WindowNotification::willClose);
    EXPECT_THAT(captures, IsEmpty());
}

} // namespace
} // namespace sashwright
