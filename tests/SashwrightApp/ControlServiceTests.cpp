/*
 * Drives the whole program on the simulated desktop through ControlService::answer, sending the
 * same text the command line would send. The fixture builds the service on first use over the
 * delegate from DelegateTest. It turns words into request text with ControlProtocol, reads the
 * answer back with reply, then advances simulated time so effects settle before a test checks
 * windows, stored preferences, the session or the log. Work that an answer defers until after
 * sending is kept in afterSent, so a test runs it itself. A last test checks how key combinations
 * read as text.
 */
#include "SashwrightApp/ControlService.h"

#include "SashwrightStore/ExcludedApps.h"
#include "SashwrightStore/LayoutPreference.h"
#include "tests/SashwrightApp/DelegateFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sashwright {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Display identifiers as the simulated desktop reports them; tests compare them with ids in
// answers and with stored preferences.
const DisplayID primary{"display-1"};
const DisplayID secondary{"display-2"};

// The whole program on the simulated desktop, driven through the control socket's handler as
// `sashwright msg` and `sashwright query` drive it.
class ControlServiceTest : public DelegateTest {
protected:
    // Built on first use, not in the fixture, so a test can replace `delegate` before the service
    // is built from it.
    ControlService& control() {
        if (!service) {
            service = std::make_unique<ControlService>(*delegate, desktop.platform());
        }
        return *service;
    }

    // Sends the command line's words; answers the reply and keeps what runs after sending.
    ControlReply msg(const std::vector<std::string>& words) {
        // Words that fail to parse fail the expectation and send empty text, so the service still
        // answers and the test sees its refusal.
        const auto parsed = ControlProtocol::fromWords(words);
        EXPECT_TRUE(parsed.request) << parsed.error;
        auto answer =
            control().answer(parsed.request ? ControlProtocol::text(*parsed.request) : std::string());
        // Overwritten by every message, so only the most recent answer's deferred work can be run.
        afterSent = answer.afterSent;
        auto reply = ControlProtocol::reply(answer.text);
        // One simulated second lets the changes a command started, such as window moves, finish
        // before the caller checks them.
        advance(1.0);
        return reply;
    }

    json query() { return msg({"query"}).body["state"]; }

    // A second display to the right of the first, named, with the pointer where asked.
    void addSecondDisplay() {
        // The new display starts at x 1440, the right edge of the first display's 1440-wide frame,
        // so pointer positions from 1440 to 2720 fall on it. Time is advanced so the program
        // notices the display.
        desktop.addDisplay({1440, 0, 1280, 800}).visibleFrame({1440, 0, 1280, 800}).name("Side Display");
        advance(1.0);
    }

    // Empty until control() first runs.
    std::unique_ptr<ControlService> service;
    // Deferred work from the most recent answer; empty when that answer had none.
    std::function<void()> afterSent;
};

// MARK: Commands

TEST_F(ControlServiceTest, ALayoutGoesToTheDisplayUnderThePointerOrTheOneNamed) {
    addSecondDisplay();
    auto editor = desktop.launch(editorID, "Editor");
    auto edited = editor.openWindow({50, 300, 400, 300});
    launch();
    advance(1.0);

    // x 1500 lies on the second display, so the unnamed layout goes there and the first display
    // keeps its default grid.
    desktop.movePointer({1500, 400});
    auto answer = msg({"layout", "columns"});
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.body["display"], secondary.rawValue);
    EXPECT_EQ(LayoutPreference::load(secondary, desktop.preferences()).layout, Layout::columns);
    EXPECT_EQ(LayoutPreference::load(primary, desktop.preferences()).layout, Layout::grid);

    // By name or by identifier, wherever the pointer is.
    EXPECT_TRUE(msg({"layout", "rows", "Side Display"}).ok);
    // An identifier works as well as a name. side-width also switches that display to the side
    // layout, as displays[0] shows.
    EXPECT_TRUE(msg({"side-width", "twoThirds", primary.rawValue}).ok);
    const auto& displays = delegate->session()->state().displays;
    EXPECT_EQ(displays[0].layout, Layout::side);
    EXPECT_EQ(displays[0].sideFraction, SideFraction::twoThirds);
    EXPECT_EQ(displays[1].layout, Layout::rows);

    auto unknown = msg({"layout", "grid", "Projector"});
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error, "no display is named 'Projector'");
    // Each request logs one line naming only its command, including the one refused for an unknown
    // display.
    EXPECT_THAT(lines("control"),
                ElementsAre("request: layout", "request: layout", "request: side-width", "request: layout"));
}

TEST_F(ControlServiceTest, SwapAndFocusModeActOnTheFocusedWindow) {
    auto editor = desktop.launch(editorID, "Editor");
    auto edited = editor.openWindow({50, 300, 400, 300});
    auto viewer = desktop.launch(viewerID, "Viewer");
    auto viewed = viewer.openWindow({900, 300, 400, 300});
    launch();
    advance(1.0);
    // left, right and whole are the fixture's expected frames; the editor's window starts in the
    // left tile.
    ASSERT_EQ(edited.frame(), left);
    editor.activate();
    edited.focus();
    advance(0.5);

    // The swap trades the focused window's tile with its right neighbour; make-main then returns
    // it to the left tile.
    EXPECT_TRUE(msg({"swap", "right"}).ok);
    EXPECT_EQ(edited.frame(), right);
    EXPECT_EQ(viewed.frame(), left);

    EXPECT_TRUE(msg({"make-main"}).ok);
    EXPECT_EQ(edited.frame(), left);

    // focus toggles: the first call gives the focused window the whole area, and the second
    // restores its tile.
    EXPECT_TRUE(msg({"focus"}).ok);
    EXPECT_EQ(edited.frame(), whole);
    EXPECT_TRUE(msg({"focus"}).ok);
    EXPECT_EQ(edited.frame(), left);
}

TEST_F(ControlServiceTest, CommandsOnWindowsAreRefusedWhileTheProgramCannotTile) {
    // Starts the program in a state where it cannot tile, which the refusals below rely on.
    launch(false);

    for (const auto& words :
         std::vector<std::vector<std::string>>{{"swap", "left"}, {"make-main"}, {"focus"}}) {
        auto answer = msg(words);
        EXPECT_FALSE(answer.ok) << words.front();
        EXPECT_THAT(answer.error, HasSubstr("tiling is not running")) << words.front();
    }
    // A layout is a preference: it is kept for when tiling starts, as the shortcut keeps it.
    EXPECT_TRUE(msg({"layout", "rows"}).ok);
    EXPECT_EQ(LayoutPreference::load(primary, desktop.preferences()).layout, Layout::rows);
}

TEST_F(ControlServiceTest, PauseAndResumeSetTheUsersReasonToggleFlipsIt) {
    launch();
    struct Step {
        std::string command;
        bool paused;
    };
    // Asking twice for the same state changes nothing the second time.
    for (const auto& step : std::vector<Step>{{"pause", true},
                                              {"pause", true},
                                              {"resume", false},
                                              {"resume", false},
                                              {"toggle-pause", true},
                                              {"toggle-pause", false}}) {
        auto answer = msg({step.command});
        EXPECT_TRUE(answer.ok) << step.command;
        // Each answer reports the resulting paused state. The delegate's manual pause reason and
        // the session must agree with it.
        EXPECT_EQ(answer.body["paused"], step.paused) << step.command;
        EXPECT_EQ(delegate->pause().manual, step.paused) << step.command;
        EXPECT_EQ(delegate->session()->paused, step.paused) << step.command;
    }
    // After the last toggle resumes, the tool tip is back to the bare program name.
    EXPECT_EQ(statusItem().toolTip, "Sashwright");
}

TEST_F(ControlServiceTest, ExcludeIncludeAndForgetChangeWhatIsStored) {
    auto editor = desktop.launch(editorID, "Editor");
    auto edited = editor.openWindow({50, 300, 400, 300});
    auto viewer = desktop.launch(viewerID, "Viewer");
    auto viewed = viewer.openWindow({900, 300, 400, 300});
    launch();
    advance(1.0);

    // With the editor excluded, the viewer is the only tiled window and fills the whole area.
    // Including the editor again puts the viewer back in the left tile.
    EXPECT_TRUE(msg({"exclude", editorID}).ok);
    EXPECT_TRUE(ExcludedApps(desktop.preferences()).contains(editorID));
    EXPECT_EQ(viewed.frame(), whole);
    EXPECT_TRUE(msg({"include", editorID}).ok);
    EXPECT_FALSE(ExcludedApps(desktop.preferences()).contains(editorID));
    EXPECT_EQ(viewed.frame(), left);

    // A minimum is learned directly so forget has something to remove. The second forget finds
    // nothing and is refused, naming the application's identifier.
    ASSERT_TRUE(delegate->minimums().learn(Size{700, 500}, viewerID, "Viewer"));
    EXPECT_TRUE(msg({"forget", viewerID}).ok);
    EXPECT_FALSE(delegate->minimums().minimum(viewerID));
    auto again = msg({"forget", viewerID});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, "no minimum size is learned for 'com.example.viewer'");
}

TEST_F(ControlServiceTest, SettingsReopenAndQuitDoWhatTheMenuAndASecondStartDo) {
    launch();
    EXPECT_TRUE(msg({"settings"}).ok);
    EXPECT_TRUE(desktop.shell().window("settings")->visible);

    // With settings already open, reopen reports settings. Once trust is withdrawn and guidance
    // hidden, it opens the guidance window instead.
    auto reopen = msg({"reopen"});
    EXPECT_EQ(reopen.body["opened"], "settings");

    setTrusted(false);
    desktop.shell().window("guidance")->visible = false;
    reopen = msg({"reopen"});
    EXPECT_EQ(reopen.body["opened"], "guidance");
    EXPECT_TRUE(guidanceShown());

    // The program ends only once the answer is on its way.
    EXPECT_TRUE(msg({"quit"}).ok);
    // quit only schedules termination in afterSent; running that is what ends the program, exactly
    // once.
    EXPECT_EQ(desktop.shell().terminations(), 0);
    ASSERT_TRUE(afterSent);
    afterSent();
    EXPECT_EQ(desktop.shell().terminations(), 1);
}

TEST_F(ControlServiceTest, WithoutASettingsWindowTheSettingsCommandSaysSo) {
    desktop.setTrusted(true);
    // Options with nothing but a minimum-size store. The delegate replaces the fixture's one
    // before control() first builds the service, and the answer below shows it has no settings
    // window.
    AppDelegate::Options bare;
    bare.minimums = MinimumSizeStore(directory / "minimum-sizes.json");
    delegate = std::make_unique<AppDelegate>(desktop.platform(), bare);
    delegate->applicationDidFinishLaunching();
    advance(0);

    auto answer = msg({"settings"});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "this build has no settings window");
}

TEST_F(ControlServiceTest, ARequestThatCannotBeReadIsRefusedAndKeptOutOfTheLog) {
    launch();
    // Each text is refused in turn: one with a terminal escape sequence, a request with an unknown
    // key, and bare words. None leaves deferred work, and each is logged with the same fixed line,
    // so nothing of its text enters the log.
    for (const std::string text : {"\x1b]0;owned\x07", R"({"command":"quit","now":"yes"})", "quit"}) {
        auto answer = control().answer(text);
        EXPECT_FALSE(ControlProtocol::reply(answer.text).ok) << text;
        EXPECT_FALSE(answer.afterSent) << text;
    }
    EXPECT_THAT(lines("control"), ElementsAre("refused a request that could not be read",
                                              "refused a request that could not be read",
                                              "refused a request that could not be read"));
    // The refused quit request must not end the program.
    EXPECT_EQ(desktop.shell().terminations(), 0);
}

// MARK: Query

TEST_F(ControlServiceTest, QueryReportsDisplaysWindowsShortcutsAndLearnedSizes) {
    addSecondDisplay();
    // Another program holds the grid combination, so query must report that shortcut as refused.
    desktop.hotKeys().holdByOtherProgram(18, controlOption); // the grid shortcut
    auto editor = desktop.launch(editorID, "Editor");
    // Five editor windows on the first display give the four tiles and the one stacked window that
    // the state list expects.
    auto edited = editor.openWindow({50, 300, 400, 300}).title("notes.txt");
    editor.openWindow({60, 320, 400, 300}).title("todo.txt");
    editor.openWindow({70, 340, 400, 300}).title("draft.txt");
    editor.openWindow({80, 360, 400, 300}).title("plan.txt");
    editor.openWindow({90, 380, 400, 300}).title("fifth.txt");
    auto viewer = desktop.launch(viewerID, "Viewer");
    viewer.openWindow({1500, 300, 400, 300}).title("photo.png");
    // The viewer is excluded before launch, so its window on the second display floats.
    ExcludedApps(desktop.preferences()).set(viewerID, true);
    ASSERT_TRUE(
        MinimumSizeStore(directory / "minimum-sizes.json").learn(Size{640, 480}, "org.example.big", "Big"));
    launch();
    advance(1.0);
    // x 2000 is on the second display, so the columns layout below goes there.
    desktop.movePointer({2000, 400});
    msg({"layout", "columns"});
    msg({"pause"});

    const json state = query();

    EXPECT_EQ(state["trusted"], true);
    // Paused for the user's reason only; no other reason is set.
    EXPECT_EQ(state["pause"], (json{{"paused", true}, {"manual", true}, {"stageManager", false}}));

    ASSERT_EQ(state["displays"].size(), 2U);
    const auto& first = state["displays"][0];
    EXPECT_EQ(first["id"], primary.rawValue);
    // The usable area loses 25 points at the top: y 25 and height 875, against the frame's 900.
    EXPECT_EQ(first["usableArea"], (json{{"x", 0}, {"y", 25}, {"width", 1440}, {"height", 875}}));
    EXPECT_EQ(first["frame"], (json{{"x", 0}, {"y", 0}, {"width", 1440}, {"height", 900}}));
    EXPECT_EQ(first["layout"], "grid");
    EXPECT_EQ(first["underPointer"], false);
    const auto& second = state["displays"][1];
    EXPECT_EQ(second["id"], secondary.rawValue);
    EXPECT_EQ(second["name"], "Side Display");
    EXPECT_EQ(second["layout"], "columns");
    EXPECT_EQ(second["sideFraction"], "half");
    EXPECT_EQ(second["underPointer"], true);

    // Four tiles, one stacked window, and the excluded application's window floating.
    std::vector<std::string> states;
    for (const auto& window : state["windows"]) {
        states.push_back(window["state"].get<std::string>());
    }
    EXPECT_THAT(states, ElementsAre("tiled", "tiled", "tiled", "tiled", "stacked", "floating"));
    // The first listed window is the editor's notes.txt in slot 0, and its frame must match what
    // the desktop reports.
    const auto& main = state["windows"][0];
    EXPECT_EQ(main["app"], editorID);
    EXPECT_EQ(main["title"], "notes.txt");
    EXPECT_EQ(main["display"], primary.rawValue);
    EXPECT_EQ(main["slot"], 0);
    const Rect frame = edited.frame();
    EXPECT_EQ(main["frame"], (json{{"x", frame.origin.x},
                                   {"y", frame.origin.y},
                                   {"width", frame.size.width},
                                   {"height", frame.size.height}}));
    EXPECT_EQ(state["windows"][5]["title"], "photo.png");
    // A floating window has no slot, so slot is reported as null.
    EXPECT_EQ(state["windows"][5]["slot"], nullptr);

    // One entry per ShortcutAction, giving the action, its title, the combination as text, the
    // stored form and whether registering it was refused.
    ASSERT_EQ(state["shortcuts"].size(), ShortcutAction::count);
    EXPECT_EQ(state["shortcuts"][0], (json{{"action", "grid"},
                                           {"title", "Grid"},
                                           {"combination", "Ctrl+Alt+1"},
                                           {"stored", "control+option+18"},
                                           {"refused", true}}));
    // Entry 6 is not held by another program, so it is not refused.
    EXPECT_EQ(state["shortcuts"][6]["combination"], "Ctrl+Alt+Left");
    EXPECT_EQ(state["shortcuts"][6]["refused"], false);

    EXPECT_EQ(
        state["learnedSizes"],
        (json::array({{{"app", "org.example.big"}, {"name", "Big"}, {"width", 640}, {"height", 480}}})));
}

// Modifiers come first as Ctrl, Alt and Shift in that order, and the command modifier reads Super,
// all joined by '+'. A key code with no name reads as 'Key' and its number, as 127 shows.
TEST(ControlService, CombinationsReadAsOnLinuxDesktops) {
    const auto control = ShortcutModifiers::control;
    const auto option = ShortcutModifiers::option;
    const std::vector<std::pair<KeyCombo, std::string>> cases{
        {KeyCombo{18, control | option}, "Ctrl+Alt+1"},
        {KeyCombo{36, control | option}, "Ctrl+Alt+Return"},
        {KeyCombo{126, control | option | ShortcutModifiers::shift}, "Ctrl+Alt+Shift+Up"},
        {KeyCombo{6, ShortcutModifiers::command}, "Super+Z"},
        {KeyCombo{122, {}}, "F1"},
        {KeyCombo{49, control}, "Ctrl+Space"},
        {KeyCombo{127, control}, "Ctrl+Key 127"},
    };
    for (const auto& [combo, text] : cases) {
        EXPECT_EQ(ControlService::combinationText(combo), text);
    }
}

} // namespace
} // namespace sashwright
