/*
 * Tests a status-bar menu against a simulated desktop shell. The fixture builds the menu with
 * callbacks that append each requested action to `calls` and answer from mutable fields (`target`,
 * `pause`, `apps`). It then inspects the model the shell recorded most recently. Tests drive the
 * menu through showTrusted, show and showShortcuts, through shell().openStatusMenu, which makes
 * the menu re-read every callback, and by choosing items by action and represented object. make()
 * must run before any helper that reads the shown model, because those helpers read the newest
 * recorded status item.
 */
#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/StatusMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sashwright {
namespace {

// The modifier pair the default global shortcuts carry, as the expected keys for Grid, Columns and
// Pause Tiling show.
constexpr ModifierFlags controlOption = modifierFlag::control | modifierFlag::option;

// The owner's side of the menu: what the callbacks answer, and what they were asked to do.
class StatusMenuTest : public ::testing::Test {
protected:
    // Owns the recording shell, so it must outlive `menu`, whose callbacks and shell reference
    // point back into this fixture.
    SimulatedDesktop desktop;
    // Default preference and no display name, so the Layout header carries no display suffix until
    // a test sets one.
    StatusMenu::Target target{LayoutPreference::defaultValue(), std::nullopt};
    // Read by the pauseState callback and flipped by onTogglePause, so a toggle made through the
    // menu shows up on its next render.
    PauseState pause;
    std::vector<StatusMenu::AppTiling> apps;
    // Each callback appends one descriptive string, so a test can compare the whole sequence of
    // requests in a single check.
    std::vector<std::string> calls;
    std::unique_ptr<StatusMenu> menu;

    RecordingShell& shell() { return desktop.shell(); }
    // Reads the most recently registered status item, so a test that calls make() several times
    // inspects the latest menu.
    RecordedStatusItem& record() { return *shell().statusItems().back(); }
    // Dereferences the current model without a check, so it relies on the menu having rendered at
    // least once.
    const StatusItemModel& shown() { return *record().current(); }

    StatusMenu& make() {
        // Designated initializers must follow the declaration order of StatusMenu::Callbacks, or
        // the aggregate will not compile.
        StatusMenu::Callbacks callbacks{
            .onSetUp = [this] { calls.push_back("setUp"); },
            .onChooseLayout =
                [this](Layout layout) { calls.push_back("layout " + std::string(rawValue(layout))); },
            .onChooseSideFraction =
                [this](SideFraction fraction) { calls.push_back("side " + std::string(rawValue(fraction))); },
            .target = [this] { return target; },
            .onTogglePause =
                [this] {
                    calls.push_back("pause");
                    // Flipping the flag here lets the pauseState callback report the new state at
                    // once, which PausingFromTheMenuShowsTheNewStateAtOnce relies on.
                    pause.manual = !pause.manual;
                },
            .pauseState = [this] { return pause; },
            .onSetTiled =
                [this](const std::string& bundleID, bool tiled) {
                    calls.push_back("tiled " + bundleID + (tiled ? " yes" : " no"));
                },
            .apps = [this] { return apps; },
            .onOpenSettings = [this] { calls.push_back("settings"); },
        };
        // Held in a unique_ptr so a test can destroy the menu while the shell's record lives on,
        // and so calling make() again replaces the previous menu.
        menu = std::make_unique<StatusMenu>(shell(), std::move(callbacks));
        return *menu;
    }

    // The first item of the shown menu (submenus included) with this title.
    const MenuItem& item(const std::string& title) {
        // Searches depth first, so titles that exist only inside a submenu, such as "60%" under
        // Side Width, are found too.
        if (const auto* found = find(shown().menu.items, title)) {
            return *found;
        }
        // Uses ADD_FAILURE rather than an assertion because the function must still return a
        // reference; the static default item lets the test continue, and its default fields then
        // fail the later checks.
        ADD_FAILURE() << "no item " << title;
        static const MenuItem none;
        return none;
    }

    // Pre-order search: a candidate's own title is compared before its submenu, and earlier
    // siblings win over later ones.
    static const MenuItem* find(const std::vector<MenuItem>& items, const std::string& title) {
        for (const auto& candidate : items) {
            if (candidate.title == title) {
                return &candidate;
            }
            if (const auto* found = find(candidate.submenu, title)) {
                return found;
            }
        }
        return nullptr;
    }

    // The top-level rows the user sees: titles, "---" for separators, "# " before headers.
    std::vector<std::string> visibleRows() {
        // Hidden rows are dropped, so the result matches what a user would see rather than the
        // full item list.
        std::vector<std::string> rows;
        for (const auto& row : shown().menu.items) {
            if (row.hidden) {
                continue;
            }
            switch (row.kind) {
            case MenuItemKind::separator:
                rows.push_back("---");
                break;
            case MenuItemKind::sectionHeader:
                rows.push_back("# " + row.title);
                break;
            case MenuItemKind::item:
                rows.push_back(row.title);
                break;
            }
        }
        return rows;
    }

    std::vector<std::string> appRows() {
        std::vector<std::string> rows;
        // Each row becomes "Title [bundle ID]", with " ✓" added when the item is checked, e.g.
        // "Mail [com.example.mail] ✓".
        for (const auto& row : item("Tile Apps").submenu) {
            rows.push_back(row.title + " [" + row.representedObject + "]" +
                           (row.state == MenuItemState::on ? " ✓" : ""));
        }
        return rows;
    }
};

// The fourteen rows every case shares, from the Layout header down to Quit; only the rows above
// them change with trust and pause.
const std::vector<std::string> layoutRows{
    "# Layout",  "Grid", "Columns",         "Rows",      "Side", "Side Width",     "---", "Pause Tiling",
    "Tile Apps", "---",  "Launch at Login", "Settings…", "---",  "Quit Sashwright"};

// Takes the vector by value, so the caller's top rows are extended in place and returned without
// touching layoutRows.
std::vector<std::string> withTop(std::vector<std::string> top) {
    top.insert(top.end(), layoutRows.begin(), layoutRows.end());
    return top;
}

TEST_F(StatusMenuTest, ItemStatesFollowTrustAndPause) {
    struct Case {
        std::string name;
        bool trusted;
        PauseState pause;
        std::vector<std::string> rows;
        bool pauseChecked;
        bool dimmed;
        std::string toolTip;
    };
    // PauseState is listed as {manual, stageManager}; the user pause sets the first field and the
    // Stage Manager cases set the second.
    const Case cases[] = {
        {"untrusted, Stage Manager on",
         false,
         {false, true},
         withTop({"Allow Accessibility…", "---"}),
         false,
         true,
         "Sashwright, needs Accessibility"},
        {"Stage Manager on",
         true,
         {false, true},
         withTop({"Paused while Stage Manager is on", "---"}),
         false,
         true,
         "Sashwright, paused"},
        {"paused by the user", true, {true, false}, layoutRows, true, true, "Sashwright, paused"},
        {"tiling", true, {false, false}, layoutRows, false, false, "Sashwright"},
    };
    // One app keeps the Tile Apps submenu non-empty; an empty submenu leaves the item disabled,
    // which would hide whether trust controls it.
    apps = {{"com.example.mail", "Mail", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pause = c.pause;
        // A fresh menu for each case, so no state carries over from the previous case.
        make().showTrusted(c.trusted);

        EXPECT_EQ(visibleRows(), c.rows);
        for (const char* title :
             {"Grid", "Columns", "Rows", "Side", "Side Width", "Pause Tiling", "Tile Apps"}) {
            EXPECT_EQ(item(title).enabled, c.trusted) << title;
        }
        for (const char* title : {"Launch at Login", "Settings…", "Quit Sashwright"}) {
            EXPECT_TRUE(item(title).enabled) << title;
        }
        // Index 0 is the state line whether or not it is hidden.
        EXPECT_FALSE(shown().menu.items[0].enabled) << "the state line is never chosen";
        EXPECT_EQ(item("Pause Tiling").state, c.pauseChecked ? MenuItemState::on : MenuItemState::off);
        EXPECT_EQ(shown().appearsDisabled, c.dimmed);
        EXPECT_EQ(shown().toolTip, c.toolTip);
        EXPECT_EQ(shown().accessibilityLabel, c.toolTip);
        EXPECT_EQ(shown().icon, "menuBar");
    }
}

TEST_F(StatusMenuTest, TheFixedItemsCarryTheirActionsKeysAndGlyphs) {
    make();
    const auto& items = shown().menu.items;
    // 17 items: the state line, Allow Accessibility…, a separator and the fourteen layoutRows.
    // Hidden rows still count toward the total.
    ASSERT_EQ(items.size(), 17u);
    EXPECT_EQ(items[0].title, "") << "the state line is empty while hidden";
    EXPECT_EQ(item("Allow Accessibility…").action, "setUp");
    EXPECT_EQ(item("Settings…").keyEquivalent, ",");
    EXPECT_EQ(item("Settings…").keyModifiers, modifierFlag::command);
    EXPECT_EQ(item("Quit Sashwright").action, MenuItem::terminateAction);
    EXPECT_EQ(item("Quit Sashwright").keyEquivalent, "q");
    EXPECT_EQ(item("Quit Sashwright").keyModifiers, modifierFlag::command);
    EXPECT_EQ(item("Columns").image, "layout.columns");
    EXPECT_EQ(item("Columns").representedObject, "columns");
    std::vector<std::string> widths;
    for (const auto& row : item("Side Width").submenu) {
        widths.push_back(row.title + "=" + row.representedObject);
    }
    // Each represented object is the raw value a chooseSideFraction: action expects, not the
    // percentage in the title.
    EXPECT_EQ(widths, (std::vector<std::string>{"50%=half", "60%=threeFifths", "67%=twoThirds"}));
    EXPECT_TRUE(item("Tile Apps").hasSubmenu);
    // `shown` grows by one for each render, so it counts how many times the menu was presented.
    EXPECT_EQ(record().shown.size(), 1u) << "construction shows the menu once";
}

TEST_F(StatusMenuTest, CheckmarksShowTheTargetsPreference) {
    // threeFifths appears as the "60%" row, as the widths list above shows.
    target.preference = {Layout::rows, SideFraction::threeFifths};
    auto& menu = make();
    EXPECT_EQ(item("Rows").state, MenuItemState::on);
    EXPECT_EQ(item("Grid").state, MenuItemState::off);
    EXPECT_EQ(item("60%").state, MenuItemState::on) << "the side width is checked whatever the layout";

    // show() renders the preference it is given directly, without asking the target callback.
    menu.show({Layout::side, SideFraction::twoThirds});
    EXPECT_EQ(item("Side").state, MenuItemState::on);
    EXPECT_EQ(item("Rows").state, MenuItemState::off);
    EXPECT_EQ(item("67%").state, MenuItemState::on);
    EXPECT_EQ(item("60%").state, MenuItemState::off);
}

TEST_F(StatusMenuTest, OpeningTheMenuNamesTheTargetDisplayWhenThereAreTwo) {
    make().showTrusted(true);
    // Index 3 is the Layout header: the state line, Allow Accessibility… and a separator come
    // first.
    EXPECT_EQ(shown().menu.items[3].title, "Layout");

    target = {{Layout::columns, SideFraction::twoThirds}, "Studio Display"};
    // Opening the menu makes it ask the target callback again, which picks up both the display
    // name and the new preference.
    shell().openStatusMenu();
    EXPECT_EQ(shown().menu.items[3].kind, MenuItemKind::sectionHeader);
    EXPECT_EQ(shown().menu.items[3].title, "Layout · Studio Display");
    EXPECT_EQ(item("Columns").state, MenuItemState::on);
    EXPECT_EQ(item("67%").state, MenuItemState::on);

    target = {LayoutPreference::defaultValue(), std::nullopt};
    shell().openStatusMenu();
    EXPECT_EQ(shown().menu.items[3].title, "Layout");
    EXPECT_EQ(item("Grid").state, MenuItemState::on);
}

TEST_F(StatusMenuTest, OpeningTheMenuReadsEverythingAfresh) {
    make().showTrusted(true);
    // Baseline render count: the changes below must not cause a render until the menu is opened.
    const auto shownBefore = record().shown.size();

    // Everything changes behind the menu's back.
    pause.stageManager = true;
    apps = {{"com.example.mail", "Mail", false}};
    target.preference.layout = Layout::side;
    // The login-item status is read from the shell's record, not from a callback, and is still
    // refreshed on open.
    shell().loginItemRecord().status = LoginItemStatus::enabled;
    EXPECT_EQ(record().shown.size(), shownBefore);

    shell().openStatusMenu();
    EXPECT_EQ(record().shown.size(), shownBefore + 1) << "one refresh renders once";
    EXPECT_EQ(shown().menu.items[0].title, "Paused while Stage Manager is on");
    EXPECT_EQ(shown().toolTip, "Sashwright, paused");
    EXPECT_EQ(appRows(), std::vector<std::string>{"Mail [com.example.mail]"});
    EXPECT_EQ(item("Side").state, MenuItemState::on);
    EXPECT_EQ(item("Launch at Login").state, MenuItemState::on);

    // Nothing changed since: the presenter is not asked to render again.
    shell().openStatusMenu();
    // A second open with identical inputs produces an identical model, so the render count stays
    // the same.
    EXPECT_EQ(record().shown.size(), shownBefore + 1);
}

// Expected order: numbers compare by value (9 before 10), and case and accents do not split names
// apart (arc, Ärger, Zed).
TEST_F(StatusMenuTest, AppsSortByNameWithNumbersByValue) {
    apps = {
        {"com.example.app10", "App 10", true},  {"com.example.zed", "Zed", false},
        {"com.example.app9", "App 9", true},    {"com.example.arger", "Ärger", true},
        {"com.example.lower9", "app 9", false}, {"com.example.arc", "arc", true},
    };
    auto& menu = make();
    EXPECT_FALSE(item("Tile Apps").enabled) << "nothing can be tiled before trust";
    menu.showTrusted(true);
    EXPECT_TRUE(item("Tile Apps").enabled);
    EXPECT_EQ(appRows(), (std::vector<std::string>{
                             "App 9 [com.example.app9] ✓",
                             "app 9 [com.example.lower9]",
                             "App 10 [com.example.app10] ✓",
                             "arc [com.example.arc] ✓",
                             "Ärger [com.example.arger] ✓",
                             "Zed [com.example.zed]",
                         }));
    // App rows share one action; the bundle ID in representedObject tells them apart.
    EXPECT_EQ(item("App 9").action, "toggleApp:");

    apps.clear();
    shell().openStatusMenu();
    EXPECT_TRUE(item("Tile Apps").submenu.empty());
    EXPECT_FALSE(item("Tile Apps").enabled) << "an empty submenu is not offered";
}

TEST_F(StatusMenuTest, EachItemReachesItsCallback) {
    apps = {{"com.example.mail", "Mail", true}, {"com.example.notes", "Notes", false}};
    make().showTrusted(true);
    struct Case {
        const char* action;
        std::optional<std::string> representedObject;
        std::string call;
    };
    const Case cases[] = {
        {"setUp", std::nullopt, "setUp"},
        {"chooseLayout:", "rows", "layout rows"},
        {"chooseSideFraction:", "twoThirds", "side twoThirds"},
        {"togglePause", std::nullopt, "pause"},
        {"toggleApp:", "com.example.mail", "tiled com.example.mail no"},
        {"toggleApp:", "com.example.notes", "tiled com.example.notes yes"},
        {"openSettings", std::nullopt, "settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        calls.clear();
        // "Allow Accessibility…" is hidden once trusted; the presenter would not offer it.
        if (std::string(c.action) == "setUp") {
            menu->choose(*find(shown().menu.items, "Allow Accessibility…"));
        } else {
            // Asserted, so a case whose item cannot be chosen stops before its call list is
            // compared.
            ASSERT_TRUE(shell().chooseStatusMenuItem(c.action, c.representedObject));
        }
        EXPECT_EQ(calls, std::vector<std::string>{c.call});
    }

    // Quit goes to the shell's termination count rather than through any callback.
    EXPECT_TRUE(shell().chooseStatusMenuItem(MenuItem::terminateAction));
    EXPECT_EQ(shell().terminations(), 1);
}

// Represented objects must match a raw value exactly: "Grid" is a title, not a layout value,
// "side" is a layout rather than a fraction, and an empty string matches nothing.
TEST_F(StatusMenuTest, UnknownRepresentedObjectsDoNothing) {
    auto& menu = make();
    menu.showTrusted(true);
    for (const auto& [action, object] : std::vector<std::pair<std::string, std::string>>{
             {"chooseLayout:", "Grid"},
             {"chooseLayout:", ""},
             {"chooseSideFraction:", "quarter"},
             {"chooseSideFraction:", "side"},
             {"toggleApp:", ""},
             {"noSuchAction", "grid"},
         }) {
        MenuItem chosen;
        chosen.action = action;
        chosen.representedObject = object;
        menu.choose(chosen);
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(StatusMenuTest, PausingFromTheMenuShowsTheNewStateAtOnce) {
    make().showTrusted(true);
    // No re-open between choosing and reading: the menu re-renders after its own toggle.
    ASSERT_TRUE(shell().chooseStatusMenuItem("togglePause"));
    EXPECT_EQ(item("Pause Tiling").state, MenuItemState::on);
    EXPECT_TRUE(shown().appearsDisabled);
    EXPECT_EQ(shown().toolTip, "Sashwright, paused");

    ASSERT_TRUE(shell().chooseStatusMenuItem("togglePause"));
    EXPECT_EQ(item("Pause Tiling").state, MenuItemState::off);
    EXPECT_EQ(shown().toolTip, "Sashwright");
}

TEST_F(StatusMenuTest, KeyEquivalentsShowTheGlobalShortcutsThatWork) {
    auto& menu = make();
    auto bindings = ShortcutBindings::defaults();
    // Rows gets a key with no menu form, Side one with command and shift.
    bindings.bind({10, ShortcutModifiers::control | ShortcutModifiers::option},
                  ShortcutAction::chooseLayout(Layout::rows));
    bindings.bind({1, ShortcutModifiers::command | ShortcutModifiers::shift},
                  ShortcutAction::chooseLayout(Layout::side));
    // The second argument lists the actions whose shortcut the system refused; Grid's key is still
    // shown but marked.
    menu.showShortcuts(bindings, {ShortcutAction::chooseLayout(Layout::grid)});

    struct Case {
        const char* title;
        std::string key;
        ModifierFlags modifiers;
        bool refused;
    };
    const Case cases[] = {
        {"Grid", "1", controlOption, true}, // bound, but another program holds it
        {"Columns", "2", controlOption, false},
        {"Rows", "", 0, false},
        {"Side", "s", modifierFlag::command | modifierFlag::shift, false},
        {"Pause Tiling", "p", controlOption, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(item(c.title).keyEquivalent, c.key);
        EXPECT_EQ(item(c.title).keyModifiers, c.modifiers);
        EXPECT_EQ(item(c.title).keyRefused, c.refused);
    }

    // Refused swaps have no item of their own; a refused key without a menu form marks nothing.
    menu.showShortcuts(bindings, {ShortcutAction::swap(Direction::left), ShortcutAction::chooseLayout(Layout::rows)});
    EXPECT_FALSE(item("Grid").keyRefused);
    EXPECT_FALSE(item("Rows").keyRefused);
    EXPECT_EQ(item("Grid").keyEquivalent, "1");
}

TEST_F(StatusMenuTest, LaunchAtLoginFollowsTheServiceAndReportsFailures) {
    auto& login = shell().loginItemRecord();
    make();
    EXPECT_EQ(item("Launch at Login").state, MenuItemState::off);

    // With status off, choosing registers the login item; the checkmark then follows the service's
    // new status.
    ASSERT_TRUE(shell().chooseStatusMenuItem("toggleLaunchAtLogin"));
    EXPECT_EQ(login.registerCalls, 1);
    EXPECT_EQ(item("Launch at Login").state, MenuItemState::on);

    ASSERT_TRUE(shell().chooseStatusMenuItem("toggleLaunchAtLogin"));
    EXPECT_EQ(login.unregisterCalls, 1);
    EXPECT_EQ(item("Launch at Login").state, MenuItemState::off);
    EXPECT_TRUE(shell().alerts().empty());
    EXPECT_EQ(login.openSystemSettingsCalls, 0);

    // The next register call fails, so the menu raises an alert with the error text and leaves the
    // checkmark off.
    login.registerError = "The login item could not be written.";
    ASSERT_TRUE(shell().chooseStatusMenuItem("toggleLaunchAtLogin"));
    ASSERT_EQ(shell().alerts().size(), 1u);
    EXPECT_EQ(shell().alerts()[0],
              (Alert{"Couldn't change Launch at Login", "The login item could not be written.", {}}));
    EXPECT_TRUE(shell().isActive()) << "the alert comes to the front";
    EXPECT_EQ(item("Launch at Login").state, MenuItemState::off);

    login.status = LoginItemStatus::enabled;
    login.unregisterError = "Not allowed.";
    // Re-opening makes the menu read the enabled status, so the following toggle tries to
    // unregister instead of register.
    shell().openStatusMenu();
    ASSERT_TRUE(shell().chooseStatusMenuItem("toggleLaunchAtLogin"));
    ASSERT_EQ(shell().alerts().size(), 2u);
    EXPECT_EQ(shell().alerts()[1].informativeText, "Not allowed.");
    EXPECT_EQ(item("Launch at Login").state, MenuItemState::on) << "the checkmark shows the actual state";
}

TEST_F(StatusMenuTest, LaunchAtLoginAwaitingApprovalOpensTheSettings) {
    auto& login = shell().loginItemRecord();
    login.status = LoginItemStatus::requiresApproval;
    make();
    // Awaiting approval shows as a mixed state, neither on nor off.
    EXPECT_EQ(item("Launch at Login").state, MenuItemState::mixed);

    ASSERT_TRUE(shell().chooseStatusMenuItem("toggleLaunchAtLogin"));
    // In this state the toggle opens System Settings and neither registers nor unregisters, so no
    // alert is raised.
    EXPECT_EQ(login.openSystemSettingsCalls, 1);
    EXPECT_EQ(login.registerCalls + login.unregisterCalls, 0);
    EXPECT_EQ(item("Launch at Login").state, MenuItemState::mixed);
    EXPECT_TRUE(shell().alerts().empty());
}

TEST_F(StatusMenuTest, MenuAppearanceFollowsTheProgram) {
    auto& menu = make();
    // No appearance is forced until the program sets one.
    EXPECT_EQ(shown().menuAppearance, std::nullopt);
    menu.setMenuAppearance(InterfaceStyle::dark);
    EXPECT_EQ(shown().menuAppearance, InterfaceStyle::dark);
}

TEST_F(StatusMenuTest, AMenuThatIsGoneIgnoresItsPresenter) {
    make();
    // Copies the shell's record handle so it outlives the menu it belongs to.
    auto recorded = shell().statusItems().back();
    menu.reset();
    EXPECT_FALSE(recorded->alive);
    // The presenter's stored hooks are still callable after the menu is gone; they must reach no
    // callback.
    recorded->onWillOpen();
    MenuItem chosen;
    chosen.action = "openSettings";
    recorded->onChoose(chosen);
    EXPECT_TRUE(calls.empty());
}

TEST(StatusMenuNeutralTest, WithoutCallbacksTheMenuShowsDefaults) {
    SimulatedDesktop desktop;
    // Empty Callbacks: every answer falls back to a default, and every action still has to be
    // accepted without calling anything.
    StatusMenu menu(desktop.shell(), {});
    menu.showTrusted(true);
    desktop.shell().openStatusMenu();
    const auto& model = *desktop.shell().statusItems().back()->current();
    EXPECT_EQ(model.toolTip, "Sashwright");
    // Grid at index 4 is checked, which shows the default preference's layout, and the tooltip
    // shows the default state is not paused.
    EXPECT_EQ(model.menu.items[4].title, "Grid");
    EXPECT_EQ(model.menu.items[4].state, MenuItemState::on);
    EXPECT_TRUE(desktop.shell().chooseStatusMenuItem("togglePause"));
}

} // namespace
} // namespace sashwright
