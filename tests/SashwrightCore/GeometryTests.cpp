/*
 * Checks that Rect derives its edges from origin and size, and that equality and std::hash compare
 * exact values with no tolerance: heights of 10 and 10.000001 stay distinct under both.
 */
#include "SashwrightCore/Geometry.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace sashwright {
namespace {

TEST(RectTest, DerivedEdgesFollowOriginAndSize) {
    const Rect r(0, 25, 960, 875);
    EXPECT_EQ(r.minX(), 0);
    EXPECT_EQ(r.minY(), 25);
    EXPECT_EQ(r.maxX(), 960);
    EXPECT_EQ(r.maxY(), 900);
    EXPECT_EQ(r.width(), 960);
    EXPECT_EQ(r.height(), 875);
    EXPECT_EQ(r, Rect(Point{0, 25}, Size{960, 875}));
}

TEST(RectTest, EqualityIsExactAndHashingAgrees) {
    // The two identical rectangles collapse into one entry and the 10.000001-high one stays apart,
    // which leaves two entries.
    std::unordered_set<Rect> rects{Rect(0, 0, 10, 10), Rect(0, 0, 10, 10), Rect(0, 0, 10, 10.000001)};
    EXPECT_EQ(rects.size(), 2u);
    EXPECT_NE(Rect(0, 0, 10, 10), Rect(0, 0, 10, 10.000001));
}

} // namespace
} // namespace sashwright
