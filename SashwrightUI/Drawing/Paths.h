#pragma once

#include <QPainterPath>
#include <QRectF>

namespace sashwright::paths {

// A rectangle with rounded corners (square ones for a radius of 0), wound so that it adds to
// the winding number when `solid` and takes away from it otherwise: holes and rings come out
// right under the winding rule whichever way Qt happens to draw a shape.
QPainterPath rounded(const QRectF& rect, double radius, bool solid = true);

// The area between `outer` and `inner` (each with its own corner radius).
QPainterPath ring(const QRectF& outer, double outerRadius, const QRectF& inner, double innerRadius);

} // namespace sashwright::paths
