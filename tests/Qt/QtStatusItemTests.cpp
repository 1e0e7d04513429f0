/*
 * Checks QtStatusItem, which turns a StatusItemModel into a tray icon and a QMenu, and the helpers
 * menuKeySequence and menuKeyText, which turn a key equivalent and modifier flags into a
 * QKeySequence and its display text. Tests build models from item() and sampleModel(), call show,
 * then read back action text, checked and enabled state, shortcuts, icons, visibility and the tray
 * tool tip. setOnChoose and setOnWillOpen report chosen items and the menu opening. The colour
 * tests share EffectiveAppearance::shared(), so each sets it to light before starting and again
 * before returning.
 */
#include "Platforms/Qt/MenuKeySequence.h"
#include "Platforms/Qt/QtStatusItem.h"

#include "Platform/InputState.h"
#include "SashwrightUI/Drawing/Colors.h"
#include "SashwrightUI/Drawing/Glyph.h"

#include "EventLoop.h"

#include <QAction>
#include <QStyle>

#include <gtest/gtest.h>

#include <cstdlib>

namespace sashwright {
namespace {

// Sets only title, action and representedObject, leaving every other MenuItem field at its
// default.
MenuItem item(std::string title, std::string action = {}, std::string represented = {}) {
    MenuItem result;
    result.title = std::move(title);
    result.action = std::move(action);
    result.representedObject = std::move(represented);
    return result;
}

// A menu shaped like the program's: a hidden line, a header, checkable choices, a submenu
// and disabled and keyed items.
StatusItemModel sampleModel() {
    // Eight top-level items, in this order: the hidden state line, the Layout header, Grid,
    // Columns, Side Width, a separator, Tile Apps and Launch at Login. Tests index actions by this
    // order.
    StatusItemModel model;
    model.toolTip = "Sashwright, paused";
    MenuItem stateLine = item("");
    stateLine.enabled = false;
    stateLine.hidden = true;
    model.menu.items.push_back(stateLine);
    model.menu.items.push_back(MenuItem::sectionHeader("Layout"));
    MenuItem grid = item("Grid", "chooseLayout", "grid");
    grid.state = MenuItemState::on;
    grid.keyEquivalent = "1";
    grid.keyModifiers = modifierFlag::control | modifierFlag::option;
    model.menu.items.push_back(grid);
    MenuItem columns = item("Columns", "chooseLayout", "columns");
    columns.enabled = false;
    model.menu.items.push_back(columns);
    MenuItem sideWidth = item("Side Width");
    sideWidth.hasSubmenu = true;
    MenuItem half = item("50%", "chooseSideFraction", "half");
    MenuItem twoThirds = item("67%", "chooseSideFraction", "twoThirds");
    twoThirds.state = MenuItemState::on;
    sideWidth.submenu = {half, twoThirds};
    model.menu.items.push_back(sideWidth);
    model.menu.items.push_back(MenuItem::separator());
    MenuItem apps = item("Tile Apps");
    apps.hasSubmenu = true;
    apps.enabled = false;
    model.menu.items.push_back(apps);
    MenuItem login = item("Launch at Login", "toggleLaunchAtLogin");
    login.state = MenuItemState::mixed;
    model.menu.items.push_back(login);
    return model;
}

// The hidden state line stays in menu.actions(), so counting what a user sees needs this filter.
QList<QAction*> visibleActions(QMenu& menu) {
    QList<QAction*> result;
    for (auto* action : menu.actions()) {
        if (action->isVisible()) {
            result.push_back(action);
        }
    }
    return result;
}

TEST(QtStatusItem, RendersTitlesCheckmarksEnablingAndSubmenus) {
    QtStatusItem status;
    status.show(sampleModel());
    QMenu& menu = status.menu();
    auto actions = menu.actions();
    // One action per model item, hidden ones included, so action indexes match model indexes.
    ASSERT_EQ(actions.size(), 8);

    EXPECT_FALSE(actions[0]->isVisible());
    // A section header is rendered as a separator that carries the header's text.
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "Layout");

    EXPECT_EQ(actions[2]->text(), "Grid");
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_TRUE(actions[2]->isEnabled());
    // A non-global control plus option key becomes Ctrl+Alt.
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1));

    // The same shortcut held by another program: shown as taken and never active.
    StatusItemModel refused = sampleModel();
    // keyRefused changes the text to the title, a tab, the native key text and " (taken)", and
    // clears the shortcut so it cannot fire.
    refused.menu.items[2].keyRefused = true;
    status.show(refused);
    QAction* grid = status.menu().actions()[2];
    EXPECT_EQ(grid->text(), "Grid\t" + QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1).toString(QKeySequence::NativeText) +
                                " (taken)");
    EXPECT_TRUE(grid->shortcut().isEmpty());
    status.show(sampleModel());
    // menu still refers to the same QMenu after rebuilds, but its actions must be read again
    // because they were replaced.
    actions = menu.actions();

    EXPECT_EQ(actions[3]->text(), "Columns");
    EXPECT_FALSE(actions[3]->isChecked());
    EXPECT_FALSE(actions[3]->isEnabled());

    ASSERT_NE(actions[4]->menu(), nullptr);
    auto sub = actions[4]->menu()->actions();
    ASSERT_EQ(sub.size(), 2);
    EXPECT_EQ(sub[0]->text(), "50%");
    EXPECT_FALSE(sub[0]->isChecked());
    EXPECT_EQ(sub[1]->text(), "67%");
    EXPECT_TRUE(sub[1]->isChecked());

    EXPECT_TRUE(actions[5]->isSeparator());
    ASSERT_NE(actions[6]->menu(), nullptr);
    // Tile Apps keeps an empty submenu and is disabled.
    EXPECT_TRUE(actions[6]->menu()->actions().isEmpty());
    EXPECT_FALSE(actions[6]->isEnabled());

    // Mixed shows as checked with a dash instead of the plain checkmark.
    EXPECT_TRUE(actions[7]->isChecked());
    // The mixed state is checked and also carries an icon.
    EXPECT_FALSE(actions[7]->icon().isNull());
    EXPECT_EQ(status.trayIcon().toolTip(), "Sashwright, paused");
}

TEST(QtStatusItem, ReportsTheChosenItemAndTheMenuOpening) {
    QtStatusItem status;
    std::vector<MenuItem> chosen;
    int opened = 0;
    // chosen keeps copies of the items, so action, representedObject and state can be checked
    // after the call.
    status.setOnChoose([&](const MenuItem& item) { chosen.push_back(item); });
    status.setOnWillOpen([&] { ++opened; });
    status.show(sampleModel());

    auto actions = status.menu().actions();
    actions[2]->trigger();
    actions[4]->menu()->actions()[0]->trigger();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].action, "chooseLayout");
    EXPECT_EQ(chosen[0].representedObject, "grid");
    EXPECT_EQ(chosen[0].state, MenuItemState::on);
    EXPECT_EQ(chosen[1].representedObject, "half");

    // Opening a submenu is not the menu opening.
    emit actions[4]->menu()->aboutToShow();
    EXPECT_EQ(opened, 0);
    emit status.menu().aboutToShow();
    EXPECT_EQ(opened, 1);
}

TEST(QtStatusItem, AnyLeftClickOnTheIconOpensTheMenu) {
    QtStatusItem status;
    status.show(sampleModel());
    // A second click soon after the first arrives as a double click.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}) {
        // Trigger and DoubleClick must both open the menu. It is hidden between rounds so each
        // check stands on its own, and MiddleClick must not open it.
        emit status.trayIcon().activated(reason);
        EXPECT_TRUE(status.menu().isVisible()) << reason;
        status.menu().hide();
    }
    emit status.trayIcon().activated(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(status.menu().isVisible());
}

TEST(QtStatusItem, RebuildsOnlyWhenTheModelChangesAndSurvivesARebuildFromAChoice) {
    QtStatusItem status;
    StatusItemModel model = sampleModel();
    status.show(model);
    QAction* grid = status.menu().actions()[2];
    // Showing an equal model keeps the same QAction, so show skips rebuilding when nothing
    // changed.
    status.show(model);
    EXPECT_EQ(status.menu().actions()[2], grid);

    // The owner answers a choice with a new model while the chosen action is still firing.
    int choices = 0;
    // The handler calls show from inside grid's trigger. item.title is "Grid", so Columns becomes
    // "Grid chosen", checked and enabled.
    status.setOnChoose([&](const MenuItem& item) {
        ++choices;
        StatusItemModel next = sampleModel();
        next.menu.items[2].state = MenuItemState::off;
        next.menu.items[3].state = MenuItemState::on;
        next.menu.items[3].enabled = true;
        next.menu.items[3].title = item.title + " chosen";
        status.show(next);
    });
    grid->trigger();
    EXPECT_EQ(choices, 1);
    auto actions = status.menu().actions();
    ASSERT_EQ(actions.size(), 8);
    EXPECT_FALSE(actions[2]->isChecked());
    EXPECT_TRUE(actions[3]->isChecked());
    EXPECT_TRUE(actions[3]->isEnabled());
    EXPECT_EQ(actions[3]->text(), "Grid chosen");
    // The replaced actions go away once the event loop runs.
    QPointer<QAction> old(grid);
    // The old action must still exist while it fires and be gone only after the event loop has
    // run.
    EXPECT_TRUE(testing::runUntil([&] { return old.isNull(); }));
}

TEST(QtStatusItem, HiddenItemsStayInPlaceButOutOfSight) {
    QtStatusItem status;
    StatusItemModel model = sampleModel();
    status.show(model);
    // Seven of the eight actions are visible while the state line is hidden. Unhiding it with a
    // title shows it first, and still disabled.
    EXPECT_EQ(visibleActions(status.menu()).size(), 7);
    model.menu.items[0].hidden = false;
    model.menu.items[0].title = "Paused while Stage Manager is on";
    status.show(model);
    auto visible = visibleActions(status.menu());
    ASSERT_EQ(visible.size(), 8);
    EXPECT_EQ(visible[0]->text(), "Paused while Stage Manager is on");
    EXPECT_FALSE(visible[0]->isEnabled());
}

// Equal channels but for the rounding of a translucent pixel.
bool sameColour(const QColor& a, const QColor& b) {
    // Each of red, green and blue may differ by up to 3, and alpha is ignored.
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

TEST(QtStatusItem, IconIsTheMarkInTheTraysColourOrTheInkOfTheAppearance) {
    auto& appearance = EffectiveAppearance::shared();
    appearance.setDark(false);
    QtStatusItem status;
    StatusItemModel model = sampleModel();
    model.icon = GlyphNames::menuBar;
    status.show(model);
    // A pixel of the mark's left frame, drawn at the mark's own size.
    auto frame = [&] { return status.trayIcon().icon().pixmap(QSize(18, 16), 1.0).toImage().pixelColor(1, 8); };
    // A light appearance gives the dark ink 0x26282C, and switching to dark gives 0xEEEBE3 without
    // calling show again.
    EXPECT_EQ(frame(), QColor(0x26, 0x28, 0x2C));
    appearance.setDark(true);
    EXPECT_EQ(frame(), QColor(0xEE, 0xEB, 0xE3));
    // The tray's own colour wins over the appearance, and dimming keeps it.
    status.setTrayForeground(QColor(0x10, 0x80, 0x20));
    EXPECT_EQ(frame(), QColor(0x10, 0x80, 0x20));
    // appearsDisabled keeps the tray colour and lowers alpha to Glyph::dimmedOpacity, within 0.01.
    model.appearsDisabled = true;
    status.show(model);
    EXPECT_TRUE(sameColour(frame(), QColor(0x10, 0x80, 0x20)));
    EXPECT_NEAR(frame().alphaF(), Glyph::dimmedOpacity, 0.01);
    status.setTrayForeground(std::nullopt);
    appearance.setDark(false);
    // Clearing the tray colour and returning to light brings back the light appearance's ink.
    EXPECT_TRUE(sameColour(frame(), QColor(0x26, 0x28, 0x2C)));
}

// With a panel background set and no tray colour, glyphColor picks the ink that contrasts with the
// panel rather than the one the appearance would choose.
TEST(QtStatusItem, WithoutATrayColourTheMarkStandsOutFromThePanelBehindIt) {
    auto& appearance = EffectiveAppearance::shared();
    appearance.setDark(false);
    QtStatusItem status;
    status.show(sampleModel());
    const QColor lightInk(0x26, 0x28, 0x2C);
    const QColor darkInk(0xEE, 0xEB, 0xE3);
    struct Case {
        QColor panel;
        bool darkAppearance;
        QColor glyph;
    };
    const Case cases[] = {
        {QColor(0x10, 0x10, 0x10), false, darkInk},  // a dark panel on a light desktop
        {QColor(0xEC, 0xEA, 0xE4), true, lightInk},  // a light panel on a dark desktop
        {QColor(0x60, 0x60, 0x60), false, darkInk},  // mid grey: the light ink reads better
    };
    // With a light appearance, a 0x101010 panel gives darkInk. With a dark appearance, a 0xECEAE4
    // panel gives lightInk. Mid grey 0x606060 still gives darkInk.
    for (const Case& c : cases) {
        appearance.setDark(c.darkAppearance);
        status.setPanelBackground(c.panel);
        EXPECT_EQ(status.glyphColor(), c.glyph) << c.panel.name().toStdString();
    }
    // The tray's own colour still wins.
    status.setTrayForeground(QColor(Qt::red));
    EXPECT_EQ(status.glyphColor(), QColor(Qt::red));
    // With both overrides cleared and a light appearance, glyphColor falls back to lightInk.
    status.setTrayForeground(std::nullopt);
    status.setPanelBackground(std::nullopt);
    appearance.setDark(false);
    EXPECT_EQ(status.glyphColor(), lightInk);
}

TEST(QtStatusItem, LayoutItemsShowTheirGlyphsInTheMenusInk) {
    auto& appearance = EffectiveAppearance::shared();
    appearance.setDark(false);
    QtStatusItem status;
    StatusItemModel model = sampleModel();
    // A layout-prefixed name gets a glyph icon, and an unknown name such as "layout.nonesuch"
    // leaves the icon null.
    model.menu.items[2].image = GlyphNames::layoutPrefix + std::string("grid");
    model.menu.items[3].image = "layout.nonesuch";
    status.show(model);
    auto actions = status.menu().actions();
    // The ring of the glyph at two pixels per point.
    auto ring = [](QAction* action) {
        // A 17 by 14 pixmap at device pixel ratio 2.0. Pixel (2, 14) lies on the glyph's ring.
        return action->icon().pixmap(QSize(17, 14), 2.0).toImage().pixelColor(2, 14);
    };
    ASSERT_FALSE(actions[2]->icon().isNull());
    EXPECT_EQ(ring(actions[2]), QColor(0x26, 0x28, 0x2C));
    EXPECT_TRUE(actions[3]->icon().isNull());
    // The glyphs follow the menu's look: a dark menu draws them light, at once.
    model.menuAppearance = InterfaceStyle::dark;
    status.show(model);
    EXPECT_EQ(ring(status.menu().actions()[2]), QColor(0xEE, 0xEB, 0xE3));
    model.menuAppearance.reset();
    status.show(model);
    appearance.setDark(true);
    EXPECT_EQ(ring(status.menu().actions()[2]), QColor(0xEE, 0xEB, 0xE3));
    appearance.setDark(false);
    // The menu leaves room for the glyphs' width.
    EXPECT_EQ(status.menu().style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &status.menu()), 17);
}

// A global item gets no QAction shortcut, only its key text after a tab. A non-global command key
// becomes a Ctrl shortcut.
TEST(QtStatusItem, GlobalShortcutsShowSuperAndTheProgramsKeysCtrl) {
    QtStatusItem status;
    StatusItemModel model;
    MenuItem side = item("Side", "chooseLayout", "side");
    side.keyEquivalent = "4";
    side.keyModifiers = modifierFlag::command | modifierFlag::option;
    side.keyIsGlobal = true;
    MenuItem settings = item("Settings\u2026", "openSettings");
    settings.keyEquivalent = ",";
    settings.keyModifiers = modifierFlag::command;
    model.menu.items = {side, settings};
    status.show(model);
    auto actions = status.menu().actions();
    // A global hot key is only written beside its item, with the key's X11 name.
    EXPECT_EQ(actions[0]->text(), "Side\tAlt+Super+4");
    EXPECT_TRUE(actions[0]->shortcut().isEmpty());
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
}

// Super is always written after Ctrl, Alt and Shift, and an empty sequence gives empty text.
TEST(MenuKeyText, NamesSuperAfterTheOtherModifiers) {
    const std::vector<std::pair<QKeySequence, QString>> cases = {
        {QKeySequence(Qt::META | Qt::CTRL | Qt::ALT | Qt::Key_1), "Ctrl+Alt+Super+1"},
        {QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_Left), "Shift+Super+Left"},
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), "Ctrl+,"},
        {QKeySequence(), ""},
    };
    for (const auto& [sequence, text] : cases) {
        EXPECT_EQ(menuKeyText(sequence), text) << text.toStdString();
    }
}

// The global flag decides whether command maps to Meta (Super) or Ctrl, and an uppercase letter
// adds Shift. The multi-byte keys map to the named keys the table lists. An empty key, a
// two-character key and the last multi-byte key give an empty sequence.
TEST(MenuKeySequence, MapsKeyEquivalentsToQtSequences) {
    struct Case {
        std::string key;
        std::uint64_t modifiers;
        QKeySequence expected;
        bool global = false;
    };
    const std::vector<Case> cases = {
        // The program's own commands: command is Ctrl.
        {",", modifierFlag::command, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"q", modifierFlag::command, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"w", modifierFlag::command | modifierFlag::shift, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
        // Global hot keys: command is the Super key they are registered with.
        {"q", modifierFlag::command, QKeySequence(Qt::META | Qt::Key_Q), true},
        {"1", modifierFlag::command | modifierFlag::control, QKeySequence(Qt::META | Qt::CTRL | Qt::Key_1), true},
        {"a", modifierFlag::control | modifierFlag::option, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A)},
        {"A", modifierFlag::command, QKeySequence(Qt::SHIFT | Qt::META | Qt::Key_A), true},
        {"\xEF\x9C\x82", modifierFlag::control | modifierFlag::option,
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left)},
        {"\xEF\x9C\x80", modifierFlag::shift, QKeySequence(Qt::SHIFT | Qt::Key_Up)},
        {"\xEF\x9C\x90", 0, QKeySequence(Qt::Key_F13)},
        {"\xEF\x9C\xAC", 0, QKeySequence(Qt::Key_PageUp)},
        {"\r", modifierFlag::command, QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {" ", modifierFlag::command, QKeySequence(Qt::META | Qt::Key_Space), true},
        {"\x1b", 0, QKeySequence(Qt::Key_Escape)},
        {"=", modifierFlag::control, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        {"", modifierFlag::command, QKeySequence()},
        {"ab", modifierFlag::command, QKeySequence()},
        {"\xC3\xA9", modifierFlag::command, QKeySequence()},
    };
    for (const auto& c : cases) {
        // A failure message names the key and its global flag.
        EXPECT_EQ(menuKeySequence(c.key, c.modifiers, c.global), c.expected) << c.key << " global " << c.global;
    }
}

} // namespace
} // namespace sashwright
