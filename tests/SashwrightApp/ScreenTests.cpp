#include "SashwrightApp/Screen.h"

#include "Platforms/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <vector>

namespace sashwright {
namespace {

constexpr auto leftUUID = "0F8C2D1E-3A4B-4C5D-8E9F-A0B1C2D3E4F5";

// A 1440 × 900 primary display with a menu bar, and a 1920 × 1080 display to its right
// whose bottom edge lies 180 points lower.
struct TwoDisplays {
    SimulatedDesktop desktop;
    SimulatedDisplay primary =
        desktop.addDisplay({0, 0, 1440, 900}).visibleFrame({0, 0, 1440, 875}).uuid(leftUUID);
    SimulatedDisplay right = desktop.addDisplay({1440, -180, 1920, 1080}).name("Studio");
    Platform platform = desktop.platform();
};

TEST(Screen, ConvertsPlatformFramesIntoTheTopLeftSpaceOfThePrimaryDisplay) {
    TwoDisplays d;
    EXPECT_EQ(Screen::current(d.platform.displays),
              (std::vector<Screen>{
                  {Display{leftUUID, {0, 25, 1440, 875}}, {0, 0, 1440, 900}},
                  {Display{"display-2", {1440, 0, 1920, 1080}}, {1440, 0, 1920, 1080}},
              }));
    EXPECT_EQ(Screen::converted(Point{100, 850}, 900), (Point{100, 50}));
}

TEST(Screen, IdentifiersAreTheUUIDTextOrTheDisplayNumber) {
    SimulatedDesktop desktop;
    desktop.addDisplay({0, 0, 1440, 900}).number(5);
    desktop.addDisplay({1440, 0, 1440, 900}).number(std::nullopt);
    desktop.addDisplay({2880, 0, 1440, 900}).uuid(leftUUID);
    desktop.addDisplay({4320, 0, 1440, 900}).uuid("");
    std::vector<DisplayID> ids;
    for (const auto& screen : Screen::current(desktop.platform().displays)) {
        ids.push_back(screen.display.id);
    }
    EXPECT_EQ(ids, (std::vector<DisplayID>{"display-5", "display-0", leftUUID, "display-4"}));
}

TEST(Screen, AWindowBelongsToTheDisplayHoldingItsCentre) {
    TwoDisplays d;
    auto screens = Screen::current(d.platform.displays);
    struct Case {
        Rect frame;
        DisplayID expected;
    };
    for (const auto& c :
         std::vector<Case>{{{100, 100, 800, 600}, leftUUID},
                           {{1040, 100, 800, 600}, "display-2"}, // centre exactly on the shared edge x = 1440
                           {{1039, 100, 800, 600}, leftUUID},    // centre just left of it
                           {{200, 2000, 800, 600}, leftUUID},    // below every display: the primary
                           {{2000, -900, 800, 600}, leftUUID},   // above the second display's top
                           {{2000, 780, 800, 600}, leftUUID},  // centre on the second display's bottom edge
                           {{2000, 779, 800, 600}, "display-2"}}) {
        EXPECT_EQ(Screen::displayFor(c.frame, screens), c.expected) << toString(c.frame);
    }
    EXPECT_EQ(Screen::displayFor({0, 0, 10, 10}, {}), std::nullopt);
}

TEST(Screen, TargetFollowsTheFrontmostApplicationsFocusedWindow) {
    TwoDisplays d;
    auto screens = Screen::current(d.platform.displays);
    auto app = d.desktop.launch("com.example.app", "Example");
    auto window = app.openWindow({1600, 100, 800, 600});
    d.desktop.movePointer({100, 850});
    app.activate();

    EXPECT_EQ(Screen::target(screens, d.platform), DisplayID{"display-2"});

    // The focused window cannot be read: the pointer decides.
    window.failReads();
    EXPECT_EQ(Screen::target(screens, d.platform), DisplayID{leftUUID});
}

TEST(Screen, WithoutAFrontmostApplicationTheTargetIsUnderThePointer) {
    TwoDisplays d;
    auto screens = Screen::current(d.platform.displays);
    d.desktop.movePointer({2000, 850}); // (2000, 50) in the top-left space
    EXPECT_EQ(Screen::target(screens, d.platform), DisplayID{"display-2"});

    // This program itself is frontmost (its menu is open) and has no window.
    d.desktop.activateSelf();
    d.desktop.movePointer({100, 850});
    EXPECT_EQ(Screen::target(screens, d.platform), DisplayID{leftUUID});
}

TEST(Screen, WithoutDisplaysThereIsNoTarget) {
    SimulatedDesktop desktop;
    auto platform = desktop.platform();
    EXPECT_TRUE(Screen::current(platform.displays).empty());
    EXPECT_EQ(Screen::target({}, platform), std::nullopt);

    // The platform lost its displays but the caller still holds the old list.
    std::vector<Screen> remembered{{Display{"display-1", {0, 0, 100, 100}}, {0, 0, 100, 100}}};
    EXPECT_EQ(Screen::target(remembered, platform), DisplayID{"display-1"});
}

TEST(Screen, NamesAreFoundByIdentifier) {
    TwoDisplays d;
    EXPECT_EQ(Screen::name("display-2", d.platform.displays), "Studio");
    EXPECT_EQ(Screen::name(leftUUID, d.platform.displays), "Display 1");
    EXPECT_EQ(Screen::name("display-1", d.platform.displays), std::nullopt);
}

} // namespace
} // namespace sashwright
