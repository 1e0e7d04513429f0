/*
 * Turns palette colours into opaque sRGB QColors and keeps the program-wide dark flag that token
 * lookups resolve against; `setDark` signals only real changes, so listeners repaint once per
 * switch.
 */
#include "SashwrightUI/Drawing/Colors.h"

namespace sashwright {

QColor qColor(const Hex& hex) {
    return QColor::fromRgbF(static_cast<float>(hex.red), static_cast<float>(hex.green),
                            static_cast<float>(hex.blue));
}

EffectiveAppearance& EffectiveAppearance::shared() {
    // A function-local static, built the first time it is asked for.
    static EffectiveAppearance appearance;
    return appearance;
}

void EffectiveAppearance::setDark(bool dark) {
    if (dark == dark_) {
        return;
    }
    dark_ = dark;
    Q_EMIT changed(dark);
}

QColor tokenColor(const Palette::Token& token, bool dark) {
    return qColor(token.hex(dark));
}

QColor tokenColor(const Palette::Token& token) {
    return tokenColor(token, EffectiveAppearance::shared().isDark());
}

QColor standingOut(const QColor& background, const QColor& first, const QColor& second) {
    auto hex = [](const QColor& c) { return Hex(c.redF(), c.greenF(), c.blueF()); };
    const Hex behind = hex(background);
    // If both contrasts are equal, `first` wins.
    return behind.contrast(hex(first)) >= behind.contrast(hex(second)) ? first : second;
}

} // namespace sashwright
