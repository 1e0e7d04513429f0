#include "Platforms/Linux/LinuxPlatform.h"
#include "tests/Linux/X11TestSupport.h"

#include <gtest/gtest.h>

namespace sashwright::testing {
namespace {

// The answer a `--check-trust` child gives: the program may tile only where a display answers
// and an EWMH window manager runs on it.
class TrustAnswerWithWindowManager : public X11Test {};

TEST_F(TrustAnswerWithWindowManager, IsYes) {
    EXPECT_TRUE(LinuxPlatform::displayIsUsable(desktop->display()));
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
}

TEST(TrustAnswerWithoutDisplay, IsNo) {
    EXPECT_FALSE(LinuxPlatform::displayIsUsable("/nonexistent/socket:0"));
    EXPECT_FALSE(LinuxPlatform::displayIsUsable("not a display"));
}

} // namespace
} // namespace sashwright::testing
