#pragma once

// A gtest fixture with a private display (Xvfb + openbox) and the program's own connection.

#include "Platforms/Linux/X11Connection.h"
#include "Platforms/Linux/X11Windows.h"
#include "tests/support/TestWindowsClient.h"
#include "tests/support/XvfbFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sashwright::testing {

class X11Test : public ::testing::Test {
protected:
    virtual XvfbOptions desktopOptions() const { return {}; }

    void SetUp() override {
        if (!programInstalled("Xvfb") || !programInstalled("openbox")) {
            GTEST_SKIP() << "Xvfb and openbox are needed (scripts/setup installs them)";
        }
        std::string whyNot;
        desktop = XvfbDesktop::start(desktopOptions(), &whyNot);
        ASSERT_TRUE(desktop) << whyNot;
        x11 = X11Connection::open(desktop->display());
        ASSERT_TRUE(x11) << "cannot connect to " << desktop->display();
    }

    void TearDown() override {
        x11.reset();
        desktop.reset();
    }

    // Starts sashwright-test-windows on the desktop.
    std::unique_ptr<TestWindowsClient> launchTestWindows() {
#ifdef SASHWRIGHT_TEST_WINDOWS
        return TestWindowsClient::launch(*desktop, SASHWRIGHT_TEST_WINDOWS);
#else
        return nullptr;
#endif
    }

    // The X window of a test-windows window: the client of that process whose title ends in
    // " <id>". Waits for the window manager to list it.
    xcb_window_t xidOf(const TestWindowsClient& client, std::int64_t id) {
        X11Windows windows(*x11);
        const std::string suffix = " " + std::to_string(id);
        xcb_window_t found = XCB_NONE;
        waitUntil([&] {
            for (xcb_window_t window : windows.clients()) {
                auto title = windows.title(window);
                if (windows.pid(window).value_or(0) == static_cast<std::uint32_t>(client.pid()) && title &&
                    title->size() > suffix.size() && title->ends_with(suffix)) {
                    found = window;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    std::unique_ptr<XvfbDesktop> desktop;
    std::unique_ptr<X11Connection> x11;
};

} // namespace sashwright::testing
