/*
 * Tests the value types the tiling core exchanges. It covers Size and Rect comparisons with four
 * points of slack, sizes learned from how a window was actually shown, text forms, the raw strings
 * of the enumerations, the payload constructors of TilingEvent, and hashing. Each table row prints
 * its own values when it fails.
 */
#include "SashwrightCore/Geometry.h"
#include "SashwrightCore/Identifiers.h"
#include "SashwrightCore/TilingEvent.h"
#include "tests/SashwrightCore/Printers.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace sashwright {
namespace {

TEST(SizeTest, FitsAllowsFourPointsOfSlack) {
    struct Case {
        Size size;
        Size other;
        bool fits;
    };
    // A dimension fits when it exceeds the other's by at most four: 804 fits in 800, but 804.5
    // does not.
    const Case cases[] = {
        {{804, 600}, {800, 600}, true},    {{804.5, 600}, {800, 600}, false}, {{800, 604}, {800, 600}, true},
        {{800, 604.5}, {800, 600}, false}, {{100, 100}, {800, 600}, true},    {{0, 0}, {0, 0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.size.fits(c.other), c.fits) << toString(c.size) << " in " << toString(c.other);
    }
}

TEST(SizeTest, FitsUnderIgnoresUnlimitedDimensions) {
    struct Case {
        Size size;
        Size maximum;
        bool fits;
    };
    // A maximum dimension of 0 sets no limit. A nonzero one allows the same slack of four, so 504
    // passes under 500 and 504.5 fails.
    const Case cases[] = {
        {{5000, 504}, {0, 500}, true}, {{5000, 504.5}, {0, 500}, false}, {{304, 9999}, {300, 0}, true},
        {{305, 10}, {300, 0}, false},  {{1e6, 1e6}, {0, 0}, true},       {{300, 500}, {300, 500}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.size.fitsUnder(c.maximum), c.fits)
            << toString(c.size) << " under " << toString(c.maximum);
    }
}

TEST(SizeTest, MinimumShownLearnsOnlyDimensionsThatStayedLarger) {
    struct Case {
        Size shown;
        Size asked;
        std::optional<Size> minimum;
    };
    // A dimension is learned only if shown exceeds asked by more than four, and the other
    // dimension stays 0. For shown (700, 402) against asked (500, 400), the width is 200 over and
    // the height only 2 over, giving (700, 0).
    const Case cases[] = {
        {{700, 402}, {500, 400}, Size{700, 0}},
        {{503, 403}, {500, 400}, std::nullopt},
        {{504, 900}, {500, 400}, Size{0, 900}},
        {{900, 859}, {708, 859}, Size{900, 0}},
        {{600, 600}, {500, 500}, Size{600, 600}},
        {{300, 300}, {500, 500}, std::nullopt}, // smaller is not a minimum
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown.minimumShown(c.asked), c.minimum)
            << toString(c.shown) << " asked " << toString(c.asked);
    }
}

TEST(SizeTest, MergedOnlyGrows) {
    // Each dimension takes the larger value, and an empty argument leaves the size as it is.
    EXPECT_EQ((Size{700, 0}.merged(Size{650, 300})), (Size{700, 300}));
    EXPECT_EQ((Size{700, 0}.merged(std::nullopt)), (Size{700, 0}));
    EXPECT_EQ((Size{10, 10}.merged(Size{20, 5})), (Size{20, 10}));
}

TEST(RectTest, MaximumShown) {
    struct Case {
        const char* name;
        Rect shown;
        Rect asked;
        std::optional<Size> known;
        std::optional<Size> maximum;
    };
    const Rect asked(100, 50, 900, 700);
    // Nothing is concluded unless the origin stayed within four points of the asked one. A
    // dimension shown more than four points short becomes a maximum. A known maximum survives
    // unless the window was shown more than four beyond it, and per dimension the larger of known
    // and shown wins.
    const Case cases[] = {
        {"stayed in place, narrower", {100, 50, 600, 700}, asked, std::nullopt, Size{600, 0}},
        {"moved, nothing concluded", {110, 50, 600, 700}, asked, std::nullopt, std::nullopt},
        {"moved within tolerance", {104, 46, 600, 700}, asked, std::nullopt, Size{600, 0}},
        {"grew past the known maximum", {100, 50, 700, 700}, {100, 50, 700, 700}, Size{600, 0}, std::nullopt},
        {"within tolerance of the known",
         {100, 50, 604, 700},
         {100, 50, 604, 700},
         Size{600, 0},
         Size{600, 0}},
        {"keeps the larger of known and shown", {100, 50, 500, 300}, asked, Size{550, 0}, Size{550, 300}},
        {"shorter in both", {100, 50, 600, 400}, asked, std::nullopt, Size{600, 400}},
        {"took the frame, nothing known", asked, asked, std::nullopt, std::nullopt},
        {"took the frame, known kept", asked, asked, Size{0, 800}, Size{0, 800}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown.maximumShown(c.asked, c.known), c.maximum) << c.name;
    }
}

TEST(TextFormTest, NumbersAreShortestRoundTripWithFraction) {
    // Whole numbers print with ".0" and others in the shortest form that reads back as the same
    // double, as 1/3 shows. Window IDs print with a "w" prefix.
    EXPECT_EQ(toString(Rect(0, 25, 960, 875)), "(0.0, 25.0, 960.0, 875.0)");
    EXPECT_EQ(toString(Rect(0.5, -3, 0.1, 1.0 / 3)), "(0.5, -3.0, 0.1, 0.3333333333333333)");
    EXPECT_EQ(toString(-0.0), "-0.0");
    EXPECT_EQ(toString(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(toString(WindowID(17)), "w17");
    EXPECT_EQ(toString(WindowID(0)), "w0");
    EXPECT_EQ(toString(DisplayID("display-2")), "display-2");
    EXPECT_EQ(toString(FrameCommand{17, Rect(0, 25, 960, 875)}), "w17 -> (0.0, 25.0, 960.0, 875.0)");
}

TEST(EnumerationTest, RawValuesRoundTripAndLookupIsExact) {
    const char* layouts[] = {"grid", "columns", "rows", "side"};
    // Each index of the all-lists pairs with the string at the same index, so these arrays must
    // follow the lists' order.
    for (std::size_t i = 0; i < allLayouts.size(); ++i) {
        EXPECT_EQ(rawValue(allLayouts[i]), layouts[i]);
        EXPECT_EQ(layoutFromRawValue(layouts[i]), allLayouts[i]);
    }
    const char* fractions[] = {"half", "threeFifths", "twoThirds"};
    for (std::size_t i = 0; i < allSideFractions.size(); ++i) {
        EXPECT_EQ(rawValue(allSideFractions[i]), fractions[i]);
        EXPECT_EQ(sideFractionFromRawValue(fractions[i]), allSideFractions[i]);
    }
    const char* directions[] = {"left", "right", "up", "down"};
    for (std::size_t i = 0; i < allDirections.size(); ++i) {
        EXPECT_EQ(rawValue(allDirections[i]), directions[i]);
        EXPECT_EQ(directionFromRawValue(directions[i]), allDirections[i]);
    }
    // Lookup is exact: any difference in case, surrounding spaces, or an empty string gives
    // nullopt.
    for (const char* wrong : {"Grid", " grid", "grid ", "", "threefifths", "LEFT"}) {
        EXPECT_EQ(layoutFromRawValue(wrong), std::nullopt) << wrong;
        EXPECT_EQ(sideFractionFromRawValue(wrong), std::nullopt) << wrong;
        EXPECT_EQ(directionFromRawValue(wrong), std::nullopt) << wrong;
    }
}

TEST(EventPayloadTest, OpenedWindowTakesItsSizeFromTheFrame) {
    // The size comes from the frame unless one is given explicitly. With neither, size stays
    // empty, and excluded defaults to false.
    const OpenedWindow fromFrame(1, "d", std::nullopt, std::nullopt, std::nullopt, Rect(10, 20, 300, 200));
    EXPECT_EQ(fromFrame.size, (Size{300, 200}));
    const OpenedWindow explicitSize(1, "d", std::nullopt, std::nullopt, Size{50, 60}, Rect(10, 20, 300, 200));
    EXPECT_EQ(explicitSize.size, (Size{50, 60}));
    const OpenedWindow bare(1, "d");
    EXPECT_EQ(bare.size, std::nullopt);
    EXPECT_FALSE(bare.excluded);

    // A refusal built from a frame also records its size, and one built from a size has no frame.
    EXPECT_EQ(FrameRefusal(3, Rect(1, 2, 30, 40)).size, (Size{30, 40}));
    EXPECT_EQ(FrameRefusal(3, Size{30, 40}).frame, std::nullopt);
}

TEST(EventPayloadTest, ConvenienceConstructorsBuildTheNamedCase) {
    EXPECT_EQ(TilingEvent::windowOpened(5, "d").value, TilingEvent::Value(OpenedWindow(5, "d")));
    EXPECT_EQ(TilingEvent::swapRequested(5, Direction::up).value,
              TilingEvent::Value(SwapRequest{5, SwapTarget::neighbor(Direction::up)}));
    EXPECT_EQ(TilingEvent::swapRequested(5, Point{3, 4}).value,
              TilingEvent::Value(SwapRequest{5, SwapTarget::drop({3, 4})}));
    EXPECT_EQ(TilingEvent::mainRequested(5).value, TilingEvent::Value(SwapRequest{5, SwapTarget::main()}));
    EXPECT_EQ(TilingEvent::layoutChosen(Layout::side, "d").value,
              TilingEvent::Value(LayoutChoice{Layout::side, "d", std::nullopt}));
    EXPECT_EQ(TilingEvent::windowClosed(1).caseName(), "windowClosed");
    EXPECT_EQ(TilingEvent::settingsChanged({8}).caseName(), "settingsChanged");
    EXPECT_NE(TilingEvent::windowClosed(1), TilingEvent::windowFocused(1));
}

TEST(HashingTest, EqualValuesHashEqually) {
    std::unordered_set<WindowID> windows{1, 2, 2, 3};
    EXPECT_EQ(windows.size(), 3u);
    // DisplayID compares case-sensitively, so "A" counts as a third entry. Display equality covers
    // the area as well as the ID, and SizeLimits compares both of its sizes.
    std::unordered_set<DisplayID> displays{"a", "b", "a", "A"};
    EXPECT_EQ(displays.size(), 3u);
    std::unordered_set<Display> fullDisplays{
        {"a", Rect(0, 0, 1, 1)}, {"a", Rect(0, 0, 1, 1)}, {"a", Rect(0, 0, 1, 2)}};
    EXPECT_EQ(fullDisplays.size(), 2u);
    std::unordered_set<FrameCommand> commands{
        {1, Rect(0, 0, 1, 1)}, {1, Rect(0, 0, 1, 1)}, {2, Rect(0, 0, 1, 1)}};
    EXPECT_EQ(commands.size(), 2u);
    std::unordered_set<SizeLimits> limits{{{1, 2}, {3, 4}}, {{1, 2}, {3, 4}}, {{1, 2}, {0, 4}}};
    EXPECT_EQ(limits.size(), 2u);
}

} // namespace
} // namespace sashwright
