/*
 * A frameless, input-transparent top-level widget paints a rounded outline, and QtOverlayWindow
 * positions it from platform coordinates. Frame changes go through place, which converts the frame
 * with toScreen against the primary display's bottom edge. Style changes reset the widget's mask
 * and repaint it. outline and shape both start from outlineEdges, so the painted ring and the
 * window mask cover the same area.
 */
#include "Platforms/Qt/QtOverlayWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPolygon>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace sashwright {

namespace {

QColor qColor(const RGBA& color) {
    // Each component is pinned to 0…1 first, so out-of-range colour values never reach Qt.
    auto channel = [](double value) { return std::clamp(value, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(channel(color.red)), static_cast<float>(channel(color.green)),
                            static_cast<float>(channel(color.blue)),
                            static_cast<float>(channel(color.alpha)));
}

} // namespace

class OverlayWidget final : public QWidget {
public:
    OverlayWidget()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle(QStringLiteral("Sashwright Border"));
    }

    void setStyle(const OutlineStyle& style) {
        style_ = style;
        reshape();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The path uses odd-even fill, so only the ring between the outer and inner edges is
        // painted.
        painter.fillPath(QtOverlayWindow::outline(QSizeF(size()), style_), qColor(style_.color));
    }

    void resizeEvent(QResizeEvent*) override { reshape(); }

private:
    // The mask limits the window to the ring; it depends on the size, so a resize recomputes it.
    void reshape() { setMask(QtOverlayWindow::shape(size(), style_)); }

    OutlineStyle style_;
};

QtOverlayWindow::QtOverlayWindow(PrimaryBottom primaryBottom)
    : primaryBottom_(std::move(primaryBottom)), widget_(std::make_unique<OverlayWidget>()) {
    if (!primaryBottom_) {
        // This default asks Qt for the primary screen on each call, so a change of primary screen
        // is picked up at the next placement.
        primaryBottom_ = []() -> std::optional<double> {
            QScreen* primary = QGuiApplication::primaryScreen();
            if (primary == nullptr) {
                return std::nullopt;
            }
            QRect geometry = primary->geometry();
            // The bottom edge is y plus height: a screen at y 0 with height 1080 gives 1080.
            return static_cast<double>(geometry.y()) + geometry.height();
        };
    }
    // Applies the default style so the mask exists before the first show.
    widget_->setStyle(style_);
}

QtOverlayWindow::~QtOverlayWindow() = default;

QWidget& QtOverlayWindow::widget() {
    return *widget_;
}

void QtOverlayWindow::setFrame(const Rect& frame) {
    frame_ = frame;
    place();
    // A hidden overlay is moved but not raised; a visible one is raised again to stay above other
    // windows.
    if (widget_->isVisible()) {
        widget_->raise();
    }
}

void QtOverlayWindow::setStyle(const OutlineStyle& style) {
    // An unchanged style skips the mask recomputation and repaint.
    if (style == style_) {
        return;
    }
    style_ = style;
    widget_->setStyle(style_);
}

bool QtOverlayWindow::isVisible() const {
    return widget_->isVisible();
}

void QtOverlayWindow::orderFront() {
    // Placed before showing so the window first appears at its frame.
    place();
    widget_->show();
    widget_->raise();
}

void QtOverlayWindow::orderOut() {
    widget_->hide();
}

void QtOverlayWindow::place() {
    auto bottom = primaryBottom_();
    // With no screen, or an empty rectangle below, the window keeps its previous geometry.
    if (!bottom) {
        return;
    }
    QRect geometry = toScreen(frame_, *bottom);
    if (geometry.isEmpty()) {
        return;
    }
    if (widget_->geometry() != geometry) {
        widget_->setGeometry(geometry);
    }
}

QRect QtOverlayWindow::toScreen(const Rect& frame, double primaryBottom) {
    // Example: primaryBottom 1080, minY 100 and height 200.5 give top 779.5, so upper 779, lower
    // 980 and height 201; minX 10.2 and maxX 50.7 give left 10 and width 41.
    double top = primaryBottom - (frame.minY() + frame.height());
    double left = std::floor(frame.minX());
    double right = std::ceil(frame.maxX());
    double upper = std::floor(top);
    double lower = std::ceil(top + frame.height());
    return QRect(static_cast<int>(left), static_cast<int>(upper), static_cast<int>(right - left),
                 static_cast<int>(lower - upper));
}

namespace {

// The outline's outer and inner edges. Stroking a rounded rectangle of radius r with width w
// gives an outer edge of radius r + w/2 and an inner one of radius r - w/2 (square when that
// is not positive).
struct OutlineEdges {
    QRectF outer;
    double outerRadius = 0;
    QRectF inner;
    double innerRadius = 0;
};

std::optional<OutlineEdges> outlineEdges(const QSizeF& size, const OutlineStyle& style) {
    double width = style.lineWidth;
    // Written as !(width > 0) so a NaN line width is also rejected.
    if (!(width > 0) || size.width() <= 0 || size.height() <= 0) {
        return std::nullopt;
    }
    double radius = std::max(style.cornerRadius, 0.0);
    OutlineEdges edges;
    edges.outer = QRectF(QPointF(0, 0), size);
    edges.outerRadius = radius + width / 2;
    // Example: width 4 in a 100×50 window gives an inner rectangle of 92×42 at (4, 4).
    edges.inner = edges.outer.adjusted(width, width, -width, -width);
    edges.innerRadius = std::max(radius - width / 2, 0.0);
    return edges;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    // The radius is capped at half the shorter side: a 20×10 rectangle with radius 8 gets 5.
    double limit = std::min(rect.width(), rect.height()) / 2;
    double clamped = std::min(radius, limit);
    path.addRoundedRect(rect, clamped, clamped);
    return path;
}

} // namespace

QPainterPath QtOverlayWindow::outline(const QSizeF& size, const OutlineStyle& style) {
    auto edges = outlineEdges(size, style);
    if (!edges) {
        return {};
    }
    QPainterPath path = roundedRect(edges->outer, edges->outerRadius);
    // When the line is at least half the window's size, the inner rectangle is empty and the
    // outline fills the window.
    if (edges->inner.width() > 0 && edges->inner.height() > 0) {
        path.addPath(roundedRect(edges->inner, edges->innerRadius));
    }
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QRegion QtOverlayWindow::shape(const QSize& size, const OutlineStyle& style) {
    auto edges = outlineEdges(QSizeF(size), style);
    if (!edges) {
        // An empty mask would mean "no shape" and show the whole window.
        return QRegion(0, 0, 1, 1);
    }
    // The mask uses an integer polygon approximation of the curves, so its edges can differ by a
    // pixel from the antialiased painting.
    QRegion region(roundedRect(edges->outer, edges->outerRadius).toFillPolygon().toPolygon());
    if (edges->inner.width() > 0 && edges->inner.height() > 0) {
        region -= QRegion(roundedRect(edges->inner, edges->innerRadius).toFillPolygon().toPolygon());
    }
    return region;
}

} // namespace sashwright
