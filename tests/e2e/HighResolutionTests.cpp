// A desktop that declares 192 dots per inch (Xft.dpi): one of the program's points is two pixels
// there, so the gaps, the tiles and the border around the focused tile are twice as many pixels
// as on an ordinary desktop, while the stored gap keeps its points.

#include "tests/e2e/EndToEndTest.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace sashwright::testing {
namespace {

class HighResolutionTest : public EndToEndTest {
protected:
    XvfbOptions desktopOptions() const override {
        XvfbOptions options = EndToEndTest::desktopOptions();
        options.xftDpi = 192;
        return options;
    }
    bool startsProgramAtOnce() const override { return false; }
};

TEST_F(HighResolutionTest, GapsTilesAndTheBorderScaleWithTheDesktop) {
    // The border around the focused tile is on; the gap is the default 8 points.
    std::filesystem::create_directories(preferencesFile().parent_path());
    std::ofstream(preferencesFile()) << R"({"border": "active"})";
    startProgram();

    // 1600 × 1000 pixels are 800 × 500 points: inside the 8-point gap, two columns of 388 points.
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    const XFrame left{16, 16, 776, 968};
    const XFrame right{808, 16, 776, 968};
    ASSERT_TRUE(expectFrames({{w1, left}, {w2, right}}));

    // The border window covers the focused tile, its outline 4 points (8 pixels) wide.
    act(TestWindowsRequest::Action::focus, w2);
    xcb_window_t border = XCB_NONE;
    const bool shown = eventually(
        [&] {
            border = x->topLevelNamed("Sashwright Border");
            return border != XCB_NONE && x->viewableGeometry(border) == right;
        },
        patience);
    ASSERT_TRUE(shown) << "no border over " << right << "; X reports "
                       << (border != XCB_NONE && x->viewableGeometry(border)
                               ? ::testing::PrintToString(*x->viewableGeometry(border))
                               : std::string("none"));
    // The shape follows the window's size a moment after it.
    const int middle = right.height / 2;
    EXPECT_TRUE(eventually(
        [&] {
            return x->shapeCovers(border, 0, middle) && x->shapeCovers(border, 7, middle) &&
                   !x->shapeCovers(border, 9, middle) && !x->shapeCovers(border, right.width / 2, middle) &&
                   x->shapeCovers(border, right.width - 1, middle) &&
                   !x->shapeCovers(border, right.width - 10, middle);
        },
        patience))
        << "the outline is not 8 pixels wide";

    // The preferences keep points: the gap is still the default, stored as nothing or as 8.
    const auto stored = nlohmann::json::parse(contents(preferencesFile()), nullptr, false);
    ASSERT_TRUE(stored.is_object()) << contents(preferencesFile());
    EXPECT_EQ(stored.value("gap", 8), 8);
}

} // namespace
} // namespace sashwright::testing
