#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

// The views need an application object; the offscreen platform lets them run without a
// display server.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    qputenv("QT_LOGGING_RULES", QByteArray("sashwright.*=false;qt.qpa.*=false"));
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
