/*
 * Drives the Linux accessibility adapter against real windows opened by a helper client on an X
 * display. The tests check that each kind of window reads with the role, subrole, title, flags and
 * frame the program expects, and that frame writes land on the window manager's outer frame. They
 * also check that closed windows become invalid elements, that observers deliver only while
 * attached and alive, and that trust follows the window manager and the display. The
 * X11AdapterTest base supplies the desktop, adapters and event loop, and SetUp adds a launched
 * test-window client. Changes happen asynchronously, so results are polled with pumpUntil.
 */
#include "Platforms/Linux/LinuxAccessibility.h"
#include "tests/Linux/X11AdapterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace sashwright::testing {
namespace {

using Action = TestWindowsRequest::Action;

// Combines two separate attribute reads. Returns nullopt when either read fails or holds the wrong
// type, so a comparison with a Rect simply fails on a closed or odd element instead of
// dereferencing an empty value.
std::optional<Rect> frameOf(const AXUIElement& window) {
    auto position = window.copyAttributeValue(ax::position);
    auto size = window.copyAttributeValue(ax::size);
    if (!position.ok() || !size.ok() || !position.value()->is<Point>() || !size.value()->is<Size>()) {
        return std::nullopt;
    }
    return Rect{*position.value()->as<Point>(), *size.value()->as<Size>()};
}

// Yields nullopt rather than false on a failed read or a non-bool value, so EXPECT_EQ(flag(...),
// false) tells "reads false" apart from "unreadable".
std::optional<bool> flag(const AXUIElement& window, std::string_view attribute) {
    auto value = window.copyAttributeValue(attribute);
    if (!value.ok() || !value.value()->is<bool>()) {
        return std::nullopt;
    }
    return *value.value()->as<bool>();
}

// True only for a successful read that holds a non-null element; an attribute that reads but holds
// a null element counts as absent.
bool hasElement(const AXUIElement& window, std::string_view attribute) {
    auto value = window.copyAttributeValue(attribute);
    return value.ok() && value.value()->is<AXUIElement>() && !value.value()->as<AXUIElement>()->isNull();
}

// The program's test of a standard window: role, subrole and at least one title-bar button.
bool isStandard(const AXUIElement& window) {
    // Any one of the three buttons is enough, so a window that only offers minimising still
    // passes.
    return X11AdapterTest::text(window, ax::role) == std::string(ax::windowRole) &&
           X11AdapterTest::text(window, ax::subrole) == std::string(ax::standardWindowSubrole) &&
           (hasElement(window, ax::minimizeButton) || hasElement(window, ax::zoomButton) ||
            hasElement(window, ax::fullScreenButton));
}

// Widens the integer X frame to doubles with no change of space; the first test compares this
// directly with frameOf only because, on its single monitor, the spaces coincide.
Rect rectOf(const X11Rect& r) {
    return Rect{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
                static_cast<double>(r.height)};
}

// Every test here starts with a running test-window client; windows are opened through client and
// addressed by the ids it returns.
class LinuxAccessibilityTest : public X11AdapterTest {
protected:
    void SetUp() override {
        X11AdapterTest::SetUp();
        // When the base fixture skipped the test or failed fatally, no client is launched.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // A failed ASSERT here aborts SetUp, and gtest then does not run the test body.
        client = launchTestWindows();
        ASSERT_TRUE(client);
    }

    LinuxAccessibility& accessibility() { return adapters->accessibility(); }

    // Reset explicitly in LosingTheDisplayLosesTrust, before the desktop is torn down.
    std::unique_ptr<TestWindowsClient> client;
};

TEST_F(LinuxAccessibilityTest, EachWindowKindReadsAsTheProgramExpects) {
    // The client numbers windows in opening order; asserting ids 1 to 5 lets the case table refer
    // to them directly.
    ASSERT_EQ(client->open(), 1);
    ASSERT_EQ(client->open(Action::open, std::nullopt, TestWindowSize{500, 450}), 2);
    ASSERT_EQ(client->open(Action::showDialog), 3);
    ASSERT_EQ(client->open(Action::showPanel), 4);
    // The sheet request names window 1, and the sheet itself becomes window 5.
    ASSERT_EQ(client->open(Action::showSheet, 1), 5);

    // Expected readings per window. The dialog and the sheet share the dialog subrole, and only
    // the two ordinary windows pass isStandard.
    struct Case {
        std::int64_t id;
        std::string title;
        std::string_view subrole;
        bool standard;
    };
    const Case cases[] = {
        {1, "Test Window 1", ax::standardWindowSubrole, true},
        {2, "Test Min-Size Window 2", ax::standardWindowSubrole, true},
        {3, "Test Dialog 3", ax::dialogSubrole, false},
        {4, "Test Panel 4", ax::floatingWindowSubrole, false},
        {5, "Test Sheet 5", ax::dialogSubrole, false},
    };
    // Reads frames straight from the X server, giving an independent reference for the
    // accessibility frame.
    X11Windows windows(*x11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Maps the client's numeric id to an accessibility element; the ASSERT stops this case
        // before dereferencing a missing one.
        auto window = elementOf(*client, c.id);
        ASSERT_TRUE(window);
        EXPECT_EQ(text(*window, ax::role), std::string(ax::windowRole));
        EXPECT_EQ(text(*window, ax::subrole), std::string(c.subrole));
        EXPECT_EQ(text(*window, ax::title), c.title);
        EXPECT_EQ(isStandard(*window), c.standard);
        EXPECT_EQ(flag(*window, ax::minimized), false);
        EXPECT_EQ(flag(*window, ax::fullScreen), false);
        // The element's pid wrapper is turned into an optional, so a missing pid fails the
        // comparison instead of matching.
        EXPECT_EQ(window->pid().optional(), client->pid());
        // The outer frame; the only monitor's corner is the root's, so the spaces coincide.
        auto outer = windows.frame(xidOf(*client, c.id));
        ASSERT_TRUE(outer);
        // The accessibility frame must equal the X outer frame exactly, with each integer widened
        // to a double.
        EXPECT_EQ(frameOf(*window), rectOf(*outer));
    }

    // openbox allows every action on an ordinary window: all three buttons exist.
    auto standard = elementOf(*client, 1);
    ASSERT_TRUE(standard);
    // Each button attribute must read successfully before its value is dereferenced, and it must
    // hold an element with the button role.
    for (auto button : {ax::minimizeButton, ax::zoomButton, ax::fullScreenButton}) {
        auto value = standard->copyAttributeValue(button);
        ASSERT_TRUE(value.ok()) << button;
        EXPECT_EQ(text(*value.value()->as<AXUIElement>(), ax::role), std::string(ax::buttonRole)) << button;
    }

    // Builds an application element from the pid alone; its title must be the helper's name.
    const AXUIElement application = accessibility().applicationElement(client->pid());
    EXPECT_EQ(text(application, ax::role), std::string(ax::applicationRole));
    EXPECT_EQ(text(application, ax::title), "sashwright-test-windows");
    // Two separate window lists give fresh element objects for the same five windows. The pairwise
    // checks below rely on both lists having the same order.
    const auto first = windowList(application);
    const auto second = windowList(application);
    ASSERT_EQ(first.size(), 5U);
    ASSERT_EQ(second.size(), 5U);
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Separately obtained handles on one window are equal and hash alike; others differ.
        EXPECT_EQ(first[i], second[i]);
        EXPECT_EQ(first[i].hash(), second[i].hash());
        // The backends differ, so the two handles are distinct objects even though they compare
        // equal.
        EXPECT_NE(first[i].backend(), second[i].backend());
        // Equality holds exactly on the diagonal: 25 comparisons for five windows, of which five
        // are true.
        for (std::size_t j = 0; j < second.size(); ++j) {
            EXPECT_EQ(i == j, first[i] == second[j]);
        }
    }

    ASSERT_TRUE(client->send(Action::focus, 2));
    // A fresh element for id is compared with the application's focused-window attribute. A failed
    // read counts as not focused, so pumpUntil keeps waiting instead of failing.
    auto focusedIs = [&](std::int64_t id) {
        auto focused = application.copyAttributeValue(ax::focusedWindow);
        return focused.ok() && *focused.value()->as<AXUIElement>() == *elementOf(*client, id);
    };
    // Focus moves only after the window manager acts on the request, hence the polling.
    EXPECT_TRUE(pumpUntil([&] { return focusedIs(2); }));

    // No such process: the element is invalid, its windows unreadable.
    auto nobody = accessibility().applicationElement(0x3fffffff).copyAttributeValue(ax::windows);
    // An unknown process reports invalidUIElement on read rather than an empty window list.
    EXPECT_EQ(nobody.error(), AXError::invalidUIElement);
}

TEST_F(LinuxAccessibilityTest, FrameWritesLandAsTheOuterFrame) {
    ASSERT_EQ(client->open(), 1);
    ASSERT_EQ(client->open(), 2);
    auto one = elementOf(*client, 1);
    auto two = elementOf(*client, 2);
    ASSERT_TRUE(one && two);
    X11Windows windows(*x11);
    // The X id of window 1, used to check each written frame on the server side.
    const xcb_window_t xid = xidOf(*client, 1);

    // Position and size are separate writes, sent faster than the window manager applies them;
    // every order the program uses must end at the target.
    struct Case {
        Rect target;
        std::vector<std::string_view> writes;
    };
    // Each case starts from the frame the previous case left. The last two rows change only one
    // half: the fourth keeps the size 900x650 and the fifth keeps the origin 320,210.
    const std::vector<Case> cases = {
        {Rect{100, 50, 700, 500}, {ax::size, ax::position, ax::size}},
        {Rect{40, 30, 500, 400}, {ax::size, ax::position}},
        {Rect{300, 200, 900, 650}, {ax::position, ax::size}},
        {Rect{320, 210, 900, 650}, {ax::position}},
        {Rect{320, 210, 640, 480}, {ax::size}},
    };
    for (const Case& c : cases) {
        for (auto attribute : c.writes) {
            // Picks a Point or a Size value to match the attribute being written.
            const AXAttributeValue value = attribute == ax::position ? AXAttributeValue(c.target.origin)
                                                                     : AXAttributeValue(c.target.size);
            // Each write must report success at once, even though the window manager applies it
            // later.
            EXPECT_EQ(one->setAttributeValue(attribute, value), AXError::success);
        }
        EXPECT_TRUE(pumpUntil([&] { return frameOf(*one) == c.target; }))
            << c.target.minX() << "," << c.target.minY() << " " << c.target.width() << "x"
            << c.target.height();
        // value_or({}) turns a failed frame read into an empty rect that fails the comparison. The
        // targets are whole numbers, so the int32 casts are exact.
        EXPECT_EQ(windows.frame(xid).value_or({}), (X11Rect{static_cast<std::int32_t>(c.target.minX()),
                                                            static_cast<std::int32_t>(c.target.minY()),
                                                            static_cast<std::int32_t>(c.target.width()),
                                                            static_cast<std::int32_t>(c.target.height())}));
    }

    // The placement writes each application's windows on a worker of its own.
    const Rect left{0, 0, 800, 1000};
    const Rect right{800, 0, 800, 1000};
    // Both lambdas run on separate workers at once. The two windows are written in opposite
    // orders: size then position for one, position then size for the other.
    loop.runConcurrently({[&] {
                              one->setAttributeValue(ax::size, left.size);
                              one->setAttributeValue(ax::position, left.origin);
                          },
                          [&] {
                              two->setAttributeValue(ax::position, right.origin);
                              two->setAttributeValue(ax::size, right.size);
                          }});
    // The two windows must end side by side as the 800-wide left and right halves.
    EXPECT_TRUE(pumpUntil([&] { return frameOf(*one) == left && frameOf(*two) == right; }));

    // A Size written to position is a type mismatch and gives illegalArgument. Title is readable
    // but not writable, so writing it gives attributeUnsupported.
    EXPECT_EQ(one->setAttributeValue(ax::position, AXAttributeValue(Size{1, 1})), AXError::illegalArgument);
    EXPECT_EQ(one->setAttributeValue(ax::title, AXAttributeValue("x")), AXError::attributeUnsupported);
}

TEST_F(LinuxAccessibilityTest, AClosedWindowIsAnInvalidElement) {
    ASSERT_EQ(client->open(), 1);
    ASSERT_EQ(client->open(), 2);
    auto window = elementOf(*client, 1);
    ASSERT_TRUE(window);
    // Window 2 stays open, so the application remains and its window list can still be read
    // afterwards.
    ASSERT_TRUE(client->send(Action::close, 1));

    // The element becomes invalid only once the closure has been observed, so the first check
    // polls.
    EXPECT_TRUE(
        pumpUntil([&] { return window->copyAttributeValue(ax::role).error() == AXError::invalidUIElement; }));
    // Every kind of attribute, including the button element, reports invalidUIElement rather than
    // a stale value.
    for (auto attribute : {ax::subrole, ax::title, ax::position, ax::size, ax::minimized, ax::fullScreen,
                           ax::minimizeButton}) {
        EXPECT_EQ(window->copyAttributeValue(attribute).error(), AXError::invalidUIElement) << attribute;
    }
    // Writes to the closed window fail the same way as reads.
    EXPECT_EQ(window->setAttributeValue(ax::position, Point{10, 10}), AXError::invalidUIElement);

    // The one survivor is window 2, and the stale handle must not compare equal to it.
    const auto remaining = windowList(accessibility().applicationElement(client->pid()));
    ASSERT_EQ(remaining.size(), 1U);
    EXPECT_NE(remaining.front(), *window);
}

TEST_F(LinuxAccessibilityTest, ObserversHearWhatHappensToWindows) {
    ASSERT_EQ(client->open(), 1);
    const AXUIElement application = accessibility().applicationElement(client->pid());
    // Records each delivery as an element and a notification name, in arrival order.
    std::vector<std::pair<AXUIElement, std::string>> heard;
    std::shared_ptr<AXObserver> observer;
    {
        // The result is unwrapped inside this block; afterwards only the shared_ptr keeps the
        // observer alive, so resetting it later drops the observer.
        auto created = accessibility().createObserver(
            client->pid(),
            [&](const AXUIElement& element, const std::string& name) { heard.emplace_back(element, name); });
        ASSERT_TRUE(created.ok());
        observer = *created.value();
    }
    // The application-level registrations are what report the creation of window 3 and the focus
    // change to window 2.
    EXPECT_EQ(observer->addNotification(application, ax::windowCreated), AXError::success);
    EXPECT_EQ(observer->addNotification(application, ax::focusedWindowChanged), AXError::success);
    // Registering the same notification on the same element twice is refused, and an unknown name
    // is refused with its own code.
    EXPECT_EQ(observer->addNotification(application, ax::windowCreated),
              AXError::notificationAlreadyRegistered);
    EXPECT_EQ(observer->addNotification(application, "AXSomethingElse"), AXError::notificationUnsupported);

    // Counts the deliveries that match both the element and the name.
    auto count = [&](const AXUIElement& element, std::string_view name) {
        return std::count_if(heard.begin(), heard.end(), [&](const auto& entry) {
            return entry.first == element && entry.second == name;
        });
    };
    // Polls until at least one delivery matches; heard is cleared before each step, so earlier
    // events cannot satisfy it.
    auto hears = [&](const AXUIElement& element, std::string_view name) {
        return pumpUntil([&] { return count(element, name) > 0; });
    };

    // Nothing is delivered before the observer is attached.
    ASSERT_EQ(client->open(), 2);
    auto two = elementOf(*client, 2);
    ASSERT_TRUE(two);
    // Gives pending events time to arrive; heard must stay empty because the observer is not yet
    // attached.
    loop.runFor(0.2);
    EXPECT_TRUE(heard.empty());

    // Once attached, the observer reports window 3's creation and the focus it takes on opening.
    observer->attachToMainRunLoop();
    ASSERT_EQ(client->open(), 3);
    auto three = elementOf(*client, 3);
    ASSERT_TRUE(three);
    EXPECT_TRUE(hears(*three, ax::windowCreated));
    EXPECT_TRUE(hears(*three, ax::focusedWindowChanged));

    // Window-level registrations that the moves, minimising, restoring and closing below rely on.
    for (auto name : {ax::elementDestroyed, ax::windowMiniaturized, ax::windowDeminiaturized, ax::windowMoved,
                      ax::windowResized}) {
        EXPECT_EQ(observer->addNotification(*three, name), AXError::success) << name;
    }
    // Registered on both the window and its application: delivered once per change.
    EXPECT_EQ(observer->addNotification(application, ax::windowMiniaturized), AXError::success);

    // Cleared so that notifications left over from opening cannot satisfy the checks below.
    heard.clear();
    // The new frame changes both the origin and the size, so both the moved and the resized
    // notifications are expected.
    ASSERT_TRUE(client->send(Action::move, 3, std::nullopt, TestWindowFrame{50, 60, 500, 400}));
    EXPECT_TRUE(hears(*three, ax::windowMoved));
    EXPECT_TRUE(hears(*three, ax::windowResized));

    heard.clear();
    ASSERT_TRUE(client->send(Action::minimize, 3));
    EXPECT_TRUE(hears(*three, ax::windowMiniaturized));
    // After a further 0.2 s, the minimise still counts exactly once despite being registered on
    // both the window and the application.
    loop.runFor(0.2);
    EXPECT_EQ(count(*three, ax::windowMiniaturized), 1);
    EXPECT_EQ(count(*three, ax::windowMoved), 0) << "a minimised window's animation is not a move";
    ASSERT_TRUE(client->send(Action::restore, 3));
    EXPECT_TRUE(hears(*three, ax::windowDeminiaturized));

    ASSERT_TRUE(client->send(Action::focus, 2));
    EXPECT_TRUE(hears(*two, ax::focusedWindowChanged));

    // Detached, it stays silent.
    observer->detachFromMainRunLoop();
    heard.clear();
    ASSERT_TRUE(client->send(Action::move, 3, std::nullopt, TestWindowFrame{70, 80, 500, 400}));
    // Waits for the move to land, so the silence checked below is not an artefact of the move
    // still being pending.
    ASSERT_TRUE(pumpUntil([&] { return frameOf(*three) == Rect{70, 80, 500, 400}; }));
    loop.runFor(0.2);
    EXPECT_TRUE(heard.empty());

    // Reattaching resumes delivery, and closing window 3 produces its elementDestroyed.
    observer->attachToMainRunLoop();
    ASSERT_TRUE(client->send(Action::close, 3));
    EXPECT_TRUE(hears(*three, ax::elementDestroyed));

    // Once dropped, it is never called again.
    observer.reset();
    heard.clear();
    // Opening window 4 would produce a windowCreated on the application if the dropped observer
    // still ran.
    ASSERT_EQ(client->open(), 4);
    ASSERT_TRUE(elementOf(*client, 4));
    loop.runFor(0.2);
    EXPECT_TRUE(heard.empty());
}

TEST_F(LinuxAccessibilityTest, TrustFollowsTheWindowManager) {
    // Trusted while the window manager is running.
    EXPECT_TRUE(accessibility().isProcessTrusted());
    int changes = 0;
    // Callbacks run only while the subscription is live; cancel stops them.
    Subscription subscription = accessibility().observeTrustListChanged([&] { ++changes; });

    // Stopping the window manager must produce at least one change and leave the process
    // untrusted.
    desktop->stopWindowManager();
    EXPECT_TRUE(pumpUntil([&] { return changes > 0; }));
    EXPECT_FALSE(accessibility().isProcessTrusted());
    // While untrusted, createObserver is refused with apiDisabled rather than returning a silent
    // observer.
    EXPECT_EQ(
        accessibility().createObserver(client->pid(), [](const AXUIElement&, const std::string&) {}).error(),
        AXError::apiDisabled);

    // Snapshot taken so that only a change caused by the restart satisfies the wait.
    const int before = changes;
    ASSERT_TRUE(desktop->startWindowManager());
    EXPECT_TRUE(pumpUntil([&] { return changes > before; }));
    EXPECT_TRUE(accessibility().isProcessTrusted());

    // After cancelling, stopping the manager again must not bump the counter within 0.3 s.
    subscription.cancel();
    const int after = changes;
    desktop->stopWindowManager();
    loop.runFor(0.3);
    EXPECT_EQ(changes, after);
}

TEST_F(LinuxAccessibilityTest, LosingTheDisplayLosesTrust) {
    ASSERT_EQ(client->open(), 1);
    auto window = elementOf(*client, 1);
    ASSERT_TRUE(window);
    int changes = 0;
    Subscription subscription = accessibility().observeTrustListChanged([&] { ++changes; });
    // Dropping the client and then the desktop ends the helper, the window manager and the X
    // server.
    client.reset();
    desktop.reset(); // the window manager ends, then the X server
    // Trust must be lost, and at least one change must be reported.
    EXPECT_TRUE(pumpUntil([&] { return changes >= 1 && !accessibility().isProcessTrusted(); }));
    // The shared event source must stop watching the connection that went away.
    EXPECT_TRUE(pumpUntil([&] { return !adapters->events().isWatching(); }));
    // The element outlives the display, but reading it now fails.
    EXPECT_FALSE(window->copyAttributeValue(ax::role).ok());
    // Once things settle, no further trust changes arrive during 0.3 s.
    const int seen = changes;
    loop.runFor(0.3);
    EXPECT_EQ(changes, seen);
}

} // namespace
} // namespace sashwright::testing
