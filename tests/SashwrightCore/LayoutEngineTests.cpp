/*
 * Tests the pure layout engine, which turns a layout, side fraction, window count, usable area and
 * gap into whole-point tile rectangles. Most cases use the laptop area 0, 25, 1440 x 875 with an
 * 8-point gap, whose inner area is 8, 33, 1424 x 859. Two segments split 1424 - 8 = 1416 into 708
 * each. Per-slot size limits are reduced to SegmentLimits. fitted then bends a split within the
 * total, and overlapped lets neighbours overlap when bending is not enough. fit checks rectangles
 * against minimums. largestTiles bounds what any slot can receive, and a randomized test checks
 * tiles against that bound.
 */
#include "SashwrightCore/LayoutEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace sashwright {

// gtest printers for failure messages: a rectangle as (x, y, width, height) and a span as (offset,
// length).
void PrintTo(const Rect& rect, std::ostream* os) {
    *os << "(" << rect.minX() << ", " << rect.minY() << ", " << rect.width() << ", " << rect.height() << ")";
}

namespace LayoutEngine {
void PrintTo(const Span& span, std::ostream* os) {
    *os << "(" << span.offset << ", " << span.length << ")";
}
} // namespace LayoutEngine

namespace {

using namespace LayoutEngine;

const Rect laptop(0, 25, 1440, 875);
const Rect portraitArea(0, 0, 1080, 1920);
constexpr double infinity = std::numeric_limits<double>::infinity();

// Limits for a slot holding a single occupant with only a minimum or only a maximum. A zero
// dimension places no limit there, as the cases below rely on.
SlotLimits minimum(double width, double height) {
    return {SizeLimits{Size{width, height}, Size{}}};
}
SlotLimits maximum(double width, double height) {
    return {SizeLimits{Size{}, Size{width, height}}};
}

// One table row for tiles: the inputs it takes, and either the rectangles expected, one per slot,
// or none at all.
struct TilesCase {
    std::string name;
    Layout layout;
    SideFraction fraction;
    int count;
    Rect area;
    double gap;
    std::vector<SlotLimits> limits;
    std::vector<Rect> expected;
};

void PrintTo(const TilesCase& c, std::ostream* os) {
    *os << c.name;
}

class TilesTest : public ::testing::TestWithParam<TilesCase> {};

TEST_P(TilesTest, ProducesTheSlotRectangles) {
    const auto& c = GetParam();
    EXPECT_EQ(tiles(c.layout, c.fraction, c.count, c.area, c.gap, c.limits), c.expected);
}

const auto half = SideFraction::half;

// In the plain examples, a split of 851 rows gives 425 and 426, with the odd point at the bottom.
// Side fractions of 1416 give 849 or 944 for the first column. A count of 5 yields only four
// 350-wide columns. A fractional area snaps inwards to 1, 26, 1439 x 874 before the gap is
// applied. Portrait areas turn the grid, so its tiles run top to bottom and the four-tile order
// goes down the left side first.
INSTANTIATE_TEST_SUITE_P(
    Examples, TilesTest,
    ::testing::Values(
        TilesCase{"gridOne", Layout::grid, half, 1, laptop, 8, {}, {Rect(8, 33, 1424, 859)}},
        TilesCase{"gridTwo",
                  Layout::grid,
                  half,
                  2,
                  laptop,
                  8,
                  {},
                  {Rect(8, 33, 708, 859), Rect(724, 33, 708, 859)}},
        // The odd point goes to the last row.
        TilesCase{"gridThree",
                  Layout::grid,
                  half,
                  3,
                  laptop,
                  8,
                  {},
                  {Rect(8, 33, 708, 859), Rect(724, 33, 708, 425), Rect(724, 466, 708, 426)}},
        // Clockwise from the top left.
        TilesCase{"gridFour",
                  Layout::grid,
                  half,
                  4,
                  laptop,
                  8,
                  {},
                  {Rect(8, 33, 708, 425), Rect(724, 33, 708, 425), Rect(724, 466, 708, 426),
                   Rect(8, 466, 708, 426)}},
        TilesCase{"sideHalf",
                  Layout::side,
                  half,
                  3,
                  laptop,
                  8,
                  {},
                  {Rect(8, 33, 708, 859), Rect(724, 33, 708, 425), Rect(724, 466, 708, 426)}},
        TilesCase{"sideThreeFifths",
                  Layout::side,
                  SideFraction::threeFifths,
                  3,
                  laptop,
                  8,
                  {},
                  {Rect(8, 33, 849, 859), Rect(865, 33, 567, 425), Rect(865, 466, 567, 426)}},
        TilesCase{"sideTwoThirds",
                  Layout::side,
                  SideFraction::twoThirds,
                  3,
                  laptop,
                  8,
                  {},
                  {Rect(8, 33, 944, 859), Rect(960, 33, 472, 425), Rect(960, 466, 472, 426)}},
        // The fraction only matters once there is a second column.
        TilesCase{
            "sideOne", Layout::side, SideFraction::twoThirds, 1, laptop, 8, {}, {Rect(8, 33, 1424, 859)}},
        TilesCase{"sideFour",
                  Layout::side,
                  SideFraction::twoThirds,
                  4,
                  laptop,
                  8,
                  {},
                  {Rect(8, 33, 944, 859), Rect(960, 33, 472, 281), Rect(960, 322, 472, 281),
                   Rect(960, 611, 472, 281)}},
        TilesCase{"rowsThree",
                  Layout::rows,
                  half,
                  3,
                  laptop,
                  8,
                  {},
                  {Rect(8, 33, 1424, 281), Rect(8, 322, 1424, 281), Rect(8, 611, 1424, 281)}},
        TilesCase{"columnsCappedAtFour",
                  Layout::columns,
                  half,
                  5,
                  laptop,
                  8,
                  {},
                  {Rect(8, 33, 350, 859), Rect(366, 33, 350, 859), Rect(724, 33, 350, 859),
                   Rect(1082, 33, 350, 859)}},
        TilesCase{"zeroCount", Layout::grid, half, 0, laptop, 8, {minimum(100, 100)}, {}},
        TilesCase{"negativeCount", Layout::columns, half, -3, laptop, 8, {}, {}},
        // Gaps are whole points, halves away from zero; a negative gap is none.
        TilesCase{"halfPointGap",
                  Layout::grid,
                  half,
                  2,
                  laptop,
                  7.5,
                  {},
                  {Rect(8, 33, 708, 859), Rect(724, 33, 708, 859)}},
        TilesCase{"negativeGap",
                  Layout::grid,
                  half,
                  2,
                  laptop,
                  -5,
                  {},
                  {Rect(0, 25, 720, 875), Rect(720, 25, 720, 875)}},
        // A fractional area is snapped inwards before it is divided.
        TilesCase{"fractionalArea",
                  Layout::columns,
                  half,
                  2,
                  Rect(0.5, 25.25, 1440, 875),
                  8,
                  {},
                  {Rect(9, 34, 707, 858), Rect(724, 34, 708, 858)}},
        // Too little space yields empty tiles, never negative ones.
        TilesCase{"noSpace",
                  Layout::grid,
                  half,
                  2,
                  Rect(0, 0, 10, 10),
                  8,
                  {},
                  {Rect(8, 8, 0, 0), Rect(16, 8, 0, 0)}},
        TilesCase{"portraitGridTwo",
                  Layout::grid,
                  half,
                  2,
                  portraitArea,
                  8,
                  {},
                  {Rect(8, 8, 1064, 948), Rect(8, 964, 1064, 948)}},
        TilesCase{"portraitGridThree",
                  Layout::grid,
                  half,
                  3,
                  portraitArea,
                  8,
                  {},
                  {Rect(8, 8, 1064, 948), Rect(8, 964, 528, 948), Rect(544, 964, 528, 948)}},
        TilesCase{
            "portraitGridFour",
            Layout::grid,
            half,
            4,
            portraitArea,
            8,
            {},
            {Rect(8, 8, 528, 948), Rect(8, 964, 528, 948), Rect(544, 964, 528, 948), Rect(544, 8, 528, 948)}},
        TilesCase{"portraitSide",
                  Layout::side,
                  SideFraction::threeFifths,
                  3,
                  portraitArea,
                  8,
                  {},
                  {Rect(8, 8, 1064, 1137), Rect(8, 1153, 528, 759), Rect(544, 1153, 528, 759)}},
        TilesCase{"portraitColumnsStaySideBySide",
                  Layout::columns,
                  half,
                  2,
                  portraitArea,
                  8,
                  {},
                  {Rect(8, 8, 528, 1904), Rect(544, 8, 528, 1904)}},
        TilesCase{"portraitRowsStayStacked",
                  Layout::rows,
                  half,
                  2,
                  portraitArea,
                  8,
                  {},
                  {Rect(8, 8, 1064, 948), Rect(8, 964, 1064, 948)}},
        // A square area is not portrait.
        TilesCase{"squareIsLandscape",
                  Layout::grid,
                  half,
                  2,
                  Rect(0, 0, 1000, 1000),
                  0,
                  {},
                  {Rect(0, 0, 500, 1000), Rect(500, 0, 500, 1000)}}),
    [](const auto& info) { return info.param.name; });

// The limit cases show where fitted bends a split, where overlapped overlaps it, and when the
// plain split stays. In gridThreeOverlapsRows, the 700-point row leaves the first row 859 - 700 =
// 159 before overlapping, and it keeps 213, about half of its 425.5 share. In portraitGridOverlap,
// the 1500 minimum starts at 8 + 1904 - 1500 = 412. In gridMaximumWidth, the 300 maximum stops at
// 354, and the other column starts at 8 + 354 + 8 = 370.
INSTANTIATE_TEST_SUITE_P(
    Limits, TilesTest,
    ::testing::Values(TilesCase{"gridMinimumWidthBendsSplit",
                                Layout::grid,
                                half,
                                2,
                                laptop,
                                8,
                                {minimum(900, 0)},
                                {Rect(8, 33, 900, 859), Rect(916, 33, 516, 859)}},
                      // 1100 + 354 exceed 1416: only overlapping by 30 points gives the window its minimum.
                      TilesCase{"gridMinimumWidthOverlaps",
                                Layout::grid,
                                half,
                                2,
                                laptop,
                                8,
                                {minimum(1100, 0)},
                                {Rect(8, 33, 1100, 859), Rect(1078, 33, 354, 859)}},
                      TilesCase{"gridThreeOverlapsRows",
                                Layout::grid,
                                half,
                                3,
                                laptop,
                                8,
                                {{}, {}, minimum(1000, 700)},
                                {Rect(8, 33, 416, 859), Rect(432, 33, 1000, 213), Rect(432, 192, 1000, 700)}},
                      // Three narrow columns fit where the grid's second column is too short for two rows.
                      TilesCase{"gridThreeFallsBackToColumns",
                                Layout::grid,
                                half,
                                3,
                                laptop,
                                8,
                                {{}, minimum(0, 500), minimum(0, 500)},
                                {Rect(8, 33, 469, 859), Rect(485, 33, 469, 859), Rect(962, 33, 470, 859)}},
                      // Nothing fits: the plain grid stays.
                      TilesCase{"gridNothingFits",
                                Layout::grid,
                                half,
                                2,
                                laptop,
                                8,
                                {minimum(1400, 0), minimum(1400, 0)},
                                {Rect(8, 33, 708, 859), Rect(724, 33, 708, 859)}},
                      // Stacked windows keep the plain grid: no alternative is tried for them.
                      TilesCase{"gridStackedSlotNoFallback",
                                Layout::grid,
                                half,
                                2,
                                laptop,
                                8,
                                {{SizeLimits{Size{1100, 0}, Size{}}, SizeLimits{}}},
                                {Rect(8, 33, 708, 859), Rect(724, 33, 708, 859)}},
                      // Four windows never fall back either.
                      TilesCase{"gridFourNoFallback",
                                Layout::grid,
                                half,
                                4,
                                laptop,
                                8,
                                {minimum(1100, 0)},
                                {Rect(8, 33, 708, 425), Rect(724, 33, 708, 425), Rect(724, 466, 708, 426),
                                 Rect(8, 466, 708, 426)}},
                      // A maximum cannot take a column below half its share; the rest goes to the other.
                      TilesCase{"gridMaximumWidth",
                                Layout::grid,
                                half,
                                2,
                                laptop,
                                8,
                                {maximum(300, 0)},
                                {Rect(8, 33, 354, 859), Rect(370, 33, 1062, 859)}},
                      TilesCase{"gridMaximumsCannotFill",
                                Layout::grid,
                                half,
                                2,
                                laptop,
                                8,
                                {maximum(300, 0), maximum(300, 0)},
                                {Rect(8, 33, 708, 859), Rect(724, 33, 708, 859)}},
                      // Unlike the grid, columns and rows never overlap: the equal split stays.
                      TilesCase{"columnsUnmetMinimum",
                                Layout::columns,
                                half,
                                2,
                                laptop,
                                8,
                                {minimum(1100, 0)},
                                {Rect(8, 33, 708, 859), Rect(724, 33, 708, 859)}},
                      TilesCase{"rowsUnmetMinimum",
                                Layout::rows,
                                half,
                                2,
                                laptop,
                                8,
                                {minimum(0, 800)},
                                {Rect(8, 33, 1424, 425), Rect(8, 466, 1424, 426)}},
                      TilesCase{"rowsMinimumHeight",
                                Layout::rows,
                                half,
                                2,
                                laptop,
                                8,
                                {{}, minimum(0, 600)},
                                {Rect(8, 33, 1424, 251), Rect(8, 292, 1424, 600)}},
                      // The side layout bends its given widths too.
                      TilesCase{"sideMinimumOfSecondColumn",
                                Layout::side,
                                SideFraction::twoThirds,
                                2,
                                laptop,
                                8,
                                {{}, minimum(600, 0)},
                                {Rect(8, 33, 816, 859), Rect(832, 33, 600, 859)}},
                      // On a portrait display the limits turn with the grid: a minimum height bends rows.
                      TilesCase{"portraitGridMinimumHeight",
                                Layout::grid,
                                half,
                                2,
                                portraitArea,
                                8,
                                {minimum(0, 1200)},
                                {Rect(8, 8, 1064, 1200), Rect(8, 1216, 1064, 696)}},
                      // ...and overlaps along the height when it must.
                      TilesCase{"portraitGridOverlap",
                                Layout::grid,
                                half,
                                2,
                                portraitArea,
                                8,
                                {{}, minimum(0, 1500)},
                                {Rect(8, 8, 1064, 474), Rect(8, 412, 1064, 1500)}},
                      // Columns on a portrait display see limits untransposed.
                      TilesCase{"portraitColumnsMinimumWidth",
                                Layout::columns,
                                half,
                                2,
                                portraitArea,
                                8,
                                {minimum(700, 0)},
                                {Rect(8, 8, 700, 1904), Rect(716, 8, 356, 1904)}},
                      // Limits for slots beyond the count are ignored.
                      TilesCase{"extraLimitsIgnored",
                                Layout::grid,
                                half,
                                1,
                                laptop,
                                8,
                                {{}, minimum(5000, 5000)},
                                {Rect(8, 33, 1424, 859)}}),
    [](const auto& info) { return info.param.name; });

// A fractional area with a fractional gap of 9.6, which rounds to 10, must still give integer
// coordinates for every layout, fraction and count from 1 to 4. Every tile must also lie within
// inner(area).
TEST(LayoutEngineTest, EveryTileIsWholeAndInsideTheInnerArea) {
    const Rect area(13.7, 41.2, 1917.9, 1001.3);
    const Rect in = inner(area, 9.6);
    for (Layout layout : allLayouts) {
        for (SideFraction fraction : allSideFractions) {
            for (int count = 1; count <= 4; ++count) {
                for (const auto& rect : tiles(layout, fraction, count, area, 9.6)) {
                    for (double v : {rect.minX(), rect.minY(), rect.width(), rect.height()}) {
                        EXPECT_EQ(v, std::floor(v));
                    }
                    EXPECT_GE(rect.minX(), in.minX());
                    EXPECT_GE(rect.minY(), in.minY());
                    EXPECT_LE(rect.maxX(), in.maxX());
                    EXPECT_LE(rect.maxY(), in.maxY());
                }
            }
        }
    }
}

// roundedGap rounds halves away from zero and turns negative and NaN gaps into 0. inner insets
// each side by the gap and clamps the size at 0, as the 10 x 10 case shows.
TEST(LayoutEngineTest, InnerAreaAndGap) {
    EXPECT_EQ(roundedGap(7.5), 8);
    EXPECT_EQ(roundedGap(7.49), 7);
    EXPECT_EQ(roundedGap(-3), 0);
    EXPECT_EQ(roundedGap(std::nan("")), 0);
    EXPECT_EQ(inner(laptop, 8), Rect(8, 33, 1424, 859));
    EXPECT_EQ(inner(Rect(0, 25, 1000, 800), 10), Rect(10, 35, 980, 780));
    EXPECT_EQ(inner(Rect(0, 0, 10, 10), 8), Rect(8, 8, 0, 0));
}

// From the test, each bound comes from its largest value across the occupants in the chosen
// dimension: width gives minimum max(300, 100) = 300 and maximum 800, while height gives 400 and
// 0.
TEST(SegmentLimitsTest, TakesTheLargestOfEveryOccupant) {
    const SlotLimits occupants{SizeLimits{Size{300, 200}, Size{0, 0}},
                               SizeLimits{Size{100, 400}, Size{800, 0}}};
    EXPECT_EQ(SegmentLimits::from(occupants, Dimension::width), (SegmentLimits{300, 800}));
    EXPECT_EQ(SegmentLimits::from(occupants, Dimension::height), (SegmentLimits{400, 0}));
    EXPECT_EQ(SegmentLimits::from({}, Dimension::width), (SegmentLimits{0, 0}));
}

// A proposed split with its total and per-segment {minimum, maximum}. The expected result is
// nullopt when fitted cannot meet the minimums.
struct FittedCase {
    std::string name;
    std::vector<double> proposed;
    double total;
    std::vector<SegmentLimits> limits;
    std::optional<std::vector<double>> expected;
};

void PrintTo(const FittedCase& c, std::ostream* os) {
    *os << c.name;
}

class FittedTest : public ::testing::TestWithParam<FittedCase> {};

TEST_P(FittedTest, BendsTheSplit) {
    const auto& c = GetParam();
    EXPECT_EQ(fitted(c.proposed, c.total, c.limits), c.expected);
}

// In maximumAmongThree, the 250 maximum is still above half of 400, so it holds, and the 150
// points it frees give each other segment 75, making 475. In remainderToLast, the first segment
// grows to 500 and the other two share the 701 that remains as 350 and 351. When the last segment
// is capped at 350, the odd point goes to the middle segment instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, FittedTest,
    ::testing::Values(
        FittedCase{"noLimitsUnchanged", {700, 716}, 1416, {{}, {}}, std::vector<double>{700, 716}},
        FittedCase{"minimum", {708, 708}, 1416, {{900, 0}, {}}, std::vector<double>{900, 516}},
        FittedCase{"minimumsUnmet", {708, 708}, 1416, {{1100, 0}, {}}, std::nullopt},
        FittedCase{"maximumHeldAtHalf", {708, 708}, 1416, {{0, 300}, {}}, std::vector<double>{354, 1062}},
        FittedCase{"maximumsDropped", {708, 708}, 1416, {{0, 300}, {0, 300}}, std::vector<double>{708, 708}},
        // A maximum that is met exactly, and the rest is shared by shifting both others.
        FittedCase{"maximumAmongThree",
                   {400, 400, 400},
                   1200,
                   {{0, 250}, {}, {}},
                   std::vector<double>{250, 475, 475}},
        // Fractional minimums round up.
        FittedCase{"fractionalMinimum", {500, 500}, 1000, {{600.2, 0}, {}}, std::vector<double>{601, 399}},
        // The shift is whole, so an odd remainder lands on the last segment that can take it.
        FittedCase{
            "remainderToLast", {400, 400, 400}, 1201, {{500, 0}, {}, {}}, std::vector<double>{500, 350, 351}},
        FittedCase{"remainderSkipsCappedLast",
                   {400, 400, 401},
                   1201,
                   {{500, 0}, {}, {0, 350}},
                   std::vector<double>{500, 351, 350}},
        FittedCase{"zeroTotal", {0, 0}, 0, {{0, 5}, {}}, std::vector<double>{0, 0}},
        FittedCase{"zeroTotalWithMinimum", {0, 0}, 0, {{5, 0}, {}}, std::nullopt},
        // Limits shorter than the proposal count as none for the rest.
        FittedCase{"shortLimits", {708, 708}, 1416, {{900, 0}}, std::vector<double>{900, 516}}),
    [](const auto& info) { return info.param.name; });

// Length and gap of the whole line, one SegmentLimits per segment, and the expected spans, or
// nullopt when no overlap keeps each neighbour visible enough.
struct OverlappedCase {
    std::string name;
    double length;
    double gap;
    std::vector<SegmentLimits> limits;
    std::optional<std::vector<Span>> expected;
};

void PrintTo(const OverlappedCase& c, std::ostream* os) {
    *os << c.name;
}

class OverlappedTest : public ::testing::TestWithParam<OverlappedCase> {};

TEST_P(OverlappedTest, OverlapsNeighbours) {
    const auto& c = GetParam();
    EXPECT_EQ(overlapped(c.length, c.gap, c.limits), c.expected);
}

// In "two", the free segment keeps half of its (1424 - 8) / 2 = 708 share, which is 354, so it
// starts at 1424 - 354 = 1070. In "three", each outer segment keeps 235, and the 235 + 1001 + 235
// - 1424 = 47 points of excess give 23.5 per boundary. A single segment has no neighbour to
// overlap, and infinite minimums never fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlappedTest,
    ::testing::Values(
        OverlappedCase{"two", 1424, 8, {{1100, 0}, {}}, std::vector<Span>{{0, 1100}, {1070, 354}}},
        OverlappedCase{"rows", 859, 8, {{}, {700, 0}}, std::vector<Span>{{0, 213}, {159, 700}}},
        // Three segments overlap by 23.5 per boundary; offsets round halves away from zero.
        OverlappedCase{
            "three", 1424, 8, {{}, {1001, 0}, {}}, std::vector<Span>{{0, 235}, {212, 1001}, {1189, 235}}},
        // The first segment would be more than half hidden.
        OverlappedCase{"tooMuch", 1424, 8, {{}, {1300, 0}}, std::nullopt},
        // An inner segment overlaps on both sides, so it must keep twice the margin.
        OverlappedCase{"innerHidden", 900, 0, {{450, 0}, {}, {450, 0}}, std::nullopt},
        OverlappedCase{"single", 1424, 8, {{2000, 0}}, std::nullopt},
        OverlappedCase{"infiniteMinimum", 1424, 8, {{infinity, 0}, {infinity, 0}}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A tile may fall short of a minimum by up to 4 points: 504 against 500 passes, but 504.5 fails.
TEST(FitTest, ComparesMinimumsWithTolerance) {
    const std::vector<Rect> rects{Rect(0, 0, 500, 400)};
    EXPECT_TRUE(fit(rects, {minimum(504, 404)}));
    EXPECT_FALSE(fit(rects, {minimum(504.5, 0)}));
    EXPECT_FALSE(fit(rects, {minimum(0, 405)}));
    // Every occupant of the slot counts; maximums never do.
    EXPECT_FALSE(fit(rects, {{SizeLimits{Size{100, 100}, Size{}}, SizeLimits{Size{600, 0}, Size{}}}}));
    EXPECT_TRUE(fit(rects, {maximum(10, 10)}));
    // Slots without a rectangle or without limits are not checked.
    EXPECT_TRUE(fit(rects, {{}, minimum(9000, 9000)}));
    EXPECT_TRUE(fit({}, {minimum(9000, 9000)}));
}

// One group with no split keeps the whole rectangle, and slot 1, which no group names, also gets
// the whole rectangle. With a split of 30 and 70 and a zero gap, the two groups sit side by side.
TEST(PlaceTest, SlotsNoGroupMentionsKeepTheWholeRectangle) {
    const Rect r(0, 0, 100, 50);
    EXPECT_EQ(place({{0}}, std::nullopt, r, 0, {{}, {}}, false), (std::vector<Rect>{Rect(0, 0, 100, 50), r}));
    EXPECT_EQ(place({{0}, {1}}, std::vector<double>{30, 70}, r, 0, {{}, {}}, false),
              (std::vector<Rect>{Rect(0, 0, 30, 50), Rect(30, 0, 70, 50)}));
}

// The bound for a slot is reached where every other segment keeps half of its share.
TEST(LargestTilesTest, IsReachedWhereTheOtherSegmentsKeepHalfTheirShare) {
    // Two columns of 708 on the laptop: one can take 1416 - 354 = 1062, and does when asked.
    const auto twoColumns = largestTiles(Layout::columns, half, 2, laptop, 8);
    EXPECT_EQ(twoColumns[0], (Size{1062, 859}));
    EXPECT_EQ(twoColumns[1], (Size{1062, 859}));
    EXPECT_EQ(tiles(Layout::columns, half, 2, laptop, 8, {minimum(1062, 0)})[0].width(), 1062);
    // Four grid tiles: half of the other column, half of the other row.
    EXPECT_EQ(largestTiles(Layout::grid, half, 4, laptop, 8)[2], (Size{1062, 638}));
    // A grid of two or three may overlap its tiles, up to the whole inner area.
    EXPECT_EQ(largestTiles(Layout::grid, half, 3, laptop, 8)[1], (Size{1424, 859}));
    // On a portrait display the grid turns, and so do its bounds.
    EXPECT_EQ(largestTiles(Layout::side, half, 2, portraitArea, 8)[0], (Size{1064, 1422}));
    EXPECT_EQ(largestTiles(Layout::rows, half, 0, laptop, 8)[0], (Size{0, 0}));
}

// Whatever the limits, no tile comes out larger than the bound for its slot.
TEST(LargestTilesTest, BoundsEveryTileForAnyLimits) {
    // A fixed seed makes every run draw the same 20000 rounds, so a failing round number can be
    // replayed.
    std::mt19937_64 random(7);
    const auto number = [&](double low, double high) {
        // Rounding a uniform draw gives whole numbers. For a 0-to-1 draw, 0 comes up about half
        // the time; for a 0-to-3 draw it comes up only below 0.5, about one time in six.
        return std::round(std::uniform_real_distribution<double>(low, high)(random));
    };
    const auto someLimits = [&] {
        SizeLimits limits;
        if (number(0, 1) == 0) {
            limits.minimum =
                Size{number(0, 1) == 0 ? 0 : number(1, 2200), number(0, 1) == 0 ? 0 : number(1, 1500)};
        }
        if (number(0, 3) == 0) {
            limits.maximum =
                Size{number(0, 1) == 0 ? 0 : number(1, 1500), number(0, 1) == 0 ? 0 : number(1, 900)};
        }
        return limits;
    };
    const std::vector<Rect> areas{laptop, portraitArea, Rect(-1280, 100, 1280, 800), Rect(0, 0, 30, 900)};
    for (int round = 0; round < 20000; ++round) {
        // A rounded 0-to-3 draw picks one of four layouts, but the end values are half as likely
        // as the middle ones.
        const Layout layout = allLayouts[static_cast<std::size_t>(number(0, 3))];
        const SideFraction fraction = allSideFractions[static_cast<std::size_t>(number(0, 2))];
        // Counts reach 5, above the four tiles the engine produces, so the check below loops over
        // the tiles returned rather than over count.
        const int count = static_cast<int>(number(1, 5));
        const Rect area = areas[static_cast<std::size_t>(number(0, 3))];
        // Gaps of 0, 7.5, 15 or 22.5, so rounding of half-point gaps is exercised.
        const double gap = number(0, 3) * 7.5;
        std::vector<SlotLimits> limits(static_cast<std::size_t>(count));
        for (SlotLimits& slot : limits) {
            // Zero to two occupants per slot, so empty slots and slots shared by stacked windows
            // both occur.
            for (int occupants = static_cast<int>(number(0, 2)); occupants > 0; --occupants) {
                slot.push_back(someLimits());
            }
        }
        const auto largest = largestTiles(layout, fraction, count, area, gap);
        const auto rects = tiles(layout, fraction, count, area, gap, limits);
        for (std::size_t k = 0; k < rects.size(); ++k) {
            EXPECT_LE(rects[k].width(), largest[k].width) << "round " << round << ", slot " << k;
            EXPECT_LE(rects[k].height(), largest[k].height) << "round " << round << ", slot " << k;
        }
    }
}

} // namespace
} // namespace sashwright
