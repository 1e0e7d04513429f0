// sashwright-render-icon: writes the program's icon as PNG files for the hicolor icon theme,
// drawn by the same code that draws it inside the program, so the installed icons and the
// program's own windows always agree.
//
//   sashwright-render-icon <directory> <icon name> <size>...
//
// writes <directory>/hicolor/<size>x<size>/apps/<icon name>.png for each size in pixels.

#include "SashwrightUI/Drawing/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The icon at `pixels` × `pixels` device pixels.
QImage renderIcon(int pixels) {
    return sashwright::AppIcon::bitmap(pixels);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: sashwright-render-icon <directory> <icon name> <size>...\n");
        return 2;
    }
    // Drawing needs no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString directory = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int index = 3; index < argc; ++index) {
        char* end = nullptr;
        const long pixels = std::strtol(argv[index], &end, 10);
        if (end == argv[index] || *end != '\0' || pixels < 1 || pixels > 4096) {
            std::fprintf(stderr, "sashwright-render-icon: '%s' is not a size in pixels\n", argv[index]);
            return 2;
        }
        const QString size = QString::number(pixels);
        const QString folder = directory + "/hicolor/" + size + "x" + size + "/apps";
        const QImage image = renderIcon(static_cast<int>(pixels));
        if (image.width() != pixels || image.height() != pixels || !QDir().mkpath(folder) ||
            !image.save(folder + "/" + name + ".png", "PNG")) {
            std::fprintf(stderr, "sashwright-render-icon: could not write the %ld-pixel icon in %s\n", pixels,
                         folder.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
