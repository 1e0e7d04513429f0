#include "Platforms/Linux/LinuxPlatform.h"
#include "tests/Linux/X11TestSupport.h"

#include <gtest/gtest.h>

namespace sashwright::testing {
namespace {

// The program may tile only where a display answers and an EWMH window manager runs on it. The
// trust monitor asks displayIsUsable on a fresh connection; a copy of the program started with
// --check-trust answers the same by its exit status.
std::optional<int> trustCheckStatus(XvfbDesktop* desktop, const std::string& display = {}) {
#ifdef SASHWRIGHT_EXECUTABLE
    if (display.empty()) {
        return desktop->run({SASHWRIGHT_EXECUTABLE, "--check-trust"}, startupPatience);
    }
    ChildOptions options;
    options.arguments = {SASHWRIGHT_EXECUTABLE, "--check-trust"};
    options.environment = {"DISPLAY=" + display};
    auto child = ChildProcess::start(options);
    return child ? child->wait(startupPatience) : std::nullopt;
#else
    (void)desktop;
    (void)display;
    ADD_FAILURE() << "the program is not built";
    return std::nullopt;
#endif
}

class TrustAnswerWithWindowManager : public X11Test {};

TEST_F(TrustAnswerWithWindowManager, IsYes) {
    EXPECT_TRUE(LinuxPlatform::displayIsUsable(desktop->display()));
    EXPECT_EQ(trustCheckStatus(desktop.get()), 0);
}

TEST_F(TrustAnswerWithWindowManager, IsNoOnceTheWindowManagerIsGone) {
    // Its check window outlives it only as a stale property on the root: that is not enough.
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t check = x11->ewmh()->_NET_SUPPORTING_WM_CHECK;
    const xcb_window_t stale = 0x1fffff;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x11->root(), check, XCB_ATOM_WINDOW, 32, 1, &stale);
    ASSERT_TRUE(x11->sync());
    EXPECT_FALSE(LinuxPlatform::displayIsUsable(desktop->display()));
    EXPECT_EQ(trustCheckStatus(desktop.get()), 1);
}

class TrustAnswerWithoutWindowManager : public X11Test {
protected:
    XvfbOptions desktopOptions() const override {
        XvfbOptions options;
        options.windowManager = WindowManager::none;
        return options;
    }
};

TEST_F(TrustAnswerWithoutWindowManager, IsNo) {
    EXPECT_FALSE(LinuxPlatform::displayIsUsable(desktop->display()));
    EXPECT_EQ(trustCheckStatus(desktop.get()), 1);
}

TEST(TrustAnswerWithoutDisplay, IsNo) {
    EXPECT_FALSE(LinuxPlatform::displayIsUsable("/nonexistent/socket:0"));
    EXPECT_FALSE(LinuxPlatform::displayIsUsable("not a display"));
    EXPECT_EQ(trustCheckStatus(nullptr, "/nonexistent/socket:0"), 1);
}

} // namespace
} // namespace sashwright::testing
