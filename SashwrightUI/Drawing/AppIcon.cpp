/*
 * Renders the application icon as square bitmaps and gathers them into a QIcon. `bitmap` prepares
 * a transparent, premultiplied sRGB image and chooses a drawing by size: a flat 16-unit pixel-grid
 * picture for small bitmaps, or a 1024-unit design with gradients, a sheen and shadows for larger
 * ones. Both designs measure y upwards and reach pixels through `designToPixels`. Each soft shadow
 * is filled into its own layer, its alpha blurred by a separable Gaussian, and the layer is drawn
 * back in device pixels. `image` asks `bitmap` for one and two pixels per point.
 */
#include "SashwrightUI/Drawing/AppIcon.h"

#include "SashwrightUI/Drawing/Colors.h"
#include "SashwrightUI/Drawing/Paths.h"
#include "SashwrightUI/Palette.h"

#include <QColorSpace>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sashwright {

namespace {

using Mark = Palette::Mark;

// Both designs measure y upwards; this maps `units` per side onto an n-pixel bitmap.
QTransform designToPixels(double units, int n) {
    // Scales by `s` and flips y around the bitmap's height: with units 16 and n 32, s is 2, design
    // y 0 lands on pixel row 32 and design y 16 on row 0.
    const double s = n / units;
    return QTransform(s, 0, 0, -s, 0, n);
}

using paths::rounded;

// A gradient running down the bounds of `shape` (the top of the design is its largest y).
QLinearGradient downwards(const QRectF& bounds, const QColor& top, const QColor& bottom) {
    // Stop 0 sits at `bounds.bottom()`, the largest design y, which the flipped transform puts at
    // the top of the bitmap; so `top` really appears at the top.
    QLinearGradient gradient(QPointF(bounds.center().x(), bounds.bottom()), QPointF(bounds.center().x(), bounds.top()));
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

// Blurs the alpha of a premultiplied black image in place with a Gaussian of `sigma` pixels.
void blurAlpha(QImage& image, double sigma) {
    // A sigma this small would give a near-identity kernel, so the image is left as it is.
    if (sigma <= 0.1) {
        return;
    }
    // Taps reach three sigmas each way: sigma 12 gives radius 36 and 73 weights.
    const int radius = static_cast<int>(std::ceil(sigma * 3));
    std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double weight = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[static_cast<std::size_t>(i + radius)] = weight;
        sum += weight;
    }
    // Normalised to sum 1, so a flat opaque area keeps alpha 255 after both passes.
    for (double& weight : kernel) {
        weight /= sum;
    }
    const int width = image.width();
    const int height = image.height();
    // Alpha is kept in doubles, so no rounding to 8 bits happens between the two passes.
    std::vector<double> alpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            alpha[static_cast<std::size_t>(y * width + x)] = qAlpha(line[x]);
        }
    }
    std::vector<double> pass(alpha.size());
    // One 1-D pass along an axis. Taps falling outside the image are dropped without
    // renormalising, so edges fade as if the image were surrounded by transparency.
    auto convolve = [&](const std::vector<double>& from, std::vector<double>& to, bool horizontal) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                double total = 0;
                for (int i = -radius; i <= radius; ++i) {
                    const int sx = horizontal ? x + i : x;
                    const int sy = horizontal ? y : y + i;
                    if (sx < 0 || sy < 0 || sx >= width || sy >= height) {
                        continue;
                    }
                    total += kernel[static_cast<std::size_t>(i + radius)] * from[static_cast<std::size_t>(sy * width + sx)];
                }
                to[static_cast<std::size_t>(y * width + x)] = total;
            }
        }
    };
    // Horizontal into `pass`, then vertical back into `alpha`: a 2-D Gaussian at 2·(2r+1) taps per
    // pixel instead of (2r+1)².
    convolve(alpha, pass, true);
    convolve(pass, alpha, false);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = std::clamp(static_cast<int>(std::lround(alpha[static_cast<std::size_t>(y * width + x)])), 0, 255);
            // The layer holds only black, so writing black with the blurred alpha is a valid
            // premultiplied pixel and loses no colour.
            line[x] = qRgba(0, 0, 0, a);
        }
    }
}

// Paints `shape` (design units, through `transform`) as a black shadow at `opacity`, moved
// down by `drop` pixels and blurred by `blur` pixels, the way a shadow under the shape falls.
void shadow(QPainter& painter, const QPainterPath& shape, const QTransform& transform, int n, double opacity,
            double drop, double blur) {
    // The layer is the full bitmap in device pixels, so it can be drawn back at the origin once
    // the transform is reset.
    QImage layer(n, n, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter shadowPainter(&layer);
        shadowPainter.setRenderHint(QPainter::Antialiasing);
        shadowPainter.setTransform(transform);
        shadowPainter.fillPath(shape, Qt::black);
    }
    // `blur` is treated as twice the sigma: at 1024 pixels, the tile's blur of 24 gives sigma 12.
    blurAlpha(layer, blur / 2);
    painter.save();
    // Without the reset, the layer would pass through the flipped design transform again; positive
    // `drop` moves it down the screen.
    painter.resetTransform();
    painter.setOpacity(opacity);
    painter.drawImage(QPointF(0, drop), layer);
    painter.restore();
}

// Each unit is one pixel at 16 pixels, so the flat fills fall on whole pixels. With y upwards, the
// pane at y 8 is the upper right one and the 4 × 7 pane is the full-height left one.
void drawPixelGrid(QPainter& painter, int n) {
    painter.setTransform(designToPixels(16, n));
    painter.fillPath(rounded(QRectF(1, 1, 14, 14), 3), qColor(Mark::graphiteMid));
    painter.fillPath(rounded(QRectF(3, 3, 10, 9), 1.5), qColor(Mark::brassMid));
    for (const QRectF& pane : {QRectF(4, 4, 4, 7), QRectF(9, 8, 3, 3), QRectF(9, 4, 3, 3)}) {
        painter.fillRect(pane, qColor(Mark::paneFlat));
    }
}

void drawLarge(QPainter& painter, int n) {
    const QTransform transform = designToPixels(1024, n);
    // Device pixels per design unit, used to turn the shadow offsets into pixels: at 512 pixels it
    // is 0.5, so the tile shadow drops 6 pixels and blurs 12.
    const double pixel = n / 1024.0;
    painter.setTransform(transform);

    // The tile, its shadow, gradient, sheen and hairline.
    const QRectF bodyRect(100, 100, 824, 824);
    const QPainterPath body = rounded(bodyRect, 185);
    // The shadow is painted first so the tile covers all of it but its soft edge.
    shadow(painter, body, transform, n, 0.32, 12 * pixel, 24 * pixel);
    painter.fillPath(body, qColor(Mark::graphiteBottom));
    painter.fillPath(body, downwards(bodyRect, qColor(Mark::graphiteTop), qColor(Mark::graphiteBottom)));
    painter.save();
    // `fillRect` covers the whole square; the clip keeps the sheen inside the rounded tile.
    painter.setClipPath(body);
    QLinearGradient sheen = downwards(bodyRect, QColor(255, 255, 255, 0), QColor(255, 255, 255, 0));
    // White at 10% along the top edge, fading to nothing 35% of the way down.
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.10f));
    sheen.setColorAt(0.35, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillRect(bodyRect, sheen);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.09f), 3));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 3-unit pen width so the hairline lies just inside the tile's edge, with
    // the radius reduced by the same 1.5 to stay concentric.
    painter.drawPath(rounded(bodyRect.adjusted(1.5, 1.5, -1.5, -1.5), 183.5));
    painter.restore();

    // The window mark: three panes in a frame whose strokes never thin below about 1.5 pixels.
    const double width = n < AppIcon::wideMarkBelow ? 680 : 580;
    // Keeps the 18:16 proportions of the glyph mark: 580 gives about 515.6.
    const double height = width * 16 / 18;
    const QRectF mark(512 - width / 2, 512 - height / 2, width, height);
    // 1638.4 / n units is always 1.6 pixels (pixel = n/1024), so the frame is 46 units from about
    // 36 pixels up and 1.6 pixels below that; the divider works the same way at 1.4 pixels, taking
    // over below about 48 pixels.
    const double frame = std::max(1638.4 / n, 46.0);
    const double divider = std::max(1433.6 / n, 30.0);
    const QRectF inner = mark.adjusted(frame, frame, -frame, -frame);
    // Pane sizes are rounded to whole units. At 1024 pixels with width 580, the inner width is 488
    // and each column is (488 − 30) / 2 = 229.
    const double leftWidth = std::round((inner.width() - divider) / 2);
    const double bottomHeight = std::round((inner.height() - divider) / 2);
    const double rightX = inner.left() + leftWidth + divider;
    // With y upwards, the second pane is the upper right one and takes whatever height the
    // rounding leaves; the third, starting at `inner.top()`, is the lower right.
    const QRectF panes[] = {
        QRectF(inner.left(), inner.top(), leftWidth, inner.height()),
        QRectF(QPointF(rightX, inner.top() + bottomHeight + divider), inner.bottomRight()),
        QRectF(rightX, inner.top(), inner.right() - rightX, bottomHeight),
    };
    for (const QRectF& pane : panes) {
        painter.fillRect(pane, downwards(pane, qColor(Mark::paneTop), qColor(Mark::paneBottom)));
    }

    // The frame is the mark less the panes, except that the panes' outer corners follow the
    // frame's rounding.
    QPainterPath framePath = rounded(mark, 96);
    for (const QRectF& pane : panes) {
        framePath.addPath(rounded(pane, 0, false));
    }
    framePath.addPath(paths::ring(inner, 0, inner, std::max(96 - frame, 0.0)));
    // Painted after the panes, so this shadow falls across them.
    shadow(painter, framePath, transform, n, 0.35, 6 * pixel, 10 * pixel);
    painter.fillPath(framePath, qColor(Mark::brassDeep));
    painter.fillPath(framePath, downwards(mark, qColor(Mark::brassLight), qColor(Mark::brassDeep)));
}

} // namespace

QImage AppIcon::bitmap(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(Qt::transparent);
    // A QPainter cannot begin on an empty image, so a non-positive size returns the transparent
    // image untouched.
    if (pixels <= 0) {
        return image;
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    if (pixels <= largestPixelGridSize) {
        drawPixelGrid(painter, pixels);
    } else {
        drawLarge(painter, pixels);
    }
    return image;
}

QIcon AppIcon::image(int points) {
    QIcon icon;
    // Each pixmap carries its device-pixel ratio, so QIcon can choose the one that matches the
    // screen's scale.
    for (int scale : {1, 2}) {
        QPixmap pixmap = QPixmap::fromImage(bitmap(points * scale));
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace sashwright
