/*
 * Builds rounded rectangles wound in a chosen direction, found from their signed area, and rings
 * that pair a solid outer shape with a reversed inner hole.
 */
#include "SashwrightUI/Drawing/Paths.h"

#include <QPolygonF>

namespace sashwright::paths {

namespace {

double signedArea(const QPainterPath& path) {
    // Shoelace formula over the flattened outline; the index wraps so the last edge closes the
    // polygon.
    const QPolygonF polygon = path.toFillPolygon();
    double twice = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return twice / 2;
}

} // namespace

QPainterPath rounded(const QRectF& rect, double radius, bool solid) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (radius > 0) {
        path.addRoundedRect(rect, radius, radius);
    } else {
        path.addRect(rect);
    }
    // Solid shapes run with a positive area, holes the other way.
    if ((signedArea(path) > 0) != solid) {
        path = path.toReversed();
    }
    return path;
}

QPainterPath ring(const QRectF& outer, double outerRadius, const QRectF& inner, double innerRadius) {
    QPainterPath path = rounded(outer, outerRadius);
    // Wound against the outer shape, so the winding number drops to zero inside `inner`.
    path.addPath(rounded(inner, innerRadius, false));
    return path;
}

} // namespace sashwright::paths
