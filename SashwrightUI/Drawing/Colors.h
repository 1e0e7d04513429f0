#pragma once

#include "SashwrightUI/Palette.h"

#include <QColor>
#include <QObject>

namespace sashwright {

// A palette colour as Qt paints it: sRGB, opaque.
QColor qColor(const Hex& hex);

// Whether the program's own surfaces are drawn dark now. The shell sets it from the user's
// choice, or from the desktop's preference while the program follows the desktop; widgets
// resolve palette tokens through it when they paint, so a change needs only a repaint.
// Main thread only.
class EffectiveAppearance final : public QObject {
    Q_OBJECT

public:
    // The one the program draws with.
    static EffectiveAppearance& shared();

    bool isDark() const { return dark_; }
    // Emits `changed` only when the value changes.
    void setDark(bool dark);

Q_SIGNALS:
    void changed(bool dark);

private:
    bool dark_ = false;
};

// The token's value for an appearance.
QColor tokenColor(const Palette::Token& token, bool dark);
// The token's value for the shared appearance.
QColor tokenColor(const Palette::Token& token);

// Of two colours, the one with the greater contrast to `background`.
QColor standingOut(const QColor& background, const QColor& first, const QColor& second);

} // namespace sashwright
