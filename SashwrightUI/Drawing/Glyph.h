#pragma once

#include "SashwrightCore/Identifiers.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

namespace sashwright {

// The monochrome glyphs: the window mark of the status item and one small picture per layout
// for the menu. Each is a path filled in one colour, drawn afresh at whatever size and
// device-pixel ratio it is asked for; nothing comes from image files.
class Glyph {
public:
    // The window mark's geometry in an 18 × 16 unit design box whose y grows upwards: a frame
    // with a full-height left pane and a right part split in two by a transom.
    struct Mark {
        QRectF frame;
        double frameWeight = 1;
        double radius = 0;
        double strakelWeight = 1;
        double strakelX = 9;
        double transomY = 8;

        // Lines on whole pixels where a unit is one pixel, and heavier ones where it is two.
        static const Mark oneX;
        static const Mark twoX;
        // The preset for `scale` device pixels per unit.
        static const Mark& forScale(double scale);
    };

    static constexpr double markWidth = 18;
    static constexpr double markHeight = 16;
    static constexpr double layoutWidth = 17;
    static constexpr double layoutHeight = 14;
    // What assistive technology calls the status item's picture.
    static constexpr const char* menuBarDescription = "Sashwright";
    // The opacity of a dimmed or disabled glyph.
    static constexpr double dimmedOpacity = 0.4;

    // The mark's design box centred in `rect` at the largest size that fits, as a path in
    // QPainter's coordinates (y down), filled with the winding rule.
    static QPainterPath markPath(const QRectF& rect, const Mark& mark);
    // The layout picture in its 17 × 14 point box, centred in `rect` and scaled to fit (at
    // exactly that size its lines are one point wide, on the half points the design gives).
    static QPainterPath layoutPath(const QRectF& rect, Layout layout);

    // The colours of a glyph: `normal`, `selected` where a highlighted menu row draws it, and
    // all of it at `dimmedOpacity` when `dimmed` (the disabled mode is dimmed too).
    struct Tint {
        QColor normal = Qt::black;
        QColor selected = Qt::white;
        bool dimmed = false;
    };

    // Icons that draw the glyph on demand: the mark picks its preset from the device pixels
    // per unit of every paint.
    static QIcon menuBar(const Tint& tint);
    static QIcon layout(Layout layout, const Tint& tint);

    // One picture of the glyph at its own size in points, `scale` pixels per point, carrying
    // that device-pixel ratio.
    static QImage menuBarImage(double scale, const QColor& color);
    static QImage layoutImage(Layout layout, double scale, const QColor& color);
};

} // namespace sashwright
