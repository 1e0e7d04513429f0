/*
 * Builds a Qt palette from the program's colour tokens in their light or dark variant, so Qt
 * widgets draw with the same colours as the rest of the interface.
 */
#include "Platforms/Qt/QtAppearance.h"

#include "SashwrightUI/Drawing/Colors.h"
#include "SashwrightUI/Palette.h"

namespace sashwright {

QPalette paletteFor(std::optional<InterfaceStyle> style) {
    // An explicit style wins; without one, the shared effective appearance decides.
    const bool dark = style ? *style == InterfaceStyle::dark : EffectiveAppearance::shared().isDark();
    auto token = [dark](const Palette::Token& t) { return tokenColor(t, dark); };

    // Bevels and frames are derived from the surface colour; the roles a widget draws its
    // text, fields and selection with come from the tokens.
    QPalette palette(token(Palette::surface), token(Palette::background));
    const QColor ink = token(Palette::ink);
    const QColor secondary = token(Palette::inkSecondary);
    palette.setColor(QPalette::Window, token(Palette::background));
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, token(Palette::surface));
    palette.setColor(QPalette::AlternateBase, token(Palette::background));
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Button, token(Palette::surface));
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::ToolTipBase, token(Palette::surface));
    palette.setColor(QPalette::ToolTipText, ink);
    palette.setColor(QPalette::PlaceholderText, secondary);
    palette.setColor(QPalette::Highlight, token(Palette::brass));
    palette.setColor(QPalette::HighlightedText, token(Palette::onBrass));
    palette.setColor(QPalette::Link, token(Palette::brass));
    palette.setColor(QPalette::Mid, token(Palette::line));
    // Only the Disabled group changes for these roles, so disabled text uses the secondary ink
    // while active and inactive text keep the main ink.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, secondary);
    }
    return palette;
}

} // namespace sashwright
