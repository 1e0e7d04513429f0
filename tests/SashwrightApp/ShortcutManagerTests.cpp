/*
 * Checks ShortcutManager against a simulated desktop whose hot-key service records registrations,
 * can hold combos for other programs and can fail on request. The fixture builds the manager with
 * a callback that forwards to the replaceable onAction member, so each action a press produces
 * lands in actions unless a test swaps the callback. Presses go to the simulated service and are
 * then handled by desktop.advance(0). The tests cover id numbering, reporting and logging of
 * refusals, the single shared handler, re-registering from inside a press, release on
 * unregistering or destruction, and registration while a combo is recorded.
 */
#include "SashwrightApp/ShortcutManager.h"

#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/ShortcutRecorder.h"
#include "tests/SashwrightApp/ShortcutPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace sashwright {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Control + option in the hot-key service's modifier mask.
constexpr std::uint32_t controlOption = 0x1000 | 0x800;
constexpr std::uint32_t ownSignature = ShortcutManager::signature;

class ShortcutManagerTest : public ::testing::Test {
protected:
    // Collects the id of each current registration in order, and records a failure if any
    // registration carries a signature other than the manager's own.
    std::vector<std::uint32_t> registeredIDs() const {
        std::vector<std::uint32_t> ids;
        for (const auto& registration : hotKeys().registered()) {
            EXPECT_EQ(registration.id.signature, ownSignature);
            ids.push_back(registration.id.id);
        }
        return ids;
    }
    // A const accessor so const helpers can reach the service, which is why desktop is mutable.
    SimulatedHotKeys& hotKeys() const { return desktop.hotKeys(); }

    // Presses are delivered on the main loop.
    void press(std::int32_t keyCode, std::uint32_t modifiers = controlOption) {
        hotKeys().press(keyCode, modifiers);
        desktop.advance(0);
    }
    void deliver(std::optional<HotKeyID> id) {
        // Hands the handler a raw id, or none, without a key press, so ids the manager never
        // registered can be tried.
        hotKeys().deliver(id);
        desktop.advance(0);
    }

    // Declared before manager, so the desktop is built first and outlives the manager, whose
    // destructor releases its keys and handler into it.
    mutable SimulatedDesktop desktop;
    std::vector<ShortcutAction> actions;
    // Kept apart from the callback given to manager so a test can replace it after construction;
    // the forwarding lambda calls whatever onAction holds at that moment.
    std::function<void(const ShortcutAction&)> onAction = [this](const ShortcutAction& action) {
        actions.push_back(action);
    };
    ShortcutManager manager{desktop.platform(), [this](const ShortcutAction& action) { onAction(action); }};
};

TEST_F(ShortcutManagerTest, RegistersEveryBindingInOrderWithIdsThatAreNeverReused) {
    EXPECT_THAT(manager.registerBindings(ShortcutBindings::defaults()), IsEmpty());
    // The 11 default bindings are numbered from 1 in binding order.
    EXPECT_THAT(registeredIDs(), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
    std::vector<std::int32_t> keyCodes;
    for (const auto& registration : hotKeys().registered()) {
        keyCodes.push_back(registration.keyCode);
        EXPECT_EQ(registration.modifiers, controlOption);
    }
    // Key codes in default binding order, each with control and option.
    EXPECT_THAT(keyCodes, ElementsAre(18, 19, 20, 21, 6, 36, 123, 124, 126, 125, 35));
    EXPECT_EQ(hotKeys().handlerCount(), 1u);

    // Registering again starts from scratch with fresh ids; unregistering never resets them.
    EXPECT_THAT(manager.registerBindings(ShortcutBindings::defaults()), IsEmpty());
    // Ids go on from 12 to 22, and the handler is not installed a second time.
    EXPECT_THAT(registeredIDs(), ElementsAre(12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22));
    EXPECT_EQ(hotKeys().handlerCount(), 1u);
    manager.unregisterAll();
    manager.registerBindings(ShortcutBindings::defaults());
    // The counter stands at 23 after unregisterAll, so this round takes 23 to 33 and nextID then
    // reports 34.
    EXPECT_EQ(registeredIDs().front(), 23u);
    EXPECT_EQ(manager.nextID(), 34u);
}

TEST_F(ShortcutManagerTest, RefusedHotKeysAreReportedAndLoggedWhileTheOthersRegister) {
    // Takes the keys of chooseLayout(columns) and togglePause before the manager registers.
    hotKeys().holdByOtherProgram(19, controlOption);
    hotKeys().holdByOtherProgram(35, controlOption);

    auto refused = manager.registerBindings(ShortcutBindings::defaults());

    EXPECT_THAT(refused, UnorderedElementsAre(ShortcutAction::chooseLayout(Layout::columns),
                                              ShortcutAction::togglePause()));
    // A refused attempt still uses up its id.
    EXPECT_THAT(registeredIDs(), ElementsAre(1, 3, 4, 5, 6, 7, 8, 9, 10));
    // Ids 2 and 11 went to the refused keys, which leaves nine registered: 1 and 3 through 10.
    EXPECT_EQ(manager.registered().size(), 9u);
    // Each refusal logs one error with the action's description and the service's status.
    EXPECT_THAT(desktop.log().entries(),
                ElementsAre(LogEntry{"com.brindlecove.strakel", "shortcuts", LogLevel::error,
                                     "could not register shortcut for chooseLayout(columns): -9878"},
                            LogEntry{"com.brindlecove.strakel", "shortcuts", LogLevel::error,
                                     "could not register shortcut for togglePause: -9878"}));

    // Once the other program lets go, the next registration takes it.
    hotKeys().holdByOtherProgram(19, controlOption, false);
    // A new round retries every binding, so only togglePause, still held, is refused.
    refused = manager.registerBindings(ShortcutBindings::defaults());
    EXPECT_THAT(refused, UnorderedElementsAre(ShortcutAction::togglePause()));
}

TEST_F(ShortcutManagerTest, AHandlerThatCannotBeInstalledRefusesEveryAction) {
    hotKeys().failHandlerInstallation(-108);

    // Each attempt tries to install the handler again and logs again; the failure is not
    // remembered.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto refused = manager.registerBindings(ShortcutBindings::defaults());
        EXPECT_EQ(refused, std::unordered_set<ShortcutAction>(ShortcutAction::all().begin(),
                                                              ShortcutAction::all().end()));
    }
    EXPECT_THAT(hotKeys().registered(), IsEmpty());
    // No key registration was tried, so no id was spent.
    EXPECT_EQ(manager.nextID(), 1u);
    EXPECT_THAT(desktop.log().errors(), ElementsAre("could not install the shortcut handler: -108",
                                                    "could not install the shortcut handler: -108"));

    hotKeys().failHandlerInstallation(std::nullopt);
    EXPECT_THAT(manager.registerBindings(ShortcutBindings::defaults()), IsEmpty());
}

TEST_F(ShortcutManagerTest, PressesOfRegisteredKeysBecomeActionsAndOthersAreLeftAlone) {
    manager.registerBindings(ShortcutBindings::defaults());

    // In the defaults, key 18 is chooseLayout(grid) and key 123 is swap(left).
    press(18);
    press(123);
    EXPECT_THAT(actions, ElementsAre(ShortcutAction::chooseLayout(Layout::grid),
                                     ShortcutAction::swap(Direction::left)));

    // Presses that are not the program's are left to others; a stale id of the program's
    // own is taken but does nothing.
    deliver(HotKeyID{0x41424344, 1});
    deliver(std::nullopt);
    manager.registerBindings(ShortcutBindings::defaults());
    // The re-registration moved the manager to ids 12 to 22, so its own id 1 is now stale.
    deliver(HotKeyID{ownSignature, 1});
    EXPECT_EQ(actions.size(), 2u);
    // The handler answers 0 for the two presses and for the stale own id, and the same non-zero
    // status for the foreign signature and for the missing id.
    EXPECT_THAT(hotKeys().handlerAnswers(), ElementsAre(0, 0, -9874, -9874, 0));

    press(35);
    EXPECT_EQ(actions.back(), ShortcutAction::togglePause());
}

TEST_F(ShortcutManagerTest, AnActionMayRegisterAgainWhileItsPressIsHandled) {
    manager.registerBindings(ShortcutBindings::defaults());
    // Replaces the forwarded callback, so each action re-registers every binding while its press
    // is still being handled.
    onAction = [this](const ShortcutAction& action) {
        actions.push_back(action);
        manager.registerBindings(ShortcutBindings::defaults());
    };

    press(6);
    press(6);

    EXPECT_THAT(actions, ElementsAre(ShortcutAction::toggleFocus(), ShortcutAction::toggleFocus()));
    // Re-registering inside the handler leaves the same 11 keys and one handler, not a doubled
    // set.
    EXPECT_EQ(hotKeys().registered().size(), 11u);
    EXPECT_EQ(hotKeys().handlerCount(), 1u);
}

TEST_F(ShortcutManagerTest, UnregisteringReleasesEveryKeyAndTheHandler) {
    manager.registerBindings(ShortcutBindings::defaults());
    manager.unregisterAll();

    EXPECT_THAT(hotKeys().registered(), IsEmpty());
    EXPECT_EQ(hotKeys().handlerCount(), 0u);
    EXPECT_FALSE(manager.hasHandler());
    // press reports whether a registration took the key, and none is left.
    EXPECT_FALSE(hotKeys().press(18, controlOption));
    manager.unregisterAll();

    {
        // A second manager on the same platform; its destructor at the end of the block must
        // release its 11 keys and its handler.
        ShortcutManager other(desktop.platform(), [](const ShortcutAction&) {});
        other.registerBindings(ShortcutBindings::defaults());
        EXPECT_EQ(hotKeys().registered().size(), 11u);
    }
    EXPECT_THAT(hotKeys().registered(), IsEmpty());
    EXPECT_EQ(hotKeys().handlerCount(), 0u);
}

TEST_F(ShortcutManagerTest, CanRegisterAsksTheSystemAndLeavesNothingBehind) {
    const KeyCombo free{0, ShortcutModifiers::control | ShortcutModifiers::option};
    const KeyCombo held{1, ShortcutModifiers::command | ShortcutModifiers::shift};
    // Holds held's key for another program, so only free is open.
    hotKeys().holdByOtherProgram(1, 0x100 | 0x200);

    // Neither check leaves a registration, a handler, a spent id or a log entry behind.
    EXPECT_TRUE(manager.canRegister(free));
    EXPECT_FALSE(manager.canRegister(held));
    EXPECT_THAT(hotKeys().registered(), IsEmpty());
    EXPECT_EQ(hotKeys().handlerCount(), 0u);
    EXPECT_EQ(manager.nextID(), 1u);
    EXPECT_THAT(desktop.log().entries(), IsEmpty());

    // A combo the program holds itself is taken as far as the system is concerned.
    manager.registerBindings(ShortcutBindings::defaults());
    // The manager has registered the grid binding itself, so the check reports it unavailable and
    // leaves it registered.
    EXPECT_FALSE(
        manager.canRegister(ShortcutBindings::defaults()[ShortcutAction::chooseLayout(Layout::grid)]));
    EXPECT_EQ(hotKeys().registered().size(), 11u);
}

// While a combo is recorded the application lets go of every hot key, so a bound combo
// typed into the settings window reaches the recorder instead of firing its action, and
// only other programs can make a combo unavailable.
TEST_F(ShortcutManagerTest, WhileRecordingNoHotKeyIsRegisteredAndBoundCombosReachTheRecorder) {
    const OwnWindowID settings{5};
    ShortcutRecorder recorder(desktop.platform());
    std::vector<KeyCapture> captures;
    // Stands in for the application, which drops every hot key while recording and restores the
    // defaults otherwise.
    auto registerUnlessRecording = [&](bool recording) {
        if (recording) {
            manager.unregisterAll();
        } else {
            manager.registerBindings(ShortcutBindings::defaults());
        }
    };
    registerUnlessRecording(false);

    registerUnlessRecording(true);
    recorder.start(settings, [&](const KeyCapture& capture) {
        captures.push_back(capture);
        // Ending the recording restores the bindings.
        registerUnlessRecording(false);
    });
    EXPECT_THAT(hotKeys().registered(), IsEmpty());
    const KeyCombo grid = ShortcutBindings::defaults()[ShortcutAction::chooseLayout(Layout::grid)];
    EXPECT_TRUE(manager.canRegister(grid));

    // No registration takes the press now, so the service reports it unclaimed.
    EXPECT_FALSE(hotKeys().press(18, controlOption));
    desktop.keyEvents().type(settings, 18, modifierFlag::control | modifierFlag::option);
    desktop.advance(0);

    EXPECT_THAT(actions, IsEmpty());
    EXPECT_THAT(captures, ElementsAre(KeyCapture::combo(grid)));
    // The capture callback registered all 11 defaults again.
    EXPECT_EQ(hotKeys().registered().size(), 11u);
}

} // namespace
} // namespace sashwright
