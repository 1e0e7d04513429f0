/*
 * Tests the window registry, which maps platform window handles to identifiers together with their
 * process and tiled mark. The tests check that a handle is registered only once, that identifiers
 * keep rising and are never reused, that removing a process returns its tiled windows, and that
 * untiled windows stay known but are left out of tiled queries.
 */
#include "SashwrightApp/WindowRegistry.h"

#include <gtest/gtest.h>

#include <vector>

namespace sashwright {
namespace {

using Window = WindowRegistry::Window;

TEST(WindowRegistry, FindsWindowsByHandleAndRegistersEachOnce) {
    WindowRegistry registry;
    // The first registration gets ID 1.
    ASSERT_EQ(registry.registerWindow(WindowHandle{0x400001}, 7), WindowID{1});

    EXPECT_EQ(registry.id(WindowHandle{0x400001}), WindowID{1});
    // Registering the same handle again returns nullopt and uses up no identifier, so nextID()
    // stays at 2.
    EXPECT_EQ(registry.registerWindow(WindowHandle{0x400001}, 7), std::nullopt);
    EXPECT_EQ(registry.nextID(), 2u);
    EXPECT_EQ(registry.id(WindowHandle{0x400002}), std::nullopt);
}

TEST(WindowRegistry, IdentifiersAreNeverReused) {
    WindowRegistry registry;
    const WindowHandle a{11};
    const WindowHandle b{12};
    registry.registerWindow(a, 7);
    registry.registerWindow(b, 7);

    registry.remove(WindowID{2});
    EXPECT_EQ(registry.id(b), std::nullopt);
    registry.removeAll(7);
    EXPECT_TRUE(registry.entries().empty());
    EXPECT_EQ(registry.id(a), std::nullopt);

    // The same windows come back as new windows with new identifiers.
    EXPECT_EQ(registry.registerWindow(b, 7), WindowID{3});
    EXPECT_EQ(registry.registerWindow(a, 7), WindowID{4});
    EXPECT_EQ(registry.id(a), WindowID{4});
}

struct Fixture {
    WindowRegistry registry;
    std::vector<WindowHandle> windows;

    // Registers one window per pid, in order.
    explicit Fixture(std::vector<ProcessID> pids) {
        for (auto pid : pids) {
            // Handles are 100, 101… in order, so the window at index i gets ID i + 1.
            windows.push_back(WindowHandle{100 + windows.size()});
            registry.registerWindow(windows.back(), pid);
        }
    }
};

TEST(WindowRegistry, RemovingAProcessAnswersItsTiledWindowsAndKeepsTheOthersInOrder) {
    Fixture f({7, 7, 9, 7});
    f.registry.setTiled(WindowID{1}, true);
    f.registry.setTiled(WindowID{3}, true);
    f.registry.setTiled(WindowID{4}, true);

    EXPECT_EQ(f.registry.pids(), (std::vector<ProcessID>{7, 9}));
    // removeAll(7) returns only pid 7's tiled windows, 1 and 4, and also drops the untiled window
    // 2. Pid 9's window 3 keeps its place and its tiled mark.
    EXPECT_EQ(f.registry.removeAll(7), (std::vector<WindowID>{1, 4}));
    ASSERT_EQ(f.registry.entries().size(), 1u);
    EXPECT_EQ(f.registry.entries()[0], (WindowRegistry::Entry{WindowID{3}, f.windows[2], 9, true}));
    EXPECT_EQ(f.registry.removeAll(7), (std::vector<WindowID>{}));
}

TEST(WindowRegistry, UntiledWindowsStayKnownButAreNotHandedOutForPlacement) {
    Fixture f({7, 9, 7});
    f.registry.setTiled(WindowID{3}, true);
    f.registry.setTiled(WindowID{2}, true);
    // setTiled() on an unknown ID changes nothing.
    f.registry.setTiled(WindowID{42}, true); // unknown: nothing happens

    EXPECT_EQ(f.registry.tiledWindow(WindowID{1}), std::nullopt);
    EXPECT_EQ(f.registry.pid(WindowID{1}), 7);
    EXPECT_FALSE(f.registry.isTiled(WindowID{1}));
    EXPECT_EQ(f.registry.tiledWindow(WindowID{3}), f.windows[2]);
    EXPECT_EQ(f.registry.pid(WindowID{42}), std::nullopt);
    EXPECT_FALSE(f.registry.isTiled(WindowID{42}));

    EXPECT_EQ(f.registry.windows(7), (std::vector<Window>{{1, f.windows[0]}, {3, f.windows[2]}}));
    // tiledWindows() keeps only tiled entries of the given pids, in ID order. An empty set of pids
    // gives nothing.
    EXPECT_EQ(f.registry.tiledWindows({7, 9}), (std::vector<Window>{{2, f.windows[1]}, {3, f.windows[2]}}));
    EXPECT_EQ(f.registry.tiledWindows({9}), (std::vector<Window>{{2, f.windows[1]}}));
    EXPECT_TRUE(f.registry.tiledWindows({}).empty());

    f.registry.setTiled(WindowID{3}, false);
    EXPECT_EQ(f.registry.tiledWindow(WindowID{3}), std::nullopt);
}

} // namespace
} // namespace sashwright
