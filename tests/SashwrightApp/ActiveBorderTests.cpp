/*
 * Tests the focused-tile outline against a simulated desktop that records its overlay. The fixture
 * gives the border a target callback returning the mutable tile member, so a test moves the
 * outline by assigning tile and then advancing time or calling refresh(). Coverage includes
 * flipping a tile's y into platform coordinates against the primary display and the overlay's
 * colour and style. It also covers the single half-second refresh timer that runs only while the
 * style is active, hiding when there is no usable tile, and stopping the timer when the border is
 * destroyed.
 */
#include "SashwrightApp/ActiveBorder.h"

#include "Platforms/Simulated/SimulatedDesktop.h"
#include "tests/SashwrightCore/Printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace sashwright {
namespace {

using ::testing::SizeIs;

// Builds default settings with only the border style and colour replaced, which is all that
// apply() is given in these tests.
SashwrightSettings withBorder(BorderStyle style, BorderColor color = BorderColor()) {
    SashwrightSettings settings;
    settings.border = style;
    settings.borderColor = color;
    return settings;
}

// A primary display whose frame reaches up to y 1117 in platform coordinates, and a
// border that outlines whatever tile the test names.
class ActiveBorderTest : public ::testing::Test {
protected:
    // The display is added before any apply(), so the border finds a primary display. The lambda
    // captures this, so it reads tile at each refresh, not the value it has now.
    ActiveBorderTest() {
        primary.emplace(desktop.addDisplay({0, 0, 1728, 1117}));
        border.target = [this] { return tile; };
    }

    // Every check expects exactly one overlay, so repeated apply() calls must reuse the same
    // window instead of making more.
    const RecordedOverlay& overlay() {
        EXPECT_THAT(desktop.shell().overlays(), SizeIs(1));
        return *desktop.shell().overlays().front();
    }

    SimulatedDesktop desktop;
    std::optional<SimulatedDisplay> primary;
    ActiveBorder border{desktop.platform()};
    // Flipped against the 1117-high primary display, this gives y 192, the frame most tests
    // expect.
    std::optional<Rect> tile = Rect(100, 25, 800, 900);
};

struct ConversionCase {
    Rect tile;
    Rect primary;
    Rect expected;
};

// Lets a failing case print as tile on primary instead of as raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << toString(c.tile) << " on " << toString(c.primary);
}

class BorderConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(BorderConversionTest, FlipsTheTileIntoPlatformCoordinatesAgainstThePrimaryDisplay) {
    EXPECT_EQ(ActiveBorder::platformFrame(GetParam().tile, GetParam().primary), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, BorderConversionTest,
                         ::testing::Values(
                             // 1117 - (25 + 900) = 192.
                             ConversionCase{{100, 25, 800, 900}, {0, 0, 1728, 1117}, {100, 192, 800, 900}},
                             // A tile filling the primary display covers it exactly.
                             ConversionCase{{0, 0, 1440, 900}, {0, 0, 1440, 900}, {0, 0, 1440, 900}},
                             // A display above the primary one has negative global y.
                             ConversionCase{{8, -1072, 944, 1064}, {0, 0, 1440, 900}, {8, 908, 944, 1064}},
                             // A display below it gives negative platform y; x is never touched.
                             ConversionCase{
                                 {-1912, 908, 952, 500}, {0, 0, 1440, 900}, {-1912, -508, 952, 500}}));

TEST_F(ActiveBorderTest, ShowsTheOutlineOverTheFocusedTileInTheChosenColour) {
    border.apply(withBorder(BorderStyle::active, BorderColor(1, 0, 0.5)));

    const auto& shown = overlay();
    EXPECT_TRUE(shown.visible);
    EXPECT_EQ(shown.frame, Rect(100, 192, 800, 900));
    EXPECT_EQ(shown.level, 3);
    // orderFronts counts how often the overlay was brought to the front; one apply brings it up
    // once.
    EXPECT_EQ(shown.orderFronts, 1);
    // A blue of 0.5 comes back as 128/255, so the colour is kept in 8-bit steps, with alpha 1.
    EXPECT_EQ(shown.style, (OutlineStyle{RGBA{1, 0, 128.0 / 255.0, 1}, 4, 8}));
}

TEST_F(ActiveBorderTest, ATileOnAnotherDisplayIsStillPlacedAgainstThePrimaryOne) {
    // The second display sits left of the primary one and is shorter, so flipping against it would
    // give a different y.
    desktop.addDisplay({-1920, 0, 1920, 1080});
    tile = Rect(-1912, 8, 952, 1064);
    border.apply(withBorder(BorderStyle::active));

    // 1117 - (8 + 1064) = 45, not 1080 - (8 + 1064).
    EXPECT_EQ(overlay().frame, Rect(-1912, 45, 952, 1064));
}

TEST_F(ActiveBorderTest, RefreshesTwiceASecondWithOneTimerOnlyWhileActive) {
    border.apply(withBorder(BorderStyle::active));
    EXPECT_TRUE(border.isRefreshing());
    // A single scheduled timer drives the refresh.
    EXPECT_EQ(desktop.runLoop().scheduledCount(), 1u);

    // A colour change redraws without a second timer.
    border.apply(withBorder(BorderStyle::active, BorderColor(0, 1, 0)));
    EXPECT_EQ(desktop.runLoop().scheduledCount(), 1u);
    EXPECT_EQ(overlay().style.color, (RGBA{0, 1, 0, 1}));

    tile = Rect(900, 25, 800, 900);
    // The refresh period is half a second. At 0.49 s the frame is still the old one, and the extra
    // 0.01 s fires the refresh that picks up the moved tile.
    desktop.advance(0.49);
    EXPECT_EQ(overlay().frame, Rect(100, 192, 800, 900));
    desktop.advance(0.01);
    EXPECT_EQ(overlay().frame, Rect(900, 192, 800, 900));
    // An idle refresh does no window work.
    desktop.advance(2);
    EXPECT_EQ(overlay().orderFronts, 1);

    // Switching to none cancels the timer and hides the overlay, and a manual refresh afterwards
    // keeps it hidden.
    border.apply(withBorder(BorderStyle::none));
    EXPECT_FALSE(border.isRefreshing());
    EXPECT_EQ(desktop.runLoop().scheduledCount(), 0u);
    EXPECT_FALSE(overlay().visible);
    border.refresh();
    EXPECT_FALSE(overlay().visible);

    // Applying active twice leaves one timer. The overlay comes to the front only once more,
    // because the colour change above showed that re-applying while already active does not order
    // it front again.
    border.apply(withBorder(BorderStyle::active));
    border.apply(withBorder(BorderStyle::active));
    EXPECT_EQ(desktop.runLoop().scheduledCount(), 1u);
    EXPECT_TRUE(overlay().visible);
    EXPECT_EQ(overlay().orderFronts, 2);
}

TEST_F(ActiveBorderTest, HidesWhenThereIsNothingToOutlineAndComesBackAtTheNextRefresh) {
    border.apply(withBorder(BorderStyle::active));

    // No tile, a zero width and a negative height all count as nothing to outline.
    for (auto missing : {std::optional<Rect>(), std::optional<Rect>(Rect(100, 25, 0, 900)),
                         std::optional<Rect>(Rect(100, 25, 800, -1))}) {
        tile = missing;
        desktop.advance(0.5);
        EXPECT_FALSE(overlay().visible);

        tile = Rect(100, 25, 800, 900);
        // refresh() shows the outline again at once, without waiting for the timer.
        border.refresh();
        EXPECT_TRUE(overlay().visible);
    }

    // With no primary display left, the next refresh hides the outline too.
    primary->remove();
    desktop.advance(0.5);
    EXPECT_FALSE(overlay().visible);
}

TEST_F(ActiveBorderTest, ABorderThatIsGoneStopsItsTimer) {
    {
        // Destroyed at the end of this block while its timer is still scheduled; advancing
        // afterwards must find no timer left.
        ActiveBorder shortLived(desktop.platform());
        shortLived.apply(withBorder(BorderStyle::active));
    }
    desktop.advance(2);
    EXPECT_EQ(desktop.runLoop().scheduledCount(), 0u);
}

} // namespace
} // namespace sashwright
