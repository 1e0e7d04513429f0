#include "SashwrightUI/Drawing/Glyph.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sashwright {
namespace {

struct Pixel {
    int x;
    int y;
};

std::string describe(const Pixel& p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// Pixels are counted from the top-left corner, as on screen.
void expectInked(const QImage& image, const std::vector<Pixel>& inked, const std::vector<Pixel>& clear,
                 const std::string& what) {
    for (const Pixel& p : inked) {
        EXPECT_GE(qAlpha(image.pixel(p.x, p.y)), 250) << what << " should be drawn at " << describe(p);
    }
    for (const Pixel& p : clear) {
        EXPECT_LE(qAlpha(image.pixel(p.x, p.y)), 5) << what << " should be clear at " << describe(p);
    }
}

TEST(GlyphTest, MenuBarMarkHasThePresetsLinesAtOneAndTwoPixelsPerPoint) {
    struct Case {
        double scale;
        QSize pixels;
        std::vector<Pixel> inked;
        std::vector<Pixel> clear;
    };
    const std::vector<Case> cases = {
        // Frame 1 pixel from every edge and 1 wide; bar at x 9; transom one pixel above the
        // middle row (the design's y 8 counts upwards); the left pane spans the full height.
        {1,
         {18, 16},
         {{1, 8}, {16, 8}, {5, 1}, {5, 14}, {9, 3}, {9, 12}, {12, 7}, {15, 7}},
         {{0, 8}, {17, 8}, {2, 8}, {5, 8}, {8, 3}, {10, 3}, {12, 6}, {12, 8}, {5, 0}, {5, 15}}},
        // Frame from half a point in, 1.5 points (3 pixels) wide; transom at 7.5 points.
        {2,
         {36, 32},
         {{1, 16}, {2, 16}, {3, 16}, {32, 16}, {34, 16}, {10, 1}, {10, 3}, {18, 10}, {19, 10}, {25, 15}, {25, 16}},
         {{0, 16}, {4, 16}, {31, 10}, {35, 16}, {10, 0}, {10, 4}, {17, 10}, {20, 10}, {25, 14}, {25, 17}}},
    };
    for (const Case& c : cases) {
        const QImage image = Glyph::menuBarImage(c.scale, Qt::black);
        ASSERT_EQ(image.size(), c.pixels) << "scale " << c.scale;
        EXPECT_EQ(image.devicePixelRatio(), c.scale);
        expectInked(image, c.inked, c.clear, "mark at scale " + std::to_string(c.scale));
    }
}

TEST(GlyphTest, MenuBarIconPicksThePresetForTheScaleItIsDrawnAt) {
    const QIcon icon = Glyph::menuBar({Qt::black, Qt::white, false});
    const QImage one = icon.pixmap(QSize(18, 16), 1.0).toImage();
    const QImage two = icon.pixmap(QSize(18, 16), 2.0).toImage();
    ASSERT_EQ(two.size(), QSize(36, 32));
    EXPECT_EQ(one, Glyph::menuBarImage(1, Qt::black).convertToFormat(one.format()));
    // The two-pixel preset starts half a point further out than the other would when scaled.
    EXPECT_GE(qAlpha(two.pixel(1, 16)), 250);
    EXPECT_GE(qAlpha(two.pixel(3, 16)), 250);
    EXPECT_LE(qAlpha(two.pixel(4, 16)), 5);
}

TEST(GlyphTest, LayoutGlyphsHaveTheirBarsWhereTheDesignPutsThem) {
    // Points in the 17 × 14 box, y downwards. Inner area: x 1.5…15.5, y 1.5…12.5.
    struct Case {
        Layout layout;
        std::vector<QPointF> inside;
        std::vector<QPointF> outside;
    };
    const std::vector<Case> cases = {
        {Layout::grid, {{8.5, 3}, {3, 7}, {13, 7}}, {{7.9, 3}, {9.1, 3}, {3, 6.4}, {3, 7.6}}},
        {Layout::columns, {{6, 3}, {11, 10}}, {{5.4, 3}, {6.6, 3}, {10.4, 3}, {11.6, 3}, {8, 7}}},
        {Layout::rows, {{3, 5}, {13, 9}}, {{3, 4.4}, {3, 5.6}, {3, 8.4}, {3, 9.6}, {8, 7}}},
        // The bar sits at 1.5 + round(13 × 0.6) = 9.5; only the right part is split.
        {Layout::side, {{10, 3}, {10, 11}, {13, 7}}, {{9.4, 3}, {10.6, 3}, {5, 7}, {13, 6.4}, {13, 7.6}}},
    };
    const QRectF box(0, 0, 17, 14);
    for (const Case& c : cases) {
        const QPainterPath path = Glyph::layoutPath(box, c.layout);
        const std::string name(rawValue(c.layout));
        // The ring: outer edge half a point in, one point wide.
        EXPECT_EQ(path.boundingRect(), QRectF(0.5, 0.5, 16, 13)) << name;
        for (const QPointF& p : {QPointF(1, 7), QPointF(16, 7), QPointF(8.5, 1), QPointF(4, 13)}) {
            EXPECT_TRUE(path.contains(p)) << name << " ring at " << p.x() << ", " << p.y();
        }
        for (const QPointF& p : {QPointF(0.4, 4), QPointF(1.6, 4), QPointF(4, 1.6), QPointF(4, 12.4)}) {
            EXPECT_FALSE(path.contains(p)) << name << " outside the ring at " << p.x() << ", " << p.y();
        }
        for (const QPointF& p : c.inside) {
            EXPECT_TRUE(path.contains(p)) << name << " bar at " << p.x() << ", " << p.y();
        }
        for (const QPointF& p : c.outside) {
            EXPECT_FALSE(path.contains(p)) << name << " pane at " << p.x() << ", " << p.y();
        }
    }
}

TEST(GlyphTest, SideLayoutRendersCrispAtTwoPixelsPerPoint) {
    const QImage image = Glyph::layoutImage(Layout::side, 2, Qt::black);
    ASSERT_EQ(image.size(), QSize(34, 28));
    // Ring pixels 1–2, bar pixels 19–20, the right part split at pixel rows 13–14.
    expectInked(image, {{1, 14}, {2, 14}, {19, 5}, {20, 22}, {25, 13}, {25, 14}},
                {{0, 14}, {3, 14}, {18, 5}, {21, 5}, {10, 14}, {25, 12}, {25, 15}}, "side glyph");
}

TEST(GlyphTest, IconsDrawInTheirTintAndDimmed) {
    const QColor ink(0x26, 0x28, 0x2C);
    const QColor highlighted(0xFC, 0xFB, 0xF8);
    auto pixelOf = [](const QIcon& icon, QIcon::Mode mode) {
        return icon.pixmap(QSize(17, 14), 2.0, mode).toImage().pixelColor(2, 14);
    };
    const QIcon layout = Glyph::layout(Layout::grid, {ink, highlighted, false});
    EXPECT_EQ(pixelOf(layout, QIcon::Normal), ink);
    EXPECT_EQ(pixelOf(layout, QIcon::Selected), highlighted);
    EXPECT_NEAR(pixelOf(layout, QIcon::Disabled).alphaF(), Glyph::dimmedOpacity, 0.01);
    const QIcon dimmed = Glyph::layout(Layout::grid, {ink, highlighted, true});
    EXPECT_NEAR(pixelOf(dimmed, QIcon::Normal).alphaF(), Glyph::dimmedOpacity, 0.01);
}

TEST(GlyphTest, MarkScalesToTheBoxItIsDrawnIn) {
    // A square tray slot: the design box is centred and scaled by its width.
    const QPainterPath path = Glyph::markPath(QRectF(0, 0, 36, 36), Glyph::Mark::twoX);
    const QRectF bounds = path.boundingRect();
    EXPECT_DOUBLE_EQ(bounds.width(), 34);
    EXPECT_DOUBLE_EQ(bounds.height(), 30);
    EXPECT_EQ(bounds.center(), QPointF(18, 18));
    EXPECT_TRUE(Glyph::markPath(QRectF(0, 0, 0, 16), Glyph::Mark::oneX).isEmpty());
}

} // namespace
} // namespace sashwright
