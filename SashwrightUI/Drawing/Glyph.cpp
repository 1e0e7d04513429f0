/*
 * Builds the monochrome glyphs as painter paths and either wraps them in a QIconEngine that
 * redraws on every paint or renders them once into an image. Each draw function gets a box in
 * logical units and the device pixels per logical unit; the mark uses that figure to choose
 * between the `oneX` and `twoX` presets, while the layout pictures ignore it. Both designs are
 * y-up and are turned into QPainter's y-down space, by `flipped` or by a flipping transform. The
 * paths are filled with the winding rule, with holes wound the other way through `paths::ring`.
 */
#include "SashwrightUI/Drawing/Glyph.h"

#include "SashwrightUI/Drawing/Paths.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace sashwright {

// Fields in order: frame, frameWeight, radius, strakelWeight, strakelX, transomY. `twoX` sits on
// half units with a 1.5-unit frame, which is 3 pixels at two pixels per unit.
const Glyph::Mark Glyph::Mark::oneX{QRectF(1, 1, 16, 14), 1.0, 3.5, 1, 9, 8.0};
const Glyph::Mark Glyph::Mark::twoX{QRectF(0.5, 0.5, 17, 15), 1.5, 4.0, 1, 9, 7.5};

const Glyph::Mark& Glyph::Mark::forScale(double scale) {
    // For example, 1.5 pixels per unit still takes `oneX`.
    return scale < 2 ? oneX : twoX;
}

namespace {

// The designs measure y upwards from the bottom edge; QPainter measures it downwards from
// the top. `top + bottom` of the box being drawn in turns one into the other.
QRectF flipped(const QRectF& upwards, double topPlusBottom) {
    // With a box from 0 to 16, a y-up rect at y 1 with height 14 becomes y 16 − 1 − 14 = 1.
    return {upwards.x(), topPlusBottom - upwards.y() - upwards.height(), upwards.width(), upwards.height()};
}

// The device pixels one logical unit covers where `painter` draws now.
double deviceScale(const QPainter& painter) {
    // With a degenerate transform, m11 is 0; falling back to 2 makes the mark choose `twoX`.
    const double scale = std::abs(painter.deviceTransform().m11());
    return scale > 0 ? scale : 2;
}

// Draws a glyph path in the tint's colours whenever Qt asks for the icon.
class GlyphEngine final : public QIconEngine {
public:
    // Answers the path for a box in logical units and the device pixels per logical unit.
    using Draw = std::function<QPainterPath(const QRectF& box, double scale)>;

    GlyphEngine(Draw draw, QSize natural, Glyph::Tint tint)
        : draw_(std::move(draw)), natural_(natural), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(mode == QIcon::Selected ? tint_.selected : tint_.normal);
        // The current opacity is multiplied, not replaced, so any fade the caller set is kept.
        if (tint_.dimmed || mode == QIcon::Disabled) {
            painter->setOpacity(painter->opacity() * Glyph::dimmedOpacity);
        }
        painter->drawPath(draw_(QRectF(rect), deviceScale(*painter)));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` counts device pixels; the pixmap carries `scale` as its device-pixel ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap result(size);
        result.setDevicePixelRatio(scale);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        // Painting at the logical size on a pixmap with ratio `scale` makes the painter's device
        // transform report `scale`. So a 36 × 32 request at scale 2 draws an 18 × 16 box and the
        // mark takes `twoX`.
        paint(&painter, QRect(QPoint(0, 0), (QSizeF(size) / scale).toSize()), mode, state);
        return result;
    }

    // The path scales to any box, so every requested size is honoured exactly.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {natural_}; }

    QIconEngine* clone() const override { return new GlyphEngine(*this); }

    QString key() const override { return QStringLiteral("sashwright.glyph"); }

private:
    Draw draw_;
    QSize natural_;
    Glyph::Tint tint_;
};

// The bitmap is rounded up to whole pixels: 18 × 16 points at 1.5 gives 27 × 24.
QImage render(QSizeF points, double scale, const QColor& color,
              const std::function<QPainterPath(const QRectF&, double)>& draw) {
    QImage image(QSize(static_cast<int>(std::ceil(points.width() * scale)),
                       static_cast<int>(std::ceil(points.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(draw(QRectF(QPointF(0, 0), points), scale));
    return image;
}

} // namespace

QPainterPath Glyph::markPath(const QRectF& rect, const Mark& mark) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // The size of one design unit, as large as still fits: a 36 × 36 rect gives min(36/16, 36/18)
    // = 2.
    const double u = std::min(rect.height() / markHeight, rect.width() / markWidth);
    // An empty or inverted rect yields an empty path.
    if (u <= 0) {
        return path;
    }
    const double flip = rect.top() + rect.bottom();
    const double ox = rect.center().x() - markWidth / 2 * u;
    const double oy = rect.center().y() - markHeight / 2 * u;

    const QRectF outer(ox + u * mark.frame.x(), oy + u * mark.frame.y(), u * mark.frame.width(),
                       u * mark.frame.height());
    const double weight = u * mark.frameWeight;
    const QRectF inner = outer.adjusted(weight, weight, -weight, -weight);
    // The inner corner radius is reduced by the frame weight to stay concentric, but never goes
    // below 0.
    path.addPath(paths::ring(flipped(outer, flip), u * mark.radius, flipped(inner, flip),
                             std::max(u * mark.radius - weight, 0.0)));

    const double barX = ox + u * mark.strakelX;
    const double barWeight = u * mark.strakelWeight;
    path.addRect(flipped(QRectF(barX, inner.top(), barWeight, inner.height()), flip));
    const double transomX = barX + barWeight;
    // The transom runs from the bar's right edge to the frame's inner edge, at the bar's weight.
    path.addRect(flipped(QRectF(transomX, oy + u * mark.transomY, inner.right() - transomX, barWeight), flip));
    return path;
}

QPainterPath Glyph::layoutPath(const QRectF& rect, Layout layout) {
    // Drawn in the design box, y upwards, then fitted into `rect`.
    QPainterPath design;
    design.setFillRule(Qt::WindingFill);
    const QRectF box(0, 0, layoutWidth, layoutHeight);
    // Outer 0.5–16.5 and inner 1.5–15.5 in x: the frame is one unit wide.
    const QRectF outer = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    design.addPath(paths::ring(outer, 3, inner, 2));

    const double g = 1;
    auto vertical = [&](double x) { design.addRect(QRectF(x, inner.top(), g, inner.height())); };
    // `rows` rows from x = `from` to the right edge: rows - 1 bars between them.
    auto rows = [&](int count, double from) {
        // Height of each row once the bars are taken out: for three rows, (14 − 3 − 2) / 3 = 3, so
        // the bars start 3 and 7 above the inner bottom.
        const double share = (inner.height() - (count - 1) * g) / count;
        for (int i = 1; i < count; ++i) {
            design.addRect(QRectF(from, inner.top() + i * share + (i - 1) * g, inner.right() - from, g));
        }
    };
    switch (layout) {
    case Layout::grid:
        // (14 − 1) × 0.5 = 6.5 puts the bar at x 8, centred in the 17-unit box.
        vertical(inner.left() + (inner.width() - 1) * 0.5);
        rows(2, inner.left());
        break;
    case Layout::columns: {
        // (15.5 − 1.5 − 2) / 3 = 4 gives bars at 5.5 and 10.5, with three 4-unit columns.
        const double s = (inner.right() - inner.left() - 2) / 3;
        vertical(inner.left() + s);
        vertical(inner.left() + 2 * s + 1);
        break;
    }
    case Layout::rows:
        rows(3, inner.left());
        break;
    case Layout::side: {
        // round(13 × 0.6) = 8 puts the bar at 9.5; only the part to its right is split into two
        // rows.
        const double x = inner.left() + std::round((inner.width() - 1) * 0.6);
        vertical(x);
        rows(2, x + g);
        break;
    }
    }

    const double u = std::min(rect.width() / layoutWidth, rect.height() / layoutHeight);
    QTransform fit;
    // Applied to points from the last call back: the design centre moves to the origin, is scaled
    // with y flipped, and then moves to the rect's centre.
    fit.translate(rect.center().x(), rect.center().y());
    fit.scale(u, -u);
    fit.translate(-layoutWidth / 2, -layoutHeight / 2);
    return fit.map(design);
}

QIcon Glyph::menuBar(const Tint& tint) {
    auto draw = [](const QRectF& box, double scale) {
        // `scale · u` is device pixels per design unit: at the natural 18 × 16 size on a two-pixel
        // screen it is 2, which picks `twoX`.
        const double u = std::min(box.height() / markHeight, box.width() / markWidth);
        return markPath(box, Mark::forScale(scale * u));
    };
    return QIcon(new GlyphEngine(draw, QSize(static_cast<int>(markWidth), static_cast<int>(markHeight)), tint));
}

QIcon Glyph::layout(Layout layout, const Tint& tint) {
    auto draw = [layout](const QRectF& box, double) { return layoutPath(box, layout); };
    return QIcon(
        new GlyphEngine(draw, QSize(static_cast<int>(layoutWidth), static_cast<int>(layoutHeight)), tint));
}

QImage Glyph::menuBarImage(double scale, const QColor& color) {
    return render(QSizeF(markWidth, markHeight), scale, color,
                  [](const QRectF& box, double pixels) { return markPath(box, Mark::forScale(pixels)); });
}

QImage Glyph::layoutImage(Layout layout, double scale, const QColor& color) {
    return render(QSizeF(layoutWidth, layoutHeight), scale, color,
                  [layout](const QRectF& box, double) { return layoutPath(box, layout); });
}

} // namespace sashwright
