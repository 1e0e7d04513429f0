#include "SashwrightApp/WindowRegistry.h"

#include "Platform/AXNames.h"
#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/AXElement.h"

#include <gtest/gtest.h>

#include <vector>

namespace sashwright {
namespace {

using Window = WindowRegistry::Window;

TEST(WindowRegistry, FindsWindowsByElementEqualityNotByHandle) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    auto window = app.openWindow({0, 0, 400, 300});
    WindowRegistry registry;

    ASSERT_EQ(registry.registerElement(window.element(), app.pid()), WindowID{1});

    // The same window as listed by its application: a different handle, the same element.
    auto listed = AXElement(app.element()).elements(ax::windows);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(registry.id(listed[0]), WindowID{1});
    EXPECT_EQ(registry.registerElement(listed[0], app.pid()), std::nullopt);
    EXPECT_EQ(registry.nextID(), 2u);
    EXPECT_EQ(registry.id(app.openWindow({0, 0, 1, 1}).element()), std::nullopt);
}

TEST(WindowRegistry, IdentifiersAreNeverReused) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    auto a = app.openWindow({0, 0, 400, 300});
    auto b = app.openWindow({0, 0, 400, 300});
    WindowRegistry registry;
    registry.registerElement(a.element(), app.pid());
    registry.registerElement(b.element(), app.pid());

    registry.remove(WindowID{2});
    registry.removeAll(app.pid());
    EXPECT_TRUE(registry.entries().empty());

    // The same elements come back as new windows with new identifiers.
    EXPECT_EQ(registry.registerElement(b.element(), app.pid()), WindowID{3});
    EXPECT_EQ(registry.registerElement(a.element(), app.pid()), WindowID{4});
}

struct Fixture {
    SimulatedDesktop desktop;
    WindowRegistry registry;
    std::vector<AXUIElement> elements;

    // Registers one window per pid, in order.
    explicit Fixture(std::vector<ProcessID> pids) {
        for (auto pid : pids) {
            auto app = desktop.state().app(pid) ? desktop.app(pid)
                                                : desktop.launch("com.example.app", "Example", pid);
            elements.push_back(app.openWindow({0, 0, 400, 300}).element());
            registry.registerElement(elements.back(), pid);
        }
    }
};

TEST(WindowRegistry, RemovingAProcessAnswersItsTiledWindowsAndKeepsTheOthersInOrder) {
    Fixture f({7, 7, 9, 7});
    f.registry.setTiled(WindowID{1}, true);
    f.registry.setTiled(WindowID{3}, true);
    f.registry.setTiled(WindowID{4}, true);

    EXPECT_EQ(f.registry.pids(), (std::vector<ProcessID>{7, 9}));
    EXPECT_EQ(f.registry.removeAll(7), (std::vector<WindowID>{1, 4}));
    ASSERT_EQ(f.registry.entries().size(), 1u);
    EXPECT_EQ(f.registry.entries()[0], (WindowRegistry::Entry{WindowID{3}, f.elements[2], 9, true}));
    EXPECT_EQ(f.registry.removeAll(7), (std::vector<WindowID>{}));
}

TEST(WindowRegistry, UntiledWindowsStayKnownButAreNotHandedOutForPlacement) {
    Fixture f({7, 9, 7});
    f.registry.setTiled(WindowID{3}, true);
    f.registry.setTiled(WindowID{2}, true);
    f.registry.setTiled(WindowID{42}, true); // unknown: nothing happens

    EXPECT_EQ(f.registry.tiledElement(WindowID{1}), std::nullopt);
    EXPECT_EQ(f.registry.pid(WindowID{1}), 7);
    EXPECT_FALSE(f.registry.isTiled(WindowID{1}));
    EXPECT_EQ(f.registry.tiledElement(WindowID{3}), f.elements[2]);
    EXPECT_EQ(f.registry.pid(WindowID{42}), std::nullopt);
    EXPECT_FALSE(f.registry.isTiled(WindowID{42}));

    EXPECT_EQ(f.registry.windows(7), (std::vector<Window>{{1, f.elements[0]}, {3, f.elements[2]}}));
    EXPECT_EQ(f.registry.tiledWindows({7, 9}), (std::vector<Window>{{2, f.elements[1]}, {3, f.elements[2]}}));
    EXPECT_EQ(f.registry.tiledWindows({9}), (std::vector<Window>{{2, f.elements[1]}}));
    EXPECT_TRUE(f.registry.tiledWindows({}).empty());

    f.registry.setTiled(WindowID{3}, false);
    EXPECT_EQ(f.registry.tiledElement(WindowID{3}), std::nullopt);
}

} // namespace
} // namespace sashwright
