#include "Platforms/Linux/LinuxPlatform.h"
#include "tests/Linux/X11TestSupport.h"

#include <gtest/gtest.h>

namespace sashwright::testing {
namespace {

// The answer of the fresh-process trust check, both from a `--check-trust` copy of the program
// and from its own small executable: the program may tile only where a display answers and an
// EWMH window manager runs on it.
std::optional<int> trustCheckStatus(XvfbDesktop* desktop, const std::string& display = {}) {
#ifdef SASHWRIGHT_TRUST_CHECK
    if (display.empty()) {
        return desktop->run({SASHWRIGHT_TRUST_CHECK, "--check-trust"});
    }
    ChildOptions options;
    options.arguments = {SASHWRIGHT_TRUST_CHECK, "--check-trust"};
    options.environment = {"DISPLAY=" + display};
    auto child = ChildProcess::start(options);
    return child ? child->wait(10) : std::nullopt;
#else
    (void)desktop;
    (void)display;
    ADD_FAILURE() << "sashwright-trust-check is not built";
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

TEST(TrustCheckExecutable, LoadsNothingButTheCLibrary) {
#ifdef SASHWRIGHT_TRUST_CHECK
    // What makes it cheap to start every two seconds: no toolkit, no C++ runtime, and xcb
    // linked in, so that nothing but the C library is loaded.
    // A sanitizer build adds its own runtimes, which say nothing about the shipped program.
    ChildOptions options;
    options.arguments = {"sh", "-c", std::string("readelf -d '") + SASHWRIGHT_TRUST_CHECK +
                                         "' | grep NEEDED | sed 's/.*\\[\\(.*\\)\\]/\\1/'"
                                         " | grep -Ev '^lib(asan|ubsan|lsan|tsan)\\.' | sort | tr '\\n' ' '; echo"};
    options.pipeOutput = true;
    auto child = ChildProcess::start(options);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->readLine(10), "libc.so.6 ");
    EXPECT_EQ(child->wait(10), 0);
#else
    GTEST_SKIP() << "sashwright-trust-check is not built";
#endif
}

} // namespace
} // namespace sashwright::testing
