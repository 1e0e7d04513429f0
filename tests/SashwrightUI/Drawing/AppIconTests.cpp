/*
 * Checks the application icon drawn by AppIcon, and checks that colour tokens follow the shared
 * EffectiveAppearance. The 16-pixel bitmap is compared pixel by pixel with Palette mark colours.
 * Larger bitmaps are sorted into rough parts by classify and scanned along one row to place the
 * mark and its frame in 1024-unit design space. image() is checked to hold a one- and a
 * two-pixel-per-point version.
 */
#include "SashwrightUI/Drawing/AppIcon.h"

#include "SashwrightUI/Drawing/Colors.h"
#include "SashwrightUI/Palette.h"

#include <QColorSpace>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sashwright {
namespace {

enum class Part { clear, body, brass, pane, other };

// The order of the tests matters: a dark warm pixel counts as body because darkness is tested
// before warmth, and anything neither warm nor light is other.
Part classify(const QColor& c) {
    if (c.alpha() < 20) {
        return Part::clear;
    }
    if (std::max({c.red(), c.green(), c.blue()}) < 90) {
        return Part::body;
    }
    if (c.red() - c.blue() > 60) {
        return Part::brass;
    }
    if (std::min({c.red(), c.green(), c.blue()}) > 180) {
        return Part::pane;
    }
    return Part::other;
}

TEST(AppIconTest, SmallIconsSitOnThePixelGrid) {
    const QImage icon = AppIcon::bitmap(16);
    ASSERT_EQ(icon.size(), QSize(16, 16));
    EXPECT_EQ(icon.colorSpace(), QColorSpace(QColorSpace::SRgb));
    const QColor graphite = qColor(Palette::Mark::graphiteMid);
    const QColor brass = qColor(Palette::Mark::brassMid);
    const QColor pane = qColor(Palette::Mark::paneFlat);
    struct Case {
        int x;
        int y;
        QColor color;
    };
    // Rows from the top: frame rows 4 and 12, transom row 8 on the right; columns: frame 3,
    // divider 8, frame 12.
    const Case cases[] = {
        {1, 8, graphite}, {2, 2, graphite}, {3, 8, brass}, {5, 8, pane},  {8, 8, brass}, {12, 8, brass},
        {10, 8, brass},   {10, 6, pane},    {10, 10, pane}, {5, 4, brass}, {5, 12, brass}, {5, 5, pane},
        {5, 13, graphite}, {13, 8, graphite},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(icon.pixelColor(c.x, c.y), c.color) << c.x << ", " << c.y;
    }
    // The outermost columns are fully transparent.
    EXPECT_EQ(icon.pixelColor(0, 8).alpha(), 0);
    EXPECT_EQ(icon.pixelColor(15, 8).alpha(), 0);
}

TEST(AppIconTest, LargeIconsPlaceTheMarkAndItsFrameByTheDesign) {
    // Scanned along a row through the left and upper right panes (design y 600, upwards):
    // where the frame's left edge starts and how wide it is, in pixels.
    struct Case {
        int pixels;
        double markUnits;
        double frameUnits;
    };
    const std::vector<Case> cases = {
        {32, 680, 51.2},  // below 33 pixels the wide mark, frame 1638.4 / 32 units
        {33, 580, 49.65}, // the narrow mark from 33 on
        {64, 580, 46},    // the frame never thinner than 46 units
        {256, 580, 46},
    };
    for (const Case& c : cases) {
        const QImage icon = AppIcon::bitmap(c.pixels);
        ASSERT_EQ(icon.size(), QSize(c.pixels, c.pixels));
        // Pixels per design unit, since the design is 1024 units wide; at 256 pixels it is 0.25.
        const double pixel = c.pixels / 1024.0;
        // Design y counts upwards, so the row from the top is floor(pixels - 600 × pixel). At 256
        // pixels this is floor(256 - 150) = 106.
        const int row = static_cast<int>(std::floor(c.pixels - 600 * pixel));
        std::vector<Part> parts;
        for (int x = 0; x < c.pixels; ++x) {
            parts.push_back(classify(icon.pixelColor(x, row)));
        }
        // The frame width is measured from the first brass pixel to the first pane pixel after it.
        int firstBrass = -1;
        int firstPane = -1;
        for (int x = 0; x < c.pixels; ++x) {
            if (firstBrass < 0 && parts[static_cast<std::size_t>(x)] == Part::brass) {
                firstBrass = x;
            }
            if (firstBrass >= 0 && parts[static_cast<std::size_t>(x)] == Part::pane) {
                firstPane = x;
                break;
            }
        }
        // The mark is centred at design x 512, so its left edge is (512 - markUnits / 2) × pixel.
        // At 256 pixels that is (512 - 290) × 0.25 = 55.5.
        const double left = (512 - c.markUnits / 2) * pixel;
        // At 32 pixels, 51.2 × 0.03125 = 1.6 pixels.
        const double frame = c.frameUnits * pixel;
        EXPECT_NEAR(firstBrass, left, 1.0) << c.pixels << " pixels";
        EXPECT_NEAR(firstPane - firstBrass, frame, 1.0) << c.pixels << " pixels";
        EXPECT_EQ(parts.front(), Part::clear) << c.pixels << " pixels";
        // Design x 130 lies inside the dark body at every size.
        EXPECT_EQ(parts[static_cast<std::size_t>(std::lround(130 * pixel))], Part::body) << c.pixels << " pixels";
    }
}

TEST(AppIconTest, ImageHoldsOneAndTwoPixelsPerPoint) {
    const QIcon icon = AppIcon::image(64);
    const QPixmap one = icon.pixmap(QSize(64, 64), 1.0);
    const QPixmap two = icon.pixmap(QSize(64, 64), 2.0);
    EXPECT_EQ(one.size(), QSize(64, 64));
    EXPECT_EQ(two.size(), QSize(128, 128));
    // Both sides are converted to one format so that only the pixels are compared.
    EXPECT_EQ(two.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              AppIcon::bitmap(128).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(ColorsTest, TokensResolveByTheSharedAppearanceWhichReportsRealChanges) {
    auto& appearance = EffectiveAppearance::shared();
    // Starts from a known state, because the appearance is shared across tests.
    appearance.setDark(false);
    std::vector<bool> reported;
    auto connection = QObject::connect(&appearance, &EffectiveAppearance::changed,
                                       [&](bool dark) { reported.push_back(dark); });
    EXPECT_EQ(tokenColor(Palette::ink), QColor(0x26, 0x28, 0x2C));
    EXPECT_EQ(tokenColor(Palette::brass), QColor(0x8A, 0x65, 0x26));
    // changed fires only on a real change, so the repeated setDark(true) adds nothing and reported
    // ends as {true, false}.
    appearance.setDark(true);
    appearance.setDark(true);
    EXPECT_EQ(tokenColor(Palette::ink), QColor(0xEE, 0xEB, 0xE3));
    EXPECT_EQ(tokenColor(Palette::brass), QColor(0xD2, 0xAA, 0x5E));
    // Passing false resolves the token as light even while the shared appearance is dark.
    EXPECT_EQ(tokenColor(Palette::background, false), QColor(0xF4, 0xF2, 0xEC));
    appearance.setDark(false);
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
    // The lambda captures the local reported vector, so it must stop receiving signals from the
    // shared object before this test ends.
    QObject::disconnect(connection);
}

} // namespace
} // namespace sashwright
