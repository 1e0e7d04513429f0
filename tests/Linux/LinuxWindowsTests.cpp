/*
 * Tests the Linux window adapter against a live X display, using a helper client process that
 * opens, moves, focuses and closes windows on request. The checks cover how windows of each kind
 * read; how reads of many windows are batched into one round trip and reused until something
 * changes; how a frame write becomes one request that lands as the outer frame; how closing,
 * observing and trust behave; and how the owner of a window is decided. The adapter's answers are
 * compared with X11Windows, which reads straight from the server. Because the window manager acts
 * asynchronously, most checks pump the loop until the expected state appears, and the connection's
 * counters show how many requests and round trips each step cost.
 */
#include "Platforms/Linux/LinuxWindows.h"
#include "tests/Linux/X11AdapterTestSupport.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sashwright::testing {
namespace {

using Action = TestWindowsRequest::Action;

// Copies an integer X11 rectangle into the program's double-based Rect, field by field, so server
// frames can be compared with adapter reads.
Rect rectOf(const X11Rect& r) {
    return Rect{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
                static_cast<double>(r.height)};
}

class LinuxWindowsTest : public X11AdapterTest {
protected:
    // If the base setup skipped or failed, the desktop may be missing, so no client is launched.
    void SetUp() override {
        X11AdapterTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Each test starts with a fresh client that has no windows. Its window ids count from 1 in
        // the order the windows are opened, as the opens below assert.
        client = launchTestWindows();
        ASSERT_TRUE(client);
    }

    std::unique_ptr<TestWindowsClient> client;
};

TEST_F(LinuxWindowsTest, EachWindowKindReadsAsTheProgramExpects) {
    // The windows are, in order: an ordinary window, one with a 500 by 450 minimum size, a dialog,
    // a panel, and a sheet attached to window 1.
    ASSERT_EQ(client->open(), 1);
    ASSERT_EQ(client->open(Action::open, std::nullopt, TestWindowSize{500, 450}), 2);
    ASSERT_EQ(client->open(Action::showDialog), 3);
    ASSERT_EQ(client->open(Action::showPanel), 4);
    ASSERT_EQ(client->open(Action::showSheet, 1), 5);

    struct Case {
        std::int64_t id;
        std::string title;
        WindowKind kind;
        bool standard;
    };
    // Sheets read as dialogs and panels as floating windows; only the two ordinary windows count
    // as standard.
    const Case cases[] = {
        {1, "Test Window 1", WindowKind::standard, true},
        {2, "Test Min-Size Window 2", WindowKind::standard, true},
        {3, "Test Dialog 3", WindowKind::dialog, false},
        {4, "Test Panel 4", WindowKind::floating, false},
        {5, "Test Sheet 5", WindowKind::dialog, false},
    };
    // This reader asks the server directly, without the adapter's stored reads, and serves as the
    // reference for the expected frames.
    X11Windows x11Windows(*x11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto window = handleOf(*client, c.id);
        ASSERT_TRUE(window);
        auto read = windows().read(*window);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read->kind, c.kind);
        EXPECT_EQ(read->title, c.title);
        EXPECT_EQ(read->isStandard(), c.standard);
        EXPECT_FALSE(read->minimized);
        EXPECT_FALSE(read->fullScreen);
        EXPECT_FALSE(read->settling);
        EXPECT_EQ(read->pid, client->pid());
        // The outer frame; the only monitor's corner is the root's, so the spaces coincide.
        auto outer = x11Windows.frame(xidOf(*client, c.id));
        ASSERT_TRUE(outer);
        EXPECT_EQ(read->frame, rectOf(*outer));
    }

    // openbox allows every action on an ordinary window: all three buttons exist. The
    // minimum-size window's hint reads as a minimum of its outer frame.
    auto standard = windows().read(*handleOf(*client, 1));
    // The three bools are the window's buttons; all three are present on an ordinary window.
    EXPECT_EQ(standard->buttons, (WindowButtons{true, true, true}));
    auto limited = windows().read(*handleOf(*client, 2));
    ASSERT_TRUE(limited->hints.minimum);
    // Greater-or-equal, because the frame's decorations are added to the client's 500 by 450.
    EXPECT_GE(limited->hints.minimum->width, 500);
    EXPECT_GE(limited->hints.minimum->height, 450);

    // All five windows count, including the dialog, panel and sheet.
    EXPECT_EQ(windowList(client->pid()).size(), 5U);
    ASSERT_TRUE(client->send(Action::focus, 2));
    // Focus reaches the adapter asynchronously, so the loop is pumped until focusedWindow names
    // window 2.
    EXPECT_TRUE(pumpUntil([&] { return windows().focusedWindow(client->pid()) == handleOf(*client, 2); }));

    // No such process.
    EXPECT_EQ(windows().windowsOf(0x3fffffff).error(), WindowError::gone);
}

// One read of many windows asks for everything before it waits: one round trip in all; and
// a window is asked about again only once something happened to it.
TEST_F(LinuxWindowsTest, ReadingManyWindowsTakesOneRoundTripAndUnchangedOnesNone) {
    // Opens six ordinary windows, with ids 1 to 6, and keeps both the adapter handle and the X id
    // of each.
    std::vector<WindowHandle> handles;
    for (int i = 1; i <= 6; ++i) {
        ASSERT_EQ(client->open(), i);
        auto window = handleOf(*client, i);
        ASSERT_TRUE(window);
        handles.push_back(*window);
    }
    std::vector<xcb_window_t> xids;
    for (int i = 1; i <= 6; ++i) {
        xids.push_back(xidOf(*client, i));
    }
    X11Windows x11Windows(*x11);
    // The round-trip count taken before and after shows that facts for six windows cost exactly
    // one trip, not six.
    auto trips = x11->counters().roundTrips;
    EXPECT_EQ(x11Windows.facts(xids).size(), 6U);
    EXPECT_EQ(x11->counters().roundTrips - trips, 1U);

    // Read once, the windows stand as read until something happens to one of them; the one
    // that moved was read again, with whatever else changed in its batch, by the tracker of
    // clients, and that read serves here too.
    windows().read(std::span<const WindowHandle>(handles));
    // Moves window 1 to (30, 40) at 500 by 400. The wait ends when the adapter's frame matches the
    // server's, which means the move has been taken in.
    ASSERT_TRUE(client->send(Action::move, 1, std::nullopt, TestWindowFrame{30, 40, 500, 400}));
    EXPECT_TRUE(pumpUntil(
        [&] { return frameOf(handles.front()) == rectOf(x11Windows.frame(xids.front()).value_or({})); }));
    // The second batch read must cost no round trip at all. The five unchanged windows come from
    // the earlier read, and window 1 from the read its move already caused.
    const auto before = x11->counters().roundTrips;
    const auto reads = windows().read(std::span<const WindowHandle>(handles));
    EXPECT_EQ(x11->counters().roundTrips, before) << "nothing new to ask";
    ASSERT_EQ(reads.size(), handles.size());
    for (const auto& read : reads) {
        EXPECT_TRUE(read.ok());
    }
}

TEST_F(LinuxWindowsTest, AReadAgainAfterAChangeAnswersLikeAWholeRead) {
    ASSERT_EQ(client->open(), 1);
    ASSERT_EQ(client->open(), 2);
    const auto one = handleOf(*client, 1);
    const auto two = handleOf(*client, 2);
    ASSERT_TRUE(one && two);
    const std::vector<WindowHandle> handles = {*one, *two};
    // Found by their titles, which change below.
    const std::vector<xcb_window_t> xids = {xidOf(*client, 1), xidOf(*client, 2)};
    X11Windows x11Windows(*x11);
    const xcb_atom_t netName = x11->ewmh()->_NET_WM_NAME;
    // Writes _NET_WM_NAME as UTF8_STRING from the test's own connection, without going through the
    // client. flush only sends the request, so each check must pump until the adapter notices the
    // change.
    auto setTitle = [&](xcb_window_t window, const std::string& title) {
        xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, window, netName,
                            x11->ewmh()->UTF8_STRING, 8, static_cast<std::uint32_t>(title.size()),
                            title.data());
        x11->flush();
    };
    // Each change is followed by a read of the window's parts it may have touched; the answer
    // must be what reading everything afresh says.
    struct Change {
        const char* name;
        std::function<void()> make;
        std::function<bool()> seen;
    };
    // The last change touches two properties of window 2, so one re-read must pick up both.
    const Change changes[] = {
        {"a new title", [&] { setTitle(xids[0], "Renamed one"); },
         [&] { return windows().read(*one)->title == "Renamed one"; }},
        {"a move",
         [&] {
             client->send(Action::move, 1, std::nullopt, TestWindowFrame{60, 70, 480, 360});
         },
         [&] { return windows().read(*one)->frame == rectOf(x11Windows.frame(xids[0]).value_or({})); }},
        {"a title and full screen on another window",
         [&] {
             setTitle(xids[1], "Renamed two");
             client->send(Action::enterFullScreen, 2);
         },
         [&] { return windows().read(*two)->fullScreen && windows().read(*two)->title == "Renamed two"; }},
    };
    // An initial whole read, so the reads after each change are re-reads rather than first reads.
    windows().read(std::span<const WindowHandle>(handles));
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        ASSERT_TRUE(pumpUntil(change.seen));
        // For each window, the re-read is compared field by field with facts fetched afresh from
        // the server. minimized is compared with the hidden state.
        const auto reads = windows().read(std::span<const WindowHandle>(handles));
        for (std::size_t i = 0; i < handles.size(); ++i) {
            const auto whole = x11Windows.facts(xids[i]);
            ASSERT_TRUE(reads[i].ok()) << static_cast<int>(reads[i].error());
            ASSERT_TRUE(whole.ok()) << static_cast<int>(whole.error());
            EXPECT_EQ(reads[i]->title, whole->title);
            EXPECT_EQ(reads[i]->frame, rectOf(whole->frame()));
            EXPECT_EQ(reads[i]->fullScreen, whole->states.fullScreen);
            EXPECT_EQ(reads[i]->minimized, whole->states.hidden);
        }
    }
}

TEST_F(LinuxWindowsTest, AFrameIsOneRequestAndLandsAsTheOuterFrame) {
    ASSERT_EQ(client->open(), 1);
    auto one = handleOf(*client, 1);
    ASSERT_TRUE(one);
    X11Windows x11Windows(*x11);
    const xcb_window_t xid = xidOf(*client, 1);
    ASSERT_TRUE(windows().hasFences()) << "openbox answers frame-extents requests";

    // Going from the third target to the fourth is a pure move (300,200 to 320,210, same size).
    // Going from the fourth to the fifth is a pure resize (900 by 650 to 640 by 480). The earlier
    // targets change both.
    for (const Rect target : {Rect{100, 50, 700, 500}, Rect{40, 30, 500, 400}, Rect{300, 200, 900, 650},
                              Rect{320, 210, 900, 650}, Rect{320, 210, 640, 480}}) {
        SCOPED_TRACE(toString(target));
        windows().read(*one); // placement reads before it writes
        const auto requests = x11->counters().frameRequests;
        const auto trips = x11->counters().roundTrips;
        windows().setFrame(*one, target);
        windows().flush();
        // Each setFrame sends exactly one frame request and makes no round trip.
        EXPECT_EQ(x11->counters().frameRequests - requests, 1U);
        EXPECT_EQ(x11->counters().roundTrips, trips) << "writing waits for nothing";
        // The read reports settling until the window manager has carried out the request.
        EXPECT_TRUE(windows().read(*one)->settling) << "not yet carried out";
        EXPECT_TRUE(pumpUntil([&] {
            auto read = windows().read(*one);
            return read && !read->settling;
        }));
        // Once carried out, the window shows the whole frame.
        EXPECT_EQ(frameOf(*one), target);
        // Compares the server's integer outer frame with the target. The targets are whole
        // numbers, so the casts lose nothing.
        EXPECT_EQ(
            x11Windows.frame(xid).value_or({}),
            (X11Rect{static_cast<std::int32_t>(target.minX()), static_cast<std::int32_t>(target.minY()),
                     static_cast<std::int32_t>(target.width()), static_cast<std::int32_t>(target.height())}));
    }
}

TEST_F(LinuxWindowsTest, AClosedWindowIsGone) {
    ASSERT_EQ(client->open(), 1);
    ASSERT_EQ(client->open(), 2);
    auto window = handleOf(*client, 1);
    ASSERT_TRUE(window);
    ASSERT_TRUE(client->send(Action::close, 1));

    // Pumps until the read fails specifically with gone, not just with any error.
    EXPECT_TRUE(pumpUntil([&] {
        auto read = windows().read(*window);
        return !read && read.error() == WindowError::gone;
    }));
    const auto requests = x11->counters().frameRequests;
    // setFrame on a gone window sends nothing, so the frame-request counter stays the same.
    windows().setFrame(*window, {10, 10, 300, 300});
    EXPECT_EQ(x11->counters().frameRequests, requests) << "nothing is asked of a window that is gone";

    // Only window 2 is left, and it is not the closed one.
    const auto remaining = windowList(client->pid());
    ASSERT_EQ(remaining.size(), 1U);
    EXPECT_NE(remaining.front(), *window);
}

TEST_F(LinuxWindowsTest, ObserversHearWhatHappensToWindowsWhileSubscribed) {
    ASSERT_EQ(client->open(), 1);
    std::vector<WindowEvent> heard;
    // The Subscription is moved into a local so that it lasts until it is cancelled below.
    auto observed =
        windows().observe(client->pid(), [&](const WindowEvent& event) { heard.push_back(event); });
    ASSERT_TRUE(observed.ok());
    Subscription subscription = std::move(*observed);

    auto count = [&](WindowHandle window, WindowEventKind kind) {
        // Events compare by both kind and window, so events for other windows are not counted.
        return std::count(heard.begin(), heard.end(), WindowEvent{kind, window});
    };
    auto hears = [&](WindowHandle window, WindowEventKind kind) {
        return pumpUntil([&] { return count(window, kind) > 0; });
    };

    ASSERT_EQ(client->open(), 2);
    auto two = handleOf(*client, 2);
    ASSERT_TRUE(two);
    // Opening window 2 both creates it and gives it focus.
    EXPECT_TRUE(hears(*two, WindowEventKind::created));
    EXPECT_TRUE(hears(*two, WindowEventKind::focusChanged));

    heard.clear();
    // The list is cleared first, so only events caused by the move are counted.
    ASSERT_TRUE(client->send(Action::move, 2, std::nullopt, TestWindowFrame{50, 60, 500, 400}));
    EXPECT_TRUE(hears(*two, WindowEventKind::moved));
    EXPECT_TRUE(hears(*two, WindowEventKind::resized));

    heard.clear();
    ASSERT_TRUE(client->send(Action::minimize, 2));
    EXPECT_TRUE(hears(*two, WindowEventKind::minimized));
    // Waits 0.2 s for any late events. Exactly one minimized event is expected, and no moves.
    loop.runFor(0.2);
    EXPECT_EQ(count(*two, WindowEventKind::minimized), 1);
    EXPECT_EQ(count(*two, WindowEventKind::moved), 0) << "a minimised window's animation is not a move";
    ASSERT_TRUE(client->send(Action::restore, 2));
    EXPECT_TRUE(hears(*two, WindowEventKind::restored));

    ASSERT_TRUE(client->send(Action::enterFullScreen, 2));
    EXPECT_TRUE(hears(*two, WindowEventKind::stateChanged));

    ASSERT_TRUE(client->send(Action::close, 2));
    EXPECT_TRUE(hears(*two, WindowEventKind::destroyed));

    // Once ended, it is never called again.
    subscription.cancel();
    heard.clear();
    ASSERT_EQ(client->open(), 3);
    ASSERT_TRUE(handleOf(*client, 3));
    loop.runFor(0.2);
    EXPECT_TRUE(heard.empty());
}

TEST_F(LinuxWindowsTest, TrustFollowsTheWindowManager) {
    // With the window manager running, the display is trusted.
    EXPECT_TRUE(windows().isTrusted());
    int changes = 0;
    Subscription subscription = windows().observeTrustChanged([&] { ++changes; });

    desktop->stopWindowManager();
    EXPECT_TRUE(pumpUntil([&] { return changes > 0; }));
    EXPECT_FALSE(windows().isTrusted());
    // While untrusted, observing a process is refused with noAccess.
    EXPECT_EQ(windows().observe(client->pid(), [](const WindowEvent&) {}).error(), WindowError::noAccess);

    // Counts from the current value, because stopping the window manager may have fired the
    // observer more than once.
    const int before = changes;
    ASSERT_TRUE(desktop->startWindowManager());
    EXPECT_TRUE(pumpUntil([&] { return changes > before; }));
    EXPECT_TRUE(windows().isTrusted());

    subscription.cancel();
    const int after = changes;
    desktop->stopWindowManager();
    // Waits for any late call after the cancel; the count must not change.
    loop.runFor(0.3);
    EXPECT_EQ(changes, after);
}

// A window manager names its check window on the root before that window names itself. The
// adapters start in between: the display has no window manager yet, and has one as soon as the
// check window names itself, with nothing more happening on the root.
class HalfAnnouncedWindowManagerTest : public X11AdapterTest {
protected:
    // No window manager is started; the announcer connection below plays one.
    XvfbOptions desktopOptions() const override {
        XvfbOptions options;
        options.windowManager = WindowManager::none;
        return options;
    }

    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The announcer is a separate connection. Its check window is a 1 by 1 input-only window
        // at (-1, -1).
        announcer = X11Connection::open(desktop->display());
        ASSERT_TRUE(announcer);
        xcb_connection_t* c = announcer->connection();
        check = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, check, announcer->root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Only the root names the check window; the check window does not yet name itself.
        name(announcer->root());
        ASSERT_TRUE(announcer->sync());
        // The adapters are built after the sync, so they already see the root property set.
        adapters = std::make_unique<X11Desktop>(*x11, loop, loop, pixelsPerPoint());
    }

    void TearDown() override {
        // The base teardown runs first, so the announcer and its check window still exist while
        // the adapters shut down.
        X11AdapterTest::TearDown();
        announcer.reset();
    }

    // Sets `_NET_SUPPORTING_WM_CHECK` on `window` to the check window.
    void name(xcb_window_t window) {
        xcb_change_property(announcer->connection(), XCB_PROP_MODE_REPLACE, window,
                            announcer->atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 32, 1, &check);
    }

    std::unique_ptr<X11Connection> announcer;
    xcb_window_t check = XCB_NONE;
};

TEST_F(HalfAnnouncedWindowManagerTest, TheCheckWindowNamingItselfLaterBringsTrust) {
    EXPECT_FALSE(windows().isTrusted());
    int changes = 0;
    Subscription subscription = windows().observeTrustChanged([&] { ++changes; });
    // The check window naming itself is the only change, so trust must follow from that alone.
    name(check);
    ASSERT_TRUE(announcer->sync());
    EXPECT_TRUE(pumpUntil([&] { return windows().isTrusted(); }));
    EXPECT_GE(changes, 1);
}

TEST_F(LinuxWindowsTest, LosingTheDisplayLosesTrust) {
    ASSERT_EQ(client->open(), 1);
    auto window = handleOf(*client, 1);
    ASSERT_TRUE(window);
    int changes = 0;
    Subscription subscription = windows().observeTrustChanged([&] { ++changes; });
    client.reset();
    // The test's own connection stays open while the display goes away; the adapters must notice
    // the loss.
    desktop.reset(); // the window manager ends, then the X server
    EXPECT_TRUE(pumpUntil([&] { return changes >= 1 && !windows().isTrusted(); }));
    // Once the display is gone, the event source stops watching.
    EXPECT_TRUE(pumpUntil([&] { return !adapters->events().isWatching(); }));
    EXPECT_FALSE(windows().read(*window).ok());
    const int seen = changes;
    // Waits 0.3 s after the loss; no further trust changes may arrive.
    loop.runFor(0.3);
    EXPECT_EQ(changes, seen);
}

// Programs that name no process of their own (Xt programs set no `_NET_WM_PID`), name it in
// the wrong format, or claim the program's own: each window belongs to the process that made
// it, is an ordinary application's window, and is not taken for one of the program's.
TEST_F(LinuxWindowsTest, EveryWindowBelongsToTheProcessThatMadeIt) {
    struct Case {
        const char* program;
        const char* className;
        // What is written into the window's `_NET_WM_PID` before the program looks: format
        // and value (0: nothing).
        std::uint8_t format;
        bool claimsThisProgram;
    };
    // xlogo is left without any _NET_WM_PID. xeyes gets one in 16-bit format, which is the wrong
    // format. xcalc gets this test's own pid in the proper 32-bit form.
    const Case cases[] = {
        {"xlogo", "XLogo", 0, false},
        {"xeyes", "XEyes", 16, false},
        {"xcalc", "XCalc", 32, true},
    };
    std::vector<std::pair<const Case*, ChildProcess*>> started;
    for (const Case& c : cases) {
        if (!programInstalled(c.program)) {
            GTEST_SKIP() << c.program << " is needed (scripts/setup installs x11-apps)";
        }
        ChildOptions options;
        options.arguments = {c.program};
        started.emplace_back(&c, desktop->launch(options));
        ASSERT_TRUE(started.back().second) << c.program;
    }
    X11Windows probe(*x11);
    std::map<std::string, xcb_window_t> byClass;
    // Polls the server's client windows and maps each class name to its window, until all three
    // classes have appeared.
    ASSERT_TRUE(waitUntil([&] {
        for (xcb_window_t window : probe.clients()) {
            if (auto found = probe.windowClass(window)) {
                byClass[found->className] = window;
            }
        }
        return std::all_of(std::begin(cases), std::end(cases),
                           [&](const Case& c) { return byClass.contains(c.className); });
    }));
    const auto ownPid = static_cast<std::uint32_t>(::getpid());
    for (const Case& c : cases) {
        const xcb_window_t window = byClass.at(c.className);
        if (c.format == 16) {
            const std::uint16_t half = 4242;
            xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, window, x11->ewmh()->_NET_WM_PID,
                                XCB_ATOM_CARDINAL, 16, 1, &half);
        } else if (c.format == 32) {
            xcb_ewmh_set_wm_pid(x11->ewmh(), window, ownPid);
        }
    }
    // The sync makes sure the writes reach the server before the new adapters look at the windows.
    x11->sync();
    // The adapters look afresh at windows that already say all this.
    adapters.reset();
    adapters = std::make_unique<X11Desktop>(*x11, loop, loop, pixelsPerPoint());

    for (const auto& [c, child] : started) {
        SCOPED_TRACE(c->program);
        const auto pid = static_cast<ProcessID>(child->pid());
        const auto window = LinuxWindows::handle(byClass.at(c->className));
        auto read = windows().read(window);
        ASSERT_TRUE(read.ok());
        // Each window reads as owned by the child that made it, so neither the 16-bit value nor
        // the claim of this program is believed.
        EXPECT_EQ(read->pid, pid);
        EXPECT_TRUE(read->isStandard());
        EXPECT_EQ(windowList(pid), std::vector<WindowHandle>{window});
        auto app = adapters->workspace().application(pid);
        ASSERT_TRUE(app);
        // The application is identified by the window's class name and reads as an ordinary
        // application.
        EXPECT_EQ(app->bundleIdentifier, c->className);
        EXPECT_EQ(app->activationPolicy, ActivationPolicy::regular);
    }
    // The program's own process owns none of them.
    auto own = windows().windowsOf(static_cast<ProcessID>(ownPid));
    EXPECT_TRUE(!own.ok() || own->empty());
}

// Who owns a window, from what it says of itself and what the server knows of it.
TEST(X11OwnerTest, TheProcessIsBelievedWhereItCanBeTold) {
    const std::string host = "desk";
    const std::uint32_t self = 100;
    const xcb_window_t window = 0x600001;
    struct Case {
        const char* name;
        std::uint32_t claim;
        std::string machine;
        std::optional<std::uint32_t> creator;
        xcb_window_t leader;
        std::string className;
        X11Owner expected;
    };
    // A claimed pid is believed when its machine is this host, with a qualified name matched
    // case-insensitively on its first part, or when no machine is given. Otherwise the pid the
    // server knows is used. A claim of this program's own pid counts only when the server also
    // names this program, which also sets the second field. With no pid to go on, windows group by
    // leader, then by class, then by the window itself.
    const Case cases[] = {
        {"a local claim", 7, "desk", 9, XCB_NONE, "XTerm", {7, false, ""}},
        {"a local claim, qualified host", 7, "DESK.example.org", std::nullopt, XCB_NONE, "", {7, false, ""}},
        {"no claim: the server knows", 0, "", 9, XCB_NONE, "XLogo", {9, false, ""}},
        {"a claim from another host", 7, "far", 9, XCB_NONE, "", {9, false, ""}},
        {"a claim without a machine", 7, "", std::nullopt, XCB_NONE, "", {7, false, ""}},
        {"a host whose name begins like this one's",
         7,
         "desktop",
         std::nullopt,
         XCB_NONE,
         "XTerm",
         {0, false, "class XTerm"}},
        {"a claim of this program by another process", self, "desk", 9, XCB_NONE, "", {9, false, ""}},
        {"a claim of this program, server silent, no machine",
         self,
         "",
         std::nullopt,
         XCB_NONE,
         "X",
         {0, false, "class X"}},
        {"made by this program", self, "desk", self, XCB_NONE, "", {self, true, ""}},
        {"made by this program, no claim", 0, "", self, XCB_NONE, "", {self, true, ""}},
        {"remote: grouped by leader",
         7,
         "far",
         std::nullopt,
         0x500001,
         "XTerm",
         {0, false, "leader 0x500001"}},
        {"remote: grouped by class", 0, "far", std::nullopt, XCB_NONE, "XTerm", {0, false, "class XTerm"}},
        {"nothing at all", 0, "", std::nullopt, XCB_NONE, "", {0, false, "window 0x600001"}},
    };
    // Only these five facts are set; everything else stays at its default.
    for (const Case& c : cases) {
        X11WindowFacts facts;
        facts.pid = c.claim;
        facts.clientMachine = c.machine;
        facts.creatorPid = c.creator;
        facts.leader = c.leader;
        facts.windowClass.className = c.className;
        EXPECT_EQ(ownerOf(facts, window, host, self), c.expected) << c.name;
    }
}

} // namespace
} // namespace sashwright::testing
