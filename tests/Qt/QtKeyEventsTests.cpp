/*
 * Checks QtKeyEvents against real QtShellWindow instances. A key-down monitor registered for an
 * OwnWindowID receives KeyEvent values converted from the Qt events its window's content gets, and
 * it decides whether each one is swallowed or passed on. While a monitor exists, shortcut
 * overrides are accepted so that keys reach it. observe() reports focus loss and closing for one
 * window. The static key-code and modifier conversions are checked case by case.
 */
#include "Platforms/Qt/QtKeyEvents.h"
#include "Platforms/Qt/QtShellWindow.h"

#include "Platform/InputState.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace sashwright {
namespace {

// Content that counts the key presses it receives and leaves them unhandled, so they
// travel on up to the window.
class KeyCounter final : public QWidget {
public:
    // Counts only the presses that reach this handler, so a swallowed key leaves it unchanged.
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++presses;
        event->ignore();
    }
};

struct Window {
    KeyCounter* content = nullptr;
    std::unique_ptr<QtShellWindow> window;

    // The window owns the counter. content is a raw pointer that stays valid for as long as window
    // does.
    explicit Window(std::uint64_t id) {
        auto counter = std::make_unique<KeyCounter>();
        content = counter.get();
        window =
            std::make_unique<QtShellWindow>(OwnWindowID{id}, "Test", std::move(counter), "a test window");
    }

    void press(int key, Qt::KeyboardModifiers modifiers, const QString& text = {},
               bool repeat = false) const {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text, repeat);
        // Delivered straight to the content, as a focused widget would receive it.
        QApplication::sendEvent(content, &event);
    }
};

TEST(QtKeyEvents, MonitorSeesEachKeyDownOfItsWindowOnceAndMaySwallowIt) {
    QtKeyEvents keys;
    Window settings(1);
    Window other(2);
    std::vector<KeyEvent> seen;
    auto monitor = keys.addKeyDownMonitor(OwnWindowID{1}, [&](const KeyEvent& event) {
        seen.push_back(event);
        // 53 is Escape's code. Escape is passed on and every other key is swallowed.
        return event.keyCode == 53 ? KeyEventDisposition::passOn : KeyEventDisposition::swallow;
    });

    // Swallowed, so the content never sees it.
    settings.press(Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "a");
    EXPECT_EQ(settings.content->presses, 0);
    // Passed on, so the content counts one press.
    settings.press(Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_EQ(settings.content->presses, 1);
    settings.press(Qt::Key_A, Qt::NoModifier, "a", true);
    // Window 2 has no monitor, so its key goes straight to its content.
    other.press(Qt::Key_B, Qt::MetaModifier, "b");
    EXPECT_EQ(other.content->presses, 1);

    // Three events, all from window 1: the unmonitored window's key never reached the monitor.
    ASSERT_EQ(seen.size(), 3u);
    // With no scan code, A maps to 0. Control maps to control and Alt to option.
    EXPECT_EQ(seen[0],
              (KeyEvent{OwnWindowID{1}, 0, modifierFlag::control | modifierFlag::option, "a", false}));
    EXPECT_EQ(seen[1].keyCode, 53);
    EXPECT_EQ(seen[1].modifierFlags, 0u);
    EXPECT_TRUE(seen[2].isRepeat);

    // After cancelling, keys reach the content again.
    monitor.cancel();
    settings.press(Qt::Key_A, Qt::ControlModifier, "a");
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(settings.content->presses, 2);
}

TEST(QtKeyEvents, ShortcutsGiveWayOnlyWhileTheWindowIsMonitored) {
    QtKeyEvents keys;
    Window settings(1);
    auto overridden = [&] {
        // The event starts ignored, so it can only come back accepted if the window's handler
        // accepts it. Qt then delivers the key as a press instead of triggering a shortcut.
        QKeyEvent event(QEvent::ShortcutOverride, Qt::Key_Comma, Qt::MetaModifier, ",");
        event.ignore();
        QApplication::sendEvent(settings.content, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(overridden());
    auto monitor =
        keys.addKeyDownMonitor(OwnWindowID{1}, [](const KeyEvent&) { return KeyEventDisposition::swallow; });
    EXPECT_TRUE(overridden());
    monitor.cancel();
    EXPECT_FALSE(overridden());
}

TEST(QtKeyEvents, ObserversHearTheirWindowLosingFocusAndClosing) {
    QtKeyEvents keys;
    Window settings(1);
    Window other(2);
    std::vector<std::string> heard;
    auto resign =
        keys.observe(OwnWindowID{1}, WindowNotification::didResignKey, [&] { heard.push_back("resign"); });
    auto close =
        keys.observe(OwnWindowID{1}, WindowNotification::willClose, [&] { heard.push_back("close"); });
    auto otherClose =
        keys.observe(OwnWindowID{2}, WindowNotification::willClose, [&] { heard.push_back("other close"); });

    // WindowDeactivate is heard as didResignKey, and closing the widget is heard as willClose.
    // Window 2's observer stays silent.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&settings.window->widget(), &deactivate);
    settings.window->makeKeyAndOrderFront();
    settings.window->widget().close();
    EXPECT_FALSE(settings.window->isVisible());
    EXPECT_EQ(heard, (std::vector<std::string>{"resign", "close"}));

    // Ending a subscription, by cancelling or dropping it, silences it.
    resign.cancel();
    { auto dropped = std::move(close); }
    // Same events again, but both subscriptions have ended, so nothing new is heard.
    QApplication::sendEvent(&settings.window->widget(), &deactivate);
    settings.window->makeKeyAndOrderFront();
    settings.window->widget().close();
    EXPECT_EQ(heard.size(), 2u);
}

TEST(QtKeyEvents, SubscriptionsMayOutliveTheService) {
    Subscription monitor;
    {
        // The service is destroyed before its subscription, and cancelling afterwards must do
        // nothing harmful.
        QtKeyEvents keys;
        monitor = keys.addKeyDownMonitor(OwnWindowID{1},
                                         [](const KeyEvent&) { return KeyEventDisposition::swallow; });
    }
    monitor.cancel();
    EXPECT_FALSE(monitor.isActive());
}

TEST(QtKeyEvents, KeyCodesFollowKeyPositionsOrQtKeys) {
    struct Case {
        int key;
        quint32 scanCode;
        std::optional<std::int32_t> expected;
    };
    // A scan code is an X key code. Key_Q at code 38 gives 0, the same as Key_A with no scan code,
    // so a Q typed at A's position counts as A. Enter has no code on either path, and a scan code
    // of 0 means none.
    const std::vector<Case> cases = {
        // X key codes: the key's position decides, whatever the layout typed.
        {Qt::Key_Q, 38, 0},
        {Qt::Key_A, 24, 12},
        {Qt::Key_Escape, 9, 53},
        {Qt::Key_Left, 113, 123},
        {Qt::Key_F13, 191, 105},
        {Qt::Key_Enter, 104, std::nullopt},
        // Without one, Qt's key is used.
        {Qt::Key_A, 0, 0},
        {Qt::Key_1, 0, 18},
        {Qt::Key_F1, 0, 122},
        {Qt::Key_F20, 0, 90},
        {Qt::Key_Space, 0, 49},
        {Qt::Key_Enter, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // The trailing arguments are the native scan code, virtual key and modifiers.
        QKeyEvent event(QEvent::KeyPress, c.key, Qt::NoModifier, c.scanCode, 0, 0);
        EXPECT_EQ(QtKeyEvents::virtualKeyCode(event), c.expected) << c.key << " " << c.scanCode;
    }
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A,
                  Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier |
                      Qt::KeypadModifier);
    // Meta becomes command. Keypad has no flag and is dropped.
    EXPECT_EQ(QtKeyEvents::modifierFlags(all),
              modifierFlag::shift | modifierFlag::control | modifierFlag::option | modifierFlag::command);
}

} // namespace
} // namespace sashwright
