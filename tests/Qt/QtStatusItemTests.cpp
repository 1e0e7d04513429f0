#include "Platforms/Qt/MenuKeySequence.h"
#include "Platforms/Qt/QtStatusItem.h"

#include "Platform/InputState.h"

#include "EventLoop.h"

#include <QAction>

#include <gtest/gtest.h>

namespace sashwright {
namespace {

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
    ASSERT_EQ(actions.size(), 8);

    EXPECT_FALSE(actions[0]->isVisible());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "Layout");

    EXPECT_EQ(actions[2]->text(), "Grid");
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_TRUE(actions[2]->isEnabled());
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1));

    // The same shortcut held by another program: shown as taken and never active.
    StatusItemModel refused = sampleModel();
    refused.menu.items[2].keyRefused = true;
    status.show(refused);
    QAction* grid = status.menu().actions()[2];
    EXPECT_EQ(grid->text(), "Grid\t" + QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1).toString(QKeySequence::NativeText) +
                                " (taken)");
    EXPECT_TRUE(grid->shortcut().isEmpty());
    status.show(sampleModel());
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
    EXPECT_TRUE(actions[6]->menu()->actions().isEmpty());
    EXPECT_FALSE(actions[6]->isEnabled());

    // Mixed shows as checked with a dash instead of the plain checkmark.
    EXPECT_TRUE(actions[7]->isChecked());
    EXPECT_FALSE(actions[7]->icon().isNull());
    EXPECT_EQ(status.trayIcon().toolTip(), "Sashwright, paused");
}

TEST(QtStatusItem, ReportsTheChosenItemAndTheMenuOpening) {
    QtStatusItem status;
    std::vector<MenuItem> chosen;
    int opened = 0;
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

TEST(QtStatusItem, RebuildsOnlyWhenTheModelChangesAndSurvivesARebuildFromAChoice) {
    QtStatusItem status;
    StatusItemModel model = sampleModel();
    status.show(model);
    QAction* grid = status.menu().actions()[2];
    status.show(model);
    EXPECT_EQ(status.menu().actions()[2], grid);

    // The owner answers a choice with a new model while the chosen action is still firing.
    int choices = 0;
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
    EXPECT_TRUE(testing::runUntil([&] { return old.isNull(); }));
}

TEST(QtStatusItem, HiddenItemsStayInPlaceButOutOfSight) {
    QtStatusItem status;
    StatusItemModel model = sampleModel();
    status.show(model);
    EXPECT_EQ(visibleActions(status.menu()).size(), 7);
    model.menu.items[0].hidden = false;
    model.menu.items[0].title = "Paused while Stage Manager is on";
    status.show(model);
    auto visible = visibleActions(status.menu());
    ASSERT_EQ(visible.size(), 8);
    EXPECT_EQ(visible[0]->text(), "Paused while Stage Manager is on");
    EXPECT_FALSE(visible[0]->isEnabled());
}

TEST(MenuKeySequence, MapsKeyEquivalentsToQtSequences) {
    struct Case {
        std::string key;
        std::uint64_t modifiers;
        QKeySequence expected;
    };
    const std::vector<Case> cases = {
        {",", modifierFlag::command, QKeySequence(Qt::META | Qt::Key_Comma)},
        {"q", modifierFlag::command, QKeySequence(Qt::META | Qt::Key_Q)},
        {"a", modifierFlag::control | modifierFlag::option, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A)},
        {"A", modifierFlag::command, QKeySequence(Qt::SHIFT | Qt::META | Qt::Key_A)},
        {"\xEF\x9C\x82", modifierFlag::control | modifierFlag::option,
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left)},
        {"\xEF\x9C\x80", modifierFlag::shift, QKeySequence(Qt::SHIFT | Qt::Key_Up)},
        {"\xEF\x9C\x90", 0, QKeySequence(Qt::Key_F13)},
        {"\xEF\x9C\xAC", 0, QKeySequence(Qt::Key_PageUp)},
        {"\r", modifierFlag::command, QKeySequence(Qt::META | Qt::Key_Return)},
        {" ", modifierFlag::command, QKeySequence(Qt::META | Qt::Key_Space)},
        {"\x1b", 0, QKeySequence(Qt::Key_Escape)},
        {"=", modifierFlag::control, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        {"", modifierFlag::command, QKeySequence()},
        {"ab", modifierFlag::command, QKeySequence()},
        {"\xC3\xA9", modifierFlag::command, QKeySequence()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuKeySequence(c.key, c.modifiers), c.expected) << c.key;
    }
}

} // namespace
} // namespace sashwright
