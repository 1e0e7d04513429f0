// The session's own steps: building the state, merging a batch, learning from refusals,
// shortcuts, the border's frame, the status menu's applications, stopping, and callbacks
// that outlive the session.

#include "TestWindowsProtocol/TestWindowsChannel.h"
#include "tests/SashwrightApp/SessionFixture.h"

#include <gmock/gmock.h>

#include <functional>

namespace sashwright {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The bundle identifier of the one application whose windows the step tests use. The store's
// minimums and the session's maximums are both keyed by it, so the refusal cases read their
// results under this key.
constexpr const char* editorID = "com.example.editor";

// A session whose windows are registered by hand, as the observer would register them,
// so that tests can hand it any batch of events.
class SessionStepsTest : public SessionTest {
public:
    // Launches the editor with three windows and builds the session without starting its observer.
    // It then registers and marks each window tiled by hand, so `ids[i]` always names
    // `windows[i]`. Nothing is placed until a test hands the session a batch.
    SessionStepsTest() {
        auto editor = desktop.launch(editorID, "Editor");
        windows = {editor.openWindow({50, 300, 400, 300}), editor.openWindow({900, 300, 400, 300}),
                   editor.openWindow({300, 600, 400, 200})};
        // The registry belongs to the session, so the session must exist before any window can be
        // registered.
        make();
        for (const auto& window : windows) {
            // `registerWindow` gives an optional identifier. Here it is taken as present for each
            // of the three freshly opened windows.
            auto id = session->registry().registerWindow(window.handle(), window.pid());
            session->registry().setTiled(*id, true);
            ids.push_back(*id);
        }
    }

    // The opened event carries the window's frame at the moment the event is built. In the batch
    // cases that is the frame from before the batch, because the events are all built before
    // `handle` runs.
    TilingEvent open(std::size_t index) const {
        return TilingEvent::windowOpened(OpenedWindow(ids[index], "display-1", std::nullopt, std::nullopt,
                                                      std::nullopt, windows[index].frame()));
    }
    TilingEvent close(std::size_t index) const { return TilingEvent::windowClosed(ids[index]); }

protected:
    // The windows written to, in the order of their first write.
    std::vector<std::uint64_t> writtenOrder() const {
        // Keeps only the first write to each window. Writes to windows 2, 1, 2 give {2, 1}, so a
        // window written twice is reported once, at the place of its first write.
        std::vector<std::uint64_t> order;
        for (const auto& write : desktop.writes()) {
            if (std::find(order.begin(), order.end(), write.window) == order.end()) {
                order.push_back(write.window);
            }
        }
        return order;
    }

    // `windows` and `ids` are parallel and are filled together in the constructor.
    std::vector<SimulatedWindow> windows;
    std::vector<WindowID> ids;
};

// A second display of 1920 × 1080 is added, and each display gets its own stored preference. The
// loader passed by `make` reads these preferences when the session is built.
TEST_F(SessionStepsTest, TheStateIsBuiltFromTheScreensEachDisplaysPreferenceAndThePause) {
    desktop.addDisplay({1440, 0, 1920, 1080});
    LayoutPreference{Layout::side, SideFraction::twoThirds}.save("display-1", desktop.preferences());
    LayoutPreference{Layout::columns, SideFraction::half}.save("display-2", desktop.preferences());
    // Clears earlier writes so that the final check sees only what building the session wrote,
    // which must be nothing.
    desktop.clearWrites();

    make(/*paused=*/true);

    const auto& state = session->state();
    ASSERT_EQ(state.displays.size(), 2U);
    EXPECT_EQ(state.displays[0].display, (Display{"display-1", {0, 25, 1440, 875}}));
    EXPECT_EQ(state.displays[0].layout, Layout::side);
    EXPECT_EQ(state.displays[0].sideFraction, SideFraction::twoThirds);
    // The expected frames fit a flip against the first display's height of 900. The first
    // display's usable top is 900 − (0 + 875) = 25, and the second display's top is 900 − (0 +
    // 1080) = −180.
    EXPECT_EQ(state.displays[1].display, (Display{"display-2", {1440, -180, 1920, 1080}}));
    EXPECT_EQ(state.displays[1].layout, Layout::columns);
    EXPECT_EQ(state.settings, TilingSettings{8});
    // The initial layout stays grid even though both displays have stored layouts of their own.
    EXPECT_EQ(state.initialLayout, Layout::grid);
    EXPECT_TRUE(state.paused);
    EXPECT_TRUE(session->paused);
    EXPECT_EQ(session->screens().size(), 2U);
    // Nothing is observed or moved until the shell starts the observer.
    EXPECT_FALSE(session->observer()->isRunning());
    EXPECT_THAT(desktop.writes(), IsEmpty());
}

// One batch scenario. `written` indexes into `windows` in the order of first write, `frames` runs
// parallel to it, and `controllerLines` must match exactly.
struct BatchCase {
    const char* name;
    // Builds the batch from the test (windows 0, 1, 2 at the left, right and bottom).
    std::function<std::vector<TilingEvent>(const SessionStepsTest&)> events;
    // Windows written, in order, and the frames they end with.
    std::vector<std::size_t> written;
    std::vector<Rect> frames;
    std::vector<std::string> controllerLines;
};

// Lets the test framework show a case by its name in messages instead of dumping its bytes.
void PrintTo(const BatchCase& batch, std::ostream* os) {
    *os << batch.name;
}

class SessionBatchTest : public SessionStepsTest, public ::testing::WithParamInterface<BatchCase> {};

// These tiles follow from the usable area (0, 25, 1440, 875) and a gap of 8. Whole is 1440 − 16 =
// 1424 wide and 875 − 16 = 859 high. Each half is (1424 − 8) / 2 = 708 wide, and the right half
// starts at 8 + 708 + 8 = 724.
constexpr Rect wholeTile{8, 33, 1424, 859};
constexpr Rect leftTile{8, 33, 708, 859};
constexpr Rect rightTile{724, 33, 708, 859};

INSTANTIATE_TEST_SUITE_P(
    Batches, SessionBatchTest,
    ::testing::Values(
        // The reducer commands 0, then 0 and 1: each window is written once, with its
        // last frame, in the order it first appeared.
        BatchCase{"OpenedOneAfterTheOther",
                  [](const SessionStepsTest& t) {
                      // Window 0 is first given the whole tile and then the left tile within the
                      // same batch. Only the left tile is written.
                      return std::vector{t.open(0), t.open(1)};
                  },
                  {0, 1},
                  {leftTile, rightTile},
                  {"placed 2 of 2 frame(s) in 0 ms; slowest app com.example.editor took 0 ms"}},
        BatchCase{"ClosedLaterInTheBatchIsNotWritten",
                  [](const SessionStepsTest& t) {
                      // Window 2 opens and closes inside the batch, so it is never written, and
                      // window 0 keeps the whole tile.
                      return std::vector{t.open(0), t.open(2), t.close(2)};
                  },
                  {0},
                  {wholeTile},
                  {"placed 1 of 1 frame(s) in 0 ms; slowest app com.example.editor took 0 ms"}},
        BatchCase{"ReopenedAfterClosingCountsAsNew",
                  [](const SessionStepsTest& t) {
                      // The close drops window 0's first appearance. Window 1 therefore comes
                      // first, is written first and takes the left tile, while the reopened window
                      // 0 takes the right tile.
                      return std::vector{t.open(0), t.open(1), t.close(0), t.open(0)};
                  },
                  {1, 0},
                  {leftTile, rightTile},
                  {"placed 2 of 2 frame(s) in 0 ms; slowest app com.example.editor took 0 ms"}},
        BatchCase{"EmptyWritesNothing",
                  [](const SessionStepsTest&) { return std::vector<TilingEvent>{}; },
                  {},
                  {},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// `handle` is called once with the whole batch. The frames are checked right after it returns
// without advancing time, so the batch's writes happen within the call.
TEST_P(SessionBatchTest, OneCommandPerWindowWithItsLastFrameInOrderOfFirstAppearance) {
    const auto& batch = GetParam();
    session->handle(batch.events(*this));

    std::vector<std::uint64_t> written;
    for (auto index : batch.written) {
        written.push_back(windows[index].number());
    }
    EXPECT_EQ(writtenOrder(), written);
    for (std::size_t i = 0; i < batch.written.size(); ++i) {
        EXPECT_EQ(windows[batch.written[i]].frame(), batch.frames[i]) << "window " << batch.written[i];
    }
    EXPECT_THAT(lines("controller"), ElementsAreArray(batch.controllerLines));
    EXPECT_EQ(changes, 1) << "changed runs once per batch, also for an empty one";
}

// One refusal. `actual` is the frame after the write and `before` the frame before it; `steps` are
// the window's size increments. `stored` is read from the learned-sizes file, `appMaximum` from
// the session's map, and `coreMinimum`/`coreMaximum` from the core's per-window limits. No case
// has a stored maximum: maximums are checked only in the session's map.
struct RefusalCase {
    const char* name;
    std::size_t window; // 0 holds the left tile, 1 the right one
    Rect actual;
    std::optional<Rect> before;
    std::optional<Size> storedBefore;
    std::vector<std::string> lines;
    std::optional<Size> stored;
    std::optional<Size> appMaximum;
    std::optional<Size> coreMinimum;
    std::optional<Size> coreMaximum;
    // The tiles after the refusal.
    std::vector<Rect> tiles;
    // Whether the refusal reached the core.
    bool refused = true;
    // The steps the window sizes in, as the controller saw them.
    Size steps{};
};

void PrintTo(const RefusalCase& refusal, std::ostream* os) {
    *os << refusal.name;
}

// Opens windows 0 and 1 so that they hold the left and right tiles. It then clears the log and the
// change count, so each case sees only what `missed` caused.
class SessionRefusalTest : public SessionStepsTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    SessionRefusalTest() {
        session->handle({open(0), open(1)});
        settle();
        clearLog();
        changes = 0;
    }
};

// A frame away from both tiles. Used as `before`, it means the write asked for a move as well as a
// resize.
constexpr Rect somewhereElse{300, 200, 400, 300};

// Worked tiles for these cases. A minimum width of 900 leaves the right tile 1424 − 900 − 8 = 516
// wide at x = 8 + 900 + 8 = 916. A right window held to 500 leaves the left tile 1424 − 500 − 8 =
// 916 wide and puts the right tile at x = 932.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SessionRefusalTest,
    ::testing::Values(
        RefusalCase{"RefusedToShrink",
                    0,
                    {8, 33, 900, 859},
                    somewhereElse,
                    std::nullopt,
                    {"w1 refused to shrink; minimum for its app is now 900.000000×0.000000"},
                    Size{900, 0},
                    std::nullopt,
                    Size{900, 0},
                    std::nullopt,
                    {{8, 33, 900, 859}, {916, 33, 516, 859}}},
        // The application's stored minimum never shrinks; the window's own is what it showed.
        RefusalCase{"RefusedToShrinkBelowWhatWasStored",
                    0,
                    {8, 33, 900, 859},
                    somewhereElse,
                    Size{950, 300},
                    {"w1 refused to shrink; minimum for its app is now 950.000000×300.000000"},
                    Size{950, 300},
                    std::nullopt,
                    Size{900, 0},
                    std::nullopt,
                    {{8, 33, 900, 859}, {916, 33, 516, 859}}},
        RefusalCase{"AFewPointsWiderTeachesNothing",
                    0,
                    {8, 33, 711, 859},
                    somewhereElse,
                    std::nullopt,
                    {},
                    std::nullopt,
                    std::nullopt,
                    std::nullopt,
                    std::nullopt,
                    {leftTile, rightTile}},
        RefusalCase{"AskedToMoveAndDidNotMoveAtAll",
                    0,
                    somewhereElse,
                    somewhereElse,
                    std::nullopt,
                    {"w1 did not move; its app may be busy, so nothing is learned"},
                    std::nullopt,
                    std::nullopt,
                    std::nullopt,
                    std::nullopt,
                    {leftTile, rightTile},
                    false},
        // Only a resize was asked (it already stood at the tile's corner): staying as it
        // was is a real answer about its size.
        RefusalCase{"AskedOnlyToResizeAndStayedAsItWas",
                    0,
                    {8, 33, 400, 300},
                    Rect{8, 33, 400, 300},
                    std::nullopt,
                    {"w1 stayed smaller; maximum for its app is now 400.000000×300.000000"},
                    std::nullopt,
                    Size{400, 300},
                    std::nullopt,
                    Size{400, 300},
                    {{8, 33, 400, 859}, {416, 33, 1016, 859}}},
        RefusalCase{"StayedSmallerInPlace",
                    1,
                    {724, 33, 500, 859},
                    somewhereElse,
                    std::nullopt,
                    {"w2 stayed smaller; maximum for its app is now 500.000000×0.000000"},
                    std::nullopt,
                    Size{500, 0},
                    std::nullopt,
                    Size{500, 0},
                    {{8, 33, 916, 859}, {932, 33, 500, 859}}},
        RefusalCase{"SmallerButElsewhereTeachesNothing",
                    1,
                    {760, 33, 500, 859},
                    somewhereElse,
                    std::nullopt,
                    {},
                    std::nullopt,
                    std::nullopt,
                    std::nullopt,
                    std::nullopt,
                    {leftTile, rightTile}},
        // Wider than asked, so a minimum; a step short in height, which is no maximum.
        RefusalCase{
            "LargerOneWayAndAStepShortTheOther",
            0,
            {8, 33, 900, 850},
            somewhereElse,
            std::nullopt,
            {"w1 came out a step short of (8.0, 33.0, 708.0, 859.0), at (8.0, 33.0, 900.0, 850.0); its "
             "app sizes in steps, so no maximum is learned",
             "w1 refused to shrink; minimum for its app is now 900.000000×0.000000"},
            Size{900, 0},
            std::nullopt,
            Size{900, 0},
            std::nullopt,
            {{8, 33, 900, 859}, {916, 33, 516, 859}},
            true,
            {6, 13}},
        // Terminals round every size down to whole character cells (here 8 × 16). Only a step
        // short, the controller lets it be; nudged a little aside as well, it is reported all
        // the same.
        RefusalCase{
            "NudgedAndAStepShortIsNoMaximum",
            1,
            {726, 33, 702, 850},
            somewhereElse,
            std::nullopt,
            {"w2 came out a step short of (724.0, 33.0, 708.0, 859.0), at (726.0, 33.0, 702.0, 850.0); its "
             "app sizes in steps, so no maximum is learned"},
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            {leftTile, rightTile},
            true,
            {8, 16}},
        // The same frame from a window without steps: it stopped at its maximum.
        RefusalCase{"NudgedAndAFewPointsShortWithoutStepsIsAMaximum",
                    1,
                    {726, 33, 702, 850},
                    somewhereElse,
                    std::nullopt,
                    {"w2 stayed smaller; maximum for its app is now 702.000000×850.000000"},
                    std::nullopt,
                    Size{702, 850},
                    std::nullopt,
                    Size{702, 850},
                    {{8, 33, 714, 859}, {730, 33, 702, 859}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(SessionRefusalTest, LearnsWhatTheFrameShowsAndTellsTheCore) {
    const auto& refusal = GetParam();
    if (refusal.storedBefore) {
        // Writes to the same file the session's store reads. With 950 × 300 stored and 900 × 0
        // refused, the stored minimum ends at 950 × 300, while the core's minimum for the window
        // is the 900 × 0 it showed.
        ASSERT_TRUE(store().learn(*refusal.storedBefore, editorID).ok());
    }
    const auto id = ids[refusal.window];
    // The tile each window was asked to take after the fixture's two-window layout.
    const Rect asked = refusal.window == 0 ? leftTile : rightTile;

    session->missed(id, asked, refusal.actual, refusal.before, refusal.steps);

    EXPECT_THAT(lines(), ElementsAreArray(refusal.lines));
    EXPECT_EQ(store().minimum(editorID), refusal.stored);
    const auto& maximums = session->maximums();
    // Checks the key first so that a missing application reads as nullopt instead of throwing from
    // `at`.
    EXPECT_EQ(maximums.count(editorID) ? std::optional<Size>(maximums.at(editorID)) : std::nullopt,
              refusal.appMaximum);
    const auto& state = session->state();
    const auto* minimum = state.minimums.get(id);
    const auto* maximum = state.maximums.get(id);
    EXPECT_EQ(minimum ? std::optional<Size>(*minimum) : std::nullopt, refusal.coreMinimum);
    EXPECT_EQ(maximum ? std::optional<Size>(*maximum) : std::nullopt, refusal.coreMaximum);
    EXPECT_EQ(state.tiles(0), refusal.tiles);
    // `changed` runs once only when the refusal reached the core. "Did not move" and "teaches
    // nothing" cases leave it at zero.
    EXPECT_EQ(changes, refusal.refused ? 1 : 0);
}

// An application without a bundle identifier has nothing to key a learned size by. The refusal is
// therefore neither logged nor stored, yet the core still gets the window's limit.
TEST_F(SessionStepsTest, ARefusalOfAnApplicationWithoutIdentityStillReachesTheCore) {
    auto nameless = desktop.launch("com.example.nameless", "Nameless");
    nameless.bundleIdentifier(std::nullopt);
    auto window = nameless.openWindow({100, 100, 400, 300});
    auto id = *session->registry().registerWindow(window.handle(), window.pid());
    session->registry().setTiled(id, true);
    // The core must hold the window before a refusal about it can change the layout.
    session->handle({TilingEvent::windowOpened(OpenedWindow(id, "display-1", {}, {}, {}, window.frame()))});
    clearLog();

    // The actual frame matches the whole tile in width but is 900 − 859 = 41 taller. That gives a
    // minimum of 0 × 900: only the dimension that came out larger counts.
    session->missed(id, wholeTile, {8, 33, 1424, 900}, Rect{100, 100, 400, 300}, {});

    EXPECT_THAT(lines(), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(sizesFile()));
    ASSERT_NE(session->state().minimums.get(id), nullptr);
    EXPECT_EQ(*session->state().minimums.get(id), (Size{0, 900}));
}

TEST_F(SessionStepsTest, AMinimumThatCannotBeStoredIsLoggedAndStillReachesTheCore) {
    // The store's directory is a plain file, so the learned-sizes file cannot be written.
    std::ofstream(directory / "blocker") << "not a directory";
    // A path below a plain file. `sizesFile()` returns it, so the rebuilt session's store writes
    // there and fails.
    sizesPath = directory / "blocker" / "minimum-sizes.json";
    // The fixture's constructor already built a session on the default path, so a new one is made
    // to pick up the blocked path. Its registry is empty, which is why window 0 is registered
    // again.
    session.reset();
    make();
    auto id = *session->registry().registerWindow(windows[0].handle(), windows[0].pid());
    session->registry().setTiled(id, true);
    session->handle(
        {TilingEvent::windowOpened(OpenedWindow(id, "display-1", {}, {}, {}, windows[0].frame()))});
    clearLog();

    session->missed(id, wholeTile, {8, 33, 1424, 900}, somewhereElse, {});

    // The storing failure appears both as a session line and as an error, yet the core's minimum
    // is set as in the nameless case.
    EXPECT_THAT(lines(), ElementsAre(StartsWith("could not store a learned minimum size: ")));
    EXPECT_THAT(desktop.log().errors(), ElementsAre(StartsWith("could not store a learned minimum size: ")));
    ASSERT_NE(session->state().minimums.get(id), nullptr);
    EXPECT_EQ(*session->state().minimums.get(id), (Size{0, 900}));
}

TEST_F(SessionStepsTest, AnEmptyDisplayListIsIgnored) {
    // Removes the only display, so the platform reports none.
    desktop.displays().front().remove();
    session->displaysChanged();

    // An empty list leaves both the screens and the state as they were, and does not call
    // `changed`.
    EXPECT_EQ(session->screens().size(), 1U);
    EXPECT_EQ(session->state().displays.size(), 1U);
    EXPECT_EQ(changes, 0);
}

TEST_F(SessionStepsTest, ExcludingAnApplicationWithoutTiledWindowsDoesNothing) {
    session->handle({open(0), open(1)});
    // `handle` already ran `changed` once, so the counter is reset before the two exclusions.
    changes = 0;
    clearLog();

    // An application with no windows at all.
    session->setExcluded("com.example.other", true);
    for (const auto id : ids) {
        session->registry().setTiled(id, false); // minimised, hidden or on another Space
    }
    // Every editor window is now untiled, so excluding the editor finds nothing to float. No line
    // is logged, `changed` does not run, and the core's excluded set stays empty.
    session->setExcluded(editorID, true);

    EXPECT_THAT(lines(), IsEmpty());
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(session->state().excluded.empty());
}

// Sessions whose observer runs, driven through the frontmost application.
class SessionShortcutTest : public SessionTest {
protected:
    // Runs the observer on two editor windows. After `settle`, `a` holds the left tile and `b` the
    // right one.
    SessionShortcutTest() {
        auto editor = desktop.launch(editorID, "Editor");
        a = editor.openWindow({50, 100, 400, 300});
        b = editor.openWindow({900, 100, 400, 300});
        start();
        settle();
    }

    std::optional<SimulatedWindow> a;
    std::optional<SimulatedWindow> b;
};

TEST_F(SessionShortcutTest, ShortcutsActOnTheFocusedWindowOfTheFrontmostApplication) {
    a->focus();
    // Lets the focus notification reach the session before a shortcut asks which window is
    // focused.
    desktop.advance(0);

    // `a` swaps into the right tile. `toggleFocus` then gives it the whole tile and a second call
    // returns it, and `makeMain` moves it to the first slot, the left tile.
    session->swap(Direction::right);
    EXPECT_EQ(a->frame(), rightTile);
    EXPECT_EQ(b->frame(), leftTile);

    session->toggleFocus();
    EXPECT_EQ(a->frame(), wholeTile);
    session->toggleFocus();
    EXPECT_EQ(a->frame(), rightTile);

    session->makeMain();
    EXPECT_EQ(a->frame(), leftTile);
    EXPECT_EQ(b->frame(), rightTile);
}

struct NoFocusCase {
    const char* name;
    std::function<void(SimulatedDesktop&, SimulatedWindow&)> arrange;
};

void PrintTo(const NoFocusCase& arrangement, std::ostream* os) {
    *os << arrangement.name;
}

class SessionNoFocusTest : public SessionShortcutTest, public ::testing::WithParamInterface<NoFocusCase> {};

// Each arrangement leaves the frontmost application with no focused window the session tiles.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, SessionNoFocusTest,
    ::testing::Values(
        NoFocusCase{"ThisProgramIsFrontmost",
                    [](SimulatedDesktop& d, SimulatedWindow&) { d.activateSelf(); }},
        NoFocusCase{"NoApplicationIsFrontmost",
                    [](SimulatedDesktop& d, SimulatedWindow& window) { d.app(window.pid()).hide(); }},
        NoFocusCase{"TheFrontmostApplicationIsNotObserved",
                    [](SimulatedDesktop& d, SimulatedWindow&) {
                        // An accessory application made frontmost. The session does not observe
                        // its windows.
                        d.launch("com.example.menuextra", "Menu Extra")
                            .activationPolicy(ActivationPolicy::accessory)
                            .activate();
                    }},
        NoFocusCase{"ItsFocusedWindowIsADialog",
                    [](SimulatedDesktop& d, SimulatedWindow& window) {
                        // A dialog of the same application takes focus. It is not a tiled window,
                        // although `a` still is.
                        d.app(window.pid()).openWindow({400, 400, 300, 200}).kind(WindowKind::dialog).focus();
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(SessionNoFocusTest, ShortcutsWithoutAFocusedTiledWindowDoNothing) {
    a->focus();
    desktop.advance(0);
    GetParam().arrange(desktop, *a);
    settle();
    // Starts from no writes and no changes, so the shortcuts' effects alone are checked.
    desktop.clearWrites();
    changes = 0;

    session->swap(Direction::right);
    session->toggleFocus();
    session->makeMain();

    EXPECT_THAT(desktop.writes(), IsEmpty());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(a->frame(), leftTile);
}

TEST_F(SessionShortcutTest, TheBorderKeepsItsWindowWhileThisProgramIsFrontmost) {
    a->focus();
    desktop.advance(0);
    // The border follows the focused window's tile.
    EXPECT_EQ(session->focusedTileFrame(), leftTile);

    // The status menu opens: this program is frontmost and no observed window has focus.
    desktop.activateSelf();
    // Opening the status menu does not move the border away from `a`'s tile, and `lastFocused`
    // still names `a`.
    EXPECT_EQ(session->focusedTileFrame(), leftTile);
    EXPECT_EQ(session->lastFocused(), id(*a));

    b->focus();
    desktop.advance(0);
    EXPECT_EQ(session->focusedTileFrame(), rightTile);

    // A window that no longer holds a tile has no border.
    b->minimize();
    desktop.advance(0);
    desktop.activateSelf();
    // Once minimized, `b` holds no tile. With this program frontmost there is then no frame to
    // draw.
    EXPECT_EQ(session->focusedTileFrame(), std::nullopt);
}

TEST_F(SessionTest, EachApplicationWithWindowsIsListedOnceUnderItsName) {
    desktop.launch(editorID, "Editor").openWindow({50, 100, 400, 300});
    // A second application with the same identifier adds no second entry, and its name "Editor
    // Helper" is not used.
    desktop.launch(editorID, "Editor Helper").openWindow({900, 100, 400, 300});
    desktop.launch(std::string(TestWindowsChannel::bundleID), "sashwright-test-windows")
        .openWindow({300, 600, 400, 200});
    start();

    // Only `start` is called, with no settle. The list therefore reflects the applications the
    // observer found at start.
    EXPECT_THAT(session->appsWithWindows(),
                ElementsAre(TilingSession::AppWithWindows{editorID, "Editor"},
                            TilingSession::AppWithWindows{std::string(TestWindowsChannel::bundleID),
                                                          std::string(TestWindowsChannel::displayName)}));
}

TEST_F(SessionTest, StoppingEndsObservationButKeepsTheTiling) {
    auto editor = desktop.launch(editorID, "Editor");
    auto a = editor.openWindow({50, 100, 400, 300});
    start();
    settle();
    // A copy of the state to compare against after stopping.
    const auto state = session->state();

    session->stop();
    // `stop` releases the observer and the drag tracker. Afterwards new windows go unregistered
    // and vanished ones unnoticed, so the state stays equal to the copy.
    EXPECT_EQ(session->observer(), nullptr);
    EXPECT_EQ(session->drags(), nullptr);

    auto later = editor.openWindow({900, 100, 400, 300});
    a.vanish(); // no repair pass notices any more
    settle(5.0);
    EXPECT_FALSE(id(later));
    EXPECT_EQ(session->state(), state);
    // With no observer there is no focused tiled window, so there is no border frame.
    EXPECT_EQ(session->focusedTileFrame(), std::nullopt);
}

TEST_F(SessionTest, CallbacksThatOutliveTheSessionAnswerNeutrally) {
    excluded.insert(editorID);
    // Learned before the session is built, so `minimumFor` can answer 900 × 0 for the editor's
    // process.
    ASSERT_TRUE(store().learn({900, 0}, editorID).ok());
    auto editor = desktop.launch(editorID, "Editor");
    make();
    // Copies, as a platform callback or a pending task would keep them.
    auto displayFor = session->observer()->displayFor;
    auto minimumFor = session->observer()->minimumFor;
    auto isExcluded = session->observer()->isExcluded;
    auto order = session->observer()->order;
    auto emit = session->observer()->emit;
    auto moved = session->observer()->moved;
    auto changed = session->observer()->changed;
    auto dragEmit = session->drags()->emit;
    auto canRestore = session->drags()->canRestore;
    auto missed = session->controller().missed;

    // While the session lives, a frame inside the first display's usable area maps to display-1.
    // The process maps to its stored minimum and to its exclusion.
    EXPECT_EQ(displayFor({10, 40, 100, 100}), DisplayID("display-1"));
    EXPECT_EQ(minimumFor(editor.pid()), (Size{900, 0}));
    EXPECT_TRUE(isExcluded(editor.pid()));

    // Destroys the session while the copied callbacks are still held.
    session.reset();

    // After destruction each query returns the neutral answer: no display, no minimum, not
    // excluded, an empty order and no restore.
    EXPECT_EQ(displayFor({10, 40, 100, 100}), std::nullopt);
    EXPECT_EQ(minimumFor(editor.pid()), std::nullopt);
    EXPECT_FALSE(isExcluded(editor.pid()));
    EXPECT_THAT(order(), IsEmpty());
    EXPECT_FALSE(canRestore(WindowID{1}));
    // These calls reach a session that no longer exists. None of them writes a frame or runs the
    // change callback set by `make`, which the checks below confirm.
    emit({TilingEvent::windowClosed(WindowID{1})});
    moved(WindowID{1}, true);
    changed();
    dragEmit(TilingEvent::windowFocused(WindowID{1}));
    missed(WindowID{1}, wholeTile, {8, 33, 1424, 900}, std::nullopt, {});
    EXPECT_EQ(changes, 0);
    EXPECT_THAT(desktop.writes(), IsEmpty());
}

} // namespace
} // namespace sashwright
