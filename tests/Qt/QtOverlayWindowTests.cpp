/*
 * Checks QtOverlayWindow, a frameless, click-through window that draws an outline. toScreen()
 * turns a platform frame, whose y runs upwards from the primary display's bottom, into a screen
 * rectangle. shape() masks the window so only the outline band is shown. setFrame(), orderFront()
 * and orderOut() place and show the window, and setStyle() repaints it.
 */
#include "Platforms/Qt/QtOverlayWindow.h"

#include <QImage>

#include <gtest/gtest.h>

namespace sashwright {
namespace {

TEST(QtOverlayWindow, ConvertsPlatformFramesToScreenRectangles) {
    // A tile at y 25, 900 high, on a primary display whose bottom is at 1117, is at
    // platform y 192; on screen it is back at 25.
    EXPECT_EQ(QtOverlayWindow::toScreen(Rect(100, 192, 600, 900), 1117), QRect(100, 25, 600, 900));
    // A display below the primary has negative platform y.
    EXPECT_EQ(QtOverlayWindow::toScreen(Rect(0, -1080, 1920, 1080), 1080), QRect(0, 1080, 1920, 1080));
    // Fractions round outwards so the outline is never clipped.
    EXPECT_EQ(QtOverlayWindow::toScreen(Rect(10.5, 20.25, 100, 50.5), 1000), QRect(10, 929, 101, 51));
}

TEST(QtOverlayWindow, ShapeCoversOnlyTheOutline) {
    OutlineStyle style;
    style.lineWidth = 4;
    style.cornerRadius = 8;
    QRegion shape = QtOverlayWindow::shape(QSize(200, 100), style);
    struct Case {
        QPoint point;
        bool covered;
    };
    // Edge rows and columns 0 to 3 and 196 to 199 are covered, and the inside is not. Corners such
    // as (0, 0) fall outside the 8-pixel rounding.
    const std::vector<Case> cases = {
        {{100, 0}, true},   {{100, 3}, true},   {{100, 5}, false},  {{0, 50}, true}, {{199, 50}, true},
        {{196, 50}, true},  {{195, 50}, false}, {{4, 50}, false},   {{3, 50}, true}, {{100, 99}, true},
        {{100, 50}, false}, {{0, 0}, false},    {{199, 99}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shape.contains(c.point), c.covered) << c.point.x() << "," << c.point.y();
    }
    // Without a line there is nothing to show, but never an empty mask (that shows all).
    style.lineWidth = 0;
    EXPECT_FALSE(QtOverlayWindow::shape(QSize(200, 100), style).isEmpty());
}

TEST(QtOverlayWindow, IsAFramelessClickThroughWindowAboveOthers) {
    // The lambda supplies the primary display's bottom, 1117.
    QtOverlayWindow overlay([] { return std::optional<double>(1117); });
    Qt::WindowFlags flags = overlay.widget().windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(overlay.widget().testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(overlay.widget().testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(QtOverlayWindow, ShowsMovesAndHidesAtTheConvertedFrame) {
    QtOverlayWindow overlay([] { return std::optional<double>(1117); });
    EXPECT_FALSE(overlay.isVisible());
    overlay.setFrame(Rect(100, 192, 600, 900));
    // frame() hands back the platform rectangle unchanged.
    EXPECT_EQ(overlay.frame(), Rect(100, 192, 600, 900));
    overlay.orderFront();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.widget().geometry(), QRect(100, 25, 600, 900));
    EXPECT_EQ(overlay.widget().mask(), QtOverlayWindow::shape(QSize(600, 900), OutlineStyle{}));

    overlay.setFrame(Rect(700, 592, 300, 500));
    // Moving while shown updates both geometry and mask: 1117 - 592 - 500 = 25.
    EXPECT_EQ(overlay.widget().geometry(), QRect(700, 25, 300, 500));
    EXPECT_EQ(overlay.widget().mask(), QtOverlayWindow::shape(QSize(300, 500), OutlineStyle{}));
    overlay.orderOut();
    EXPECT_FALSE(overlay.isVisible());
}

TEST(QtOverlayWindow, PaintsTheOutlineInItsColourAndLeavesTheInsideClear) {
    QtOverlayWindow overlay([] { return std::optional<double>(1000); });
    OutlineStyle style;
    style.color = RGBA{1, 0, 0, 1};
    overlay.setStyle(style);
    // Screen y is 1000 - 800 - 80 = 120, and the window is 120 by 80.
    overlay.setFrame(Rect(0, 800, 120, 80));
    overlay.orderFront();
    QImage image = overlay.widget().grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(120, 80));
    EXPECT_EQ(image.pixelColor(60, 1), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(1, 40), QColor(255, 0, 0));
    // Row 8 at x 60 lies inside the outline and must be transparent.
    EXPECT_EQ(image.pixelColor(60, 40).alpha(), 0);
    EXPECT_EQ(image.pixelColor(60, 8).alpha(), 0);

    style.color = RGBA{0, 0, 1, 1};
    // Restyling repaints the visible window without showing it again.
    overlay.setStyle(style);
    image = overlay.widget().grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.pixelColor(60, 1), QColor(0, 0, 255));
}

} // namespace
} // namespace sashwright
