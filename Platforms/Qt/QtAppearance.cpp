#include "Platforms/Qt/QtAppearance.h"

#include <QApplication>
#include <QStyle>

namespace sashwright {

namespace {

QPalette darkPalette() {
    QPalette palette;
    const QColor window(0x2b, 0x2a, 0x28);
    const QColor base(0x1f, 0x1e, 0x1c);
    const QColor text(0xec, 0xe8, 0xe1);
    const QColor disabled(0x8a, 0x86, 0x80);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0xb0, 0x8d, 0x57));
    palette.setColor(QPalette::HighlightedText, QColor(0x1f, 0x1e, 0x1c));
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return palette;
}

} // namespace

QPalette paletteFor(std::optional<InterfaceStyle> style) {
    if (!style) {
        return QApplication::style() != nullptr ? QApplication::style()->standardPalette() : QPalette();
    }
    if (*style == InterfaceStyle::dark) {
        return darkPalette();
    }
    // Qt's built-in palette is a light one.
    return QPalette(QColor(0xef, 0xef, 0xef));
}

} // namespace sashwright
