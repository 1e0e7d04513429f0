/*
 * Exercises the X11 window reader and controller against a live Xvfb desktop run by openbox. It
 * uses windows opened by a separate test-windows process, plus bare windows this test creates on
 * its own connection. X11WindowsTest builds on X11Test: the base SetUp opens the desktop and
 * connection, then this SetUp wraps the connection in X11Windows and launches the helper client.
 * Every test needs both to exist. The window manager applies requests asynchronously, so tests
 * issue a request and then poll the resulting state with waitUntil rather than reading it once.
 */
#include "Platforms/Linux/X11Windows.h"
#include "tests/Linux/X11TestSupport.h"

#include <xcb/xcb_icccm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace sashwright::testing {
namespace {

using Action = TestWindowsRequest::Action;

class X11WindowsTest : public X11Test {
protected:
    void SetUp() override {
        X11Test::SetUp();
        // A skipped or failed base SetUp may leave no desktop or connection, so nothing below may
        // touch x11 or desktop.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        windows = std::make_unique<X11Windows>(*x11);
        client = launchTestWindows();
        // A null client means launchTestWindows was built without the helper path, or the launch
        // itself returned nothing; no test here can run without it.
        ASSERT_TRUE(client);
    }

    // Opens a test window and answers its X window.
    xcb_window_t openWindow(Action action = Action::open,
                            std::optional<TestWindowSize> minSize = std::nullopt) {
        // No title is passed, so xidOf finds the window by the " <id>" ending of its title; for
        // example, id 1 matches "Test Window 1".
        auto id = client->open(action, std::nullopt, minSize);
        EXPECT_TRUE(id);
        // Answering XCB_NONE on a failed open lets the caller's ASSERT_NE report it, instead of
        // waiting for a window that will never appear.
        return id ? xidOf(*client, *id) : XCB_NONE;
    }

    // A bare, unmapped window of this test's own connection, for property reads.
    xcb_window_t bareWindow() {
        // The window is never mapped; tests use it only for property reads and as a transient
        // parent.
        const xcb_window_t window = xcb_generate_id(x11->connection());
        xcb_create_window(x11->connection(), XCB_COPY_FROM_PARENT, window, x11->root(), 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        return window;
    }

    void setAtoms(xcb_window_t window, const char* property, const std::vector<xcb_atom_t>& values) {
        // No flush is needed here: X11Windows reads over the same connection, and X handles one
        // connection's requests in order, so a later read sees this write.
        xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, window, x11->atom(property),
                            XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(values.size()), values.data());
    }

    bool frameBecomes(xcb_window_t window, const X11Rect& expected) {
        // A failed frame read becomes an empty rect, which never equals the non-empty targets the
        // tests pass.
        return waitUntil([&] { return windows->frame(window).value_or({}) == expected; });
    }

    void sendState(xcb_window_t window, std::uint32_t action, xcb_atom_t first,
                   xcb_atom_t second = XCB_ATOM_NONE) {
        // Sends the EWMH _NET_WM_STATE client message to the root window, where the window manager
        // acts on it; action is the add, remove or toggle value.
        xcb_ewmh_request_change_wm_state(x11->ewmh(), x11->screenNumber(), window,
                                         static_cast<xcb_ewmh_wm_state_action_t>(action), first, second,
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        // xcb buffers requests, so without this flush the window manager might not see the message
        // while the test polls.
        x11->flush();
    }

    std::unique_ptr<X11Windows> windows;
    std::unique_ptr<TestWindowsClient> client;
};

TEST_F(X11WindowsTest, ReadsWhatDescribesAnOrdinaryWindow) {
    const xcb_window_t window = openWindow();
    ASSERT_NE(window, static_cast<xcb_window_t>(XCB_NONE));
    EXPECT_EQ(windows->title(window).value_or(""), "Test Window 1");
    EXPECT_EQ(windows->windowClass(window).value_or({}),
              (X11WindowClass{"sashwright-test-windows", "com.brindlecove.strakel.testwindows"}));
    // Each fallback differs from the expected value, so a failed read fails the check instead of
    // passing by accident; the same pattern recurs below.
    EXPECT_EQ(windows->type(window).value_or(X11WindowType::desktop), X11WindowType::normal);
    EXPECT_EQ(windows->pid(window).value_or(0), static_cast<std::uint32_t>(client->pid()));
    // The fallback sets hidden for the same reason, because the empty X11WindowStates{} is the
    // expected value.
    EXPECT_EQ(windows->states(window).value_or({.hidden = true}), X11WindowStates{});
    // The two fallbacks are distinct (99 and 98), so two failed reads cannot compare equal.
    EXPECT_EQ(windows->desktop(window).value_or(99), windows->currentDesktop().value_or(98));
    EXPECT_EQ(windows->sizeHints(window).value_or({}), X11SizeHints{});

    auto actions = windows->allowedActions(window);
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->move && actions->resize && actions->minimize && actions->maximize &&
                actions->fullScreen && actions->close);

    const auto clients = windows->clients();
    EXPECT_NE(std::find(clients.begin(), clients.end(), window), clients.end());
    // The window must appear both in the plain client list and in the stacking-order list.
    const auto stacking = windows->clientsInStackingOrder();
    EXPECT_NE(std::find(stacking.begin(), stacking.end(), window), stacking.end());
}

TEST_F(X11WindowsTest, WindowTypeAndSizeHintRules) {
    const xcb_ewmh_connection_t& e = *x11->ewmh();
    // An interned atom that no type rule recognises, used to check that unrecognised entries are
    // skipped.
    const xcb_atom_t unknown = x11->atom("_SASHWRIGHT_UNKNOWN_TYPE");
    struct Case {
        const char* name;
        std::vector<xcb_atom_t> types; // empty: no property
        bool transient;
        X11WindowType expected;
    };
    // Serves only as the WM_TRANSIENT_FOR target in the transient cases.
    const xcb_window_t parent = bareWindow();
    // The rules shown are: the first recognised type in the list wins. With no recognised type the
    // window is normal, or dialog if it is transient for another window. An explicit NORMAL stays
    // normal even when the window is transient.
    const std::vector<Case> cases = {
        {"no type", {}, false, X11WindowType::normal},
        {"no type, transient", {}, true, X11WindowType::dialog},
        {"normal, transient", {e._NET_WM_WINDOW_TYPE_NORMAL}, true, X11WindowType::normal},
        {"first known wins",
         {unknown, e._NET_WM_WINDOW_TYPE_UTILITY, e._NET_WM_WINDOW_TYPE_NORMAL},
         false,
         X11WindowType::utility},
        {"only unknown", {unknown}, false, X11WindowType::normal},
        {"only unknown, transient", {unknown}, true, X11WindowType::dialog},
        {"dock", {e._NET_WM_WINDOW_TYPE_DOCK}, false, X11WindowType::dock},
        {"splash", {e._NET_WM_WINDOW_TYPE_SPLASH}, false, X11WindowType::splash},
    };
    for (const Case& c : cases) {
        // A fresh window per case, so no property from an earlier case lingers.
        const xcb_window_t window = bareWindow();
        if (!c.types.empty()) {
            setAtoms(window, "_NET_WM_WINDOW_TYPE", c.types);
        }
        if (c.transient) {
            xcb_icccm_set_wm_transient_for(x11->connection(), window, parent);
        }
        // desktop is the fallback because no case expects it, so a read error fails every case.
        EXPECT_EQ(windows->type(window).value_or(X11WindowType::desktop), c.expected) << c.name;
    }

    struct HintCase {
        const char* name;
        std::function<void(xcb_size_hints_t&)> set;
        X11SizeHints expected;
    };
    // X11SizeHints is given as min, max, increment, then base. A base size stands in for a missing
    // min, and a max of 0x0 counts as no max.
    const std::vector<HintCase> hintCases = {
        {"min and max",
         [](xcb_size_hints_t& h) {
             xcb_icccm_size_hints_set_min_size(&h, 300, 200);
             xcb_icccm_size_hints_set_max_size(&h, 900, 700);
         },
         {X11Size{300, 200}, X11Size{900, 700}, std::nullopt, std::nullopt}},
        {"base stands in for min",
         [](xcb_size_hints_t& h) { xcb_icccm_size_hints_set_base_size(&h, 40, 30); },
         {X11Size{40, 30}, std::nullopt, std::nullopt, X11Size{40, 30}}},
        {"increments",
         [](xcb_size_hints_t& h) {
             xcb_icccm_size_hints_set_min_size(&h, 10, 17);
             xcb_icccm_size_hints_set_resize_inc(&h, 6, 13);
         },
         {X11Size{10, 17}, std::nullopt, X11Size{6, 13}, std::nullopt}},
        {"zero max is no max", [](xcb_size_hints_t& h) { xcb_icccm_size_hints_set_max_size(&h, 0, 0); }, {}},
    };
    for (const HintCase& c : hintCases) {
        const xcb_window_t window = bareWindow();
        // Zeroed so the flags word holds only what this case's setter adds.
        xcb_size_hints_t hints{};
        c.set(hints);
        xcb_icccm_set_wm_normal_hints(x11->connection(), window, &hints);
        EXPECT_EQ(windows->sizeHints(window).value_or({}), c.expected) << c.name;
    }
}

TEST_F(X11WindowsTest, FrameIsTheClientAreaPlusDecorationsInRootCoordinates) {
    const xcb_window_t window = openWindow();
    auto client = windows->clientGeometry(window);
    auto extents = windows->frameExtents(window);
    auto frame = windows->frame(window);
    ASSERT_TRUE(client && extents && frame);
    EXPECT_GT(extents->top, 0) << "openbox decorates ordinary windows";
    // Example: a client at 110,130 sized 600x400, with extents left 1, right 1, top 20 and bottom
    // 4, gives a frame at 109,110 sized 602x424.
    EXPECT_EQ(*frame, (X11Rect{client->x - extents->left, client->y - extents->top,
                               client->width + extents->left + extents->right,
                               client->height + extents->top + extents->bottom}));
}

TEST_F(X11WindowsTest, SetFramePlacesTheOuterFrame) {
    const xcb_window_t window = openWindow();
    for (const X11Rect& target : {X11Rect{0, 0, 800, 600}, X11Rect{123, 45, 640, 480},
                                  X11Rect{900, 500, 400, 300}, X11Rect{800, 0, 800, 1000}}) {
        // An empty result only means the request was issued; the frame itself is checked by
        // polling.
        ASSERT_FALSE(windows->setFrame(window, target));
        EXPECT_TRUE(frameBecomes(window, target))
            << "wanted " << target.x << "," << target.y << " " << target.width << "x" << target.height;
    }
}

TEST_F(X11WindowsTest, SetFrameTakesAWindowOutOfMaximisedState) {
    const xcb_window_t window = openWindow();
    const xcb_ewmh_connection_t& e = *x11->ewmh();
    // Both maximise atoms go in one request, so the window is maximised in both directions.
    sendState(window, XCB_EWMH_WM_STATE_ADD, e._NET_WM_STATE_MAXIMIZED_VERT, e._NET_WM_STATE_MAXIMIZED_HORZ);
    // Maximised fully: the state and the thinner decorations of a frame that fills the screen.
    ASSERT_TRUE(waitUntil([&] {
        return windows->states(window).value_or({}).maximized() &&
               windows->frame(window).value_or({}) == X11Rect{0, 0, desktop->width(), desktop->height()};
    }));

    const X11Rect target{200, 100, 500, 400};
    ASSERT_FALSE(windows->setFrame(window, target));
    // gtest evaluates a streamed message only when the check fails, so this lambda runs only then,
    // reporting the frame and extents actually seen.
    EXPECT_TRUE(frameBecomes(window, target)) << [&] {
        auto f = windows->frame(window).value_or({});
        auto x = windows->frameExtents(window).value_or({});
        return std::to_string(f.x) + "," + std::to_string(f.y) + " " + std::to_string(f.width) + "x" +
               std::to_string(f.height) + " extents " + std::to_string(x.left) + "," +
               std::to_string(x.right) + "," + std::to_string(x.top) + "," + std::to_string(x.bottom);
    }();
    // Placing the frame must also clear the maximised state; the fallback treats a failed read as
    // still maximised.
    EXPECT_FALSE(windows->states(window).value_or({.maximizedVertically = true}).maximized());
}

TEST_F(X11WindowsTest, AMinimumSizeRefusesSmallerFrames) {
    // The helper is asked for a minimum client size of 500x450.
    const xcb_window_t window = openWindow(Action::open, TestWindowSize{500, 450});
    auto extents = windows->frameExtents(window);
    ASSERT_TRUE(extents);
    ASSERT_FALSE(windows->setFrame(window, {30, 40, 300, 300}));
    // The position is kept but the client grows to its minimum, so the frame is the minimum plus
    // decorations; with extents 1,1,20,4 that is 502x474 at 30,40.
    EXPECT_TRUE(frameBecomes(
        window, {30, 40, 500 + extents->left + extents->right, 450 + extents->top + extents->bottom}));
}

TEST_F(X11WindowsTest, FullScreenDropsTheDecorations) {
    const xcb_window_t window = openWindow();
    const X11Rect before{100, 100, 600, 400};
    ASSERT_FALSE(windows->setFrame(window, before));
    ASSERT_TRUE(frameBecomes(window, before));

    ASSERT_FALSE(windows->setFullScreen(window, true));
    EXPECT_TRUE(waitUntil([&] { return windows->states(window).value_or({}).fullScreen; }));
    EXPECT_TRUE(frameBecomes(window, {0, 0, desktop->width(), desktop->height()}));
    // A full-screen window has no decorations, so all its extents read zero; the 1,1,1,1 fallback
    // makes a failed read fail the check.
    EXPECT_EQ(windows->frameExtents(window).value_or({1, 1, 1, 1}), X11FrameExtents{});

    ASSERT_FALSE(windows->setFullScreen(window, false));
    // Leaving full screen must bring back the frame held before it.
    EXPECT_TRUE(frameBecomes(window, before));
}

TEST_F(X11WindowsTest, ActivatesMinimisesAndRestores) {
    const xcb_window_t first = openWindow();
    const xcb_window_t second = openWindow();
    // The second window opened last, so first is activated explicitly before checking where focus
    // goes once it is minimised.
    ASSERT_FALSE(windows->activate(first));
    EXPECT_TRUE(waitUntil([&] { return windows->activeWindow() == first; }));

    ASSERT_FALSE(windows->minimize(first));
    EXPECT_TRUE(waitUntil([&] { return windows->states(first).value_or({}).hidden; }));
    EXPECT_TRUE(waitUntil([&] { return windows->activeWindow() == second; })) << "focus moves on";

    ASSERT_FALSE(windows->restore(first));
    // Restoring must both unhide first and give it focus back.
    EXPECT_TRUE(waitUntil([&] {
        return !windows->states(first).value_or({.hidden = true}).hidden && windows->activeWindow() == first;
    }));
}

TEST_F(X11WindowsTest, DesktopsTellWhichWindowsAreOnTheCurrentOne) {
    const xcb_window_t window = openWindow();
    // The window is then moved to desktop 2 and afterwards to all desktops, and each move must
    // show as a change from this starting value.
    ASSERT_EQ(windows->currentDesktop(), 0U);
    xcb_ewmh_request_change_wm_desktop(x11->ewmh(), x11->screenNumber(), window, 2,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    x11->flush();
    EXPECT_TRUE(waitUntil([&] { return windows->desktop(window).value_or(0) == 2; }));

    // X11Windows::allDesktops asks for the window on every desktop, and desktop() must report that
    // same value back.
    xcb_ewmh_request_change_wm_desktop(x11->ewmh(), x11->screenNumber(), window, X11Windows::allDesktops,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    x11->flush();
    EXPECT_TRUE(waitUntil([&] { return windows->desktop(window).value_or(0) == X11Windows::allDesktops; }));
}

TEST_F(X11WindowsTest, AWindowThatIsGoneAnswersGone) {
    const xcb_window_t window = openWindow();
    ASSERT_TRUE(client->send(Action::close, 1));

    // Every read on a destroyed window must report gone, rather than missing or some other error.
    EXPECT_EQ(windows->pid(window).error(), X11Error::gone);
    EXPECT_EQ(windows->windowClass(window).error(), X11Error::gone);
    EXPECT_EQ(windows->title(window).error(), X11Error::gone);
    EXPECT_EQ(windows->type(window).error(), X11Error::gone);
    EXPECT_EQ(windows->transientFor(window).error(), X11Error::gone);
    EXPECT_EQ(windows->allowedActions(window).error(), X11Error::gone);
    EXPECT_EQ(windows->states(window).error(), X11Error::gone);
    EXPECT_EQ(windows->desktop(window).error(), X11Error::gone);
    EXPECT_EQ(windows->sizeHints(window).error(), X11Error::gone);
    EXPECT_EQ(windows->frameExtents(window).error(), X11Error::gone);
    EXPECT_EQ(windows->clientGeometry(window).error(), X11Error::gone);
    EXPECT_EQ(windows->frame(window).error(), X11Error::gone);
    // Requests to a destroyed window must also report gone, rather than an empty result.
    EXPECT_EQ(windows->setFrame(window, {0, 0, 100, 100}), X11Error::gone);
    EXPECT_EQ(windows->activate(window), X11Error::gone);
    EXPECT_EQ(windows->minimize(window), X11Error::gone);
    EXPECT_EQ(windows->setFullScreen(window, true), X11Error::gone);
    EXPECT_EQ(windows->close(window), X11Error::gone);
    EXPECT_EQ(windows->facts(window).error(), X11Error::gone);
    windows->watch(window); // not waited for: its error comes as an event
    // None of the calls above may leave an error recorded on the shared connection.
    EXPECT_FALSE(x11->hasError());

    // A live window without the property says it is missing, not gone.
    EXPECT_EQ(windows->pid(bareWindow()).error(), X11Error::missing);
}

TEST_F(X11WindowsTest, WatchedWindowsReportMovesAndPropertyChanges) {
    const xcb_window_t window = openWindow();
    // Subscribes to this window's events and the root's, so ConfigureNotify and PropertyNotify
    // both reach this connection.
    windows->watch(window);
    x11->watchRoot();
    // sync and then drain discard events queued before this point, so only events caused by the
    // two requests below count.
    ASSERT_TRUE(x11->sync());
    x11->drainEvents([](const xcb_generic_event_t&) {});

    ASSERT_FALSE(windows->setFrame(window, {10, 10, 300, 200}));
    // Minimising through the helper changes _NET_WM_STATE, which arrives as a PropertyNotify.
    ASSERT_TRUE(client->send(Action::minimize, 1));
    bool configured = false;
    bool stateChanged = false;
    EXPECT_TRUE(waitUntil([&] {
        // Blocks briefly for incoming data, so the polling loop does not spin.
        x11->waitReadable(0.02);
        x11->drainEvents([&](const xcb_generic_event_t& event) {
            // The high bit marks events delivered via SendEvent; masking it off lets those events
            // match the type codes too.
            const int type = event.response_type & 0x7f;
            if (type == XCB_CONFIGURE_NOTIFY) {
                // Draining runs on every retry, so each flag only ever turns true and keeps an
                // event seen on an earlier pass.
                configured = configured ||
                             reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == window;
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                stateChanged = stateChanged ||
                               (property.window == window && property.atom == x11->ewmh()->_NET_WM_STATE);
            }
        });
        return configured && stateChanged;
    }));
}

TEST_F(X11WindowsTest, ResizeIncrementsRoundTheSizeDown) {
    if (!programInstalled("xterm")) {
        GTEST_SKIP() << "xterm is not installed";
    }
    ChildOptions options;
    // A fixed geometry in character cells; the test relies on xterm reporting resize increments,
    // asserted below.
    options.arguments = {"xterm", "-geometry", "80x24+50+50"};
    ASSERT_TRUE(desktop->launch(options));
    xcb_window_t xterm = XCB_NONE;
    ASSERT_TRUE(waitUntil([&] {
        for (xcb_window_t window : windows->clients()) {
            // Finds xterm by class name; a window whose class cannot be read falls back to an
            // empty class and is skipped.
            if (windows->windowClass(window).value_or({}).className == "XTerm") {
                xterm = window;
                return true;
            }
        }
        return false;
    }));
    auto hints = windows->sizeHints(xterm);
    ASSERT_TRUE(hints && hints->increment);

    // The window manager keeps the client at base + n × increment: it ends up at most one step
    // smaller than asked, which the program sees as a refusal.
    const X11Rect target{0, 0, 600, 400};
    ASSERT_FALSE(windows->setFrame(xterm, target));
    // Waiting for x to reach 0 first ensures the request has been applied before the size is
    // judged.
    ASSERT_TRUE(waitUntil([&] { return windows->frame(xterm).value_or({}).x == 0; }));
    ASSERT_TRUE(waitUntil([&] {
        auto frame = windows->frame(xterm).value_or({});
        // Example: with an increment of 6x13 and a 600x400 target, any width from 595 to 600 and
        // any height from 388 to 400 passes.
        return frame.width <= target.width && frame.width > target.width - hints->increment->width &&
               frame.height <= target.height && frame.height > target.height - hints->increment->height;
    }));
}

} // namespace
} // namespace sashwright::testing
