// The process entry of Sashwright on Linux: X11 for other programs' windows, Qt for its own.

// The live objects come before any Qt header: Qt defines `emit` as a macro, and the live
// objects use it as a name.
#include "SashwrightApp/AppDelegate.h"
#include "SashwrightApp/Entry.h"

#include "Platform/Log.h"
#include "Platforms/Linux/LinuxPlatform.h"
#include "Platforms/Linux/LinuxProcesses.h"
#include "Platforms/Linux/LinuxWorkspace.h"
#include "Platforms/Linux/SingleInstanceLock.h"
#include "Platforms/Linux/StderrLog.h"
#include "Platforms/Qt/QtKeyEvents.h"
#include "Platforms/Qt/QtRunLoop.h"
#include "Platforms/Qt/QtShell.h"

#include <QApplication>
#include <QByteArray>
#include <QScreen>

#include <csignal>
#include <memory>
#include <string>

using namespace sashwright;

int main(int argc, char** argv) {
    const auto arguments = Entry::arguments(argc, argv);

    // The child side of the fresh-process trust check: one question, no toolkit.
    if (auto status = Entry::trustCheckStatus(arguments, [] { return LinuxPlatform::displayIsUsable(); })) {
        return *status;
    }

    // A second copy ends quietly, before it shows or connects anything.
    auto instanceLock = std::make_shared<SingleInstanceLock>();
    if (!instanceLock->claim()) {
        return Entry::anotherInstanceStatus;
    }

    // A log reader that goes away must not end the program. And children must stay to be
    // waited for, even if whoever started this process had them reaped automatically (an
    // ignored SIGCHLD survives exec): the trust check reads its child's exit status.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGCHLD, SIG_DFL);
    StderrLog log;

    // The tray, the border overlay and the windows live on the same X display as the windows
    // the program arranges.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("xcb"));
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sashwright"));
    QApplication::setDesktopFileName(QString::fromLatin1(LinuxWorkspace::ownBundleID));

    QtRunLoop runLoop;
    QtKeyEvents keyEvents;
    QtShell::Options shellOptions;
    shellOptions.appID = LinuxWorkspace::ownBundleID;
    shellOptions.displayName = LinuxWorkspace::ownName;
    shellOptions.executable = LinuxProcesses::runningExecutable().value_or(std::filesystem::path());
    shellOptions.texts = PlatformTexts::x11();
    QtShell shell(std::move(shellOptions));

    LinuxPlatform::Options platformOptions;
    platformOptions.instanceLock = instanceLock;
    // A point is as many pixels as Qt draws the program's own windows with (Xft.dpi,
    // QT_SCALE_FACTOR): tiles, gaps and the border then grow alike on a high-resolution desktop.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        platformOptions.pixelsPerPoint = primary->devicePixelRatio();
    }
    std::string whyNot;
    auto backend =
        LinuxPlatform::create({runLoop, runLoop, keyEvents, shell}, log, std::move(platformOptions), &whyNot);
    if (!backend) {
        Logger(log, "com.brindlecove.strakel", "session").error(whyNot);
        return 1;
    }

    return Entry::main(arguments, backend->platform(), AppDelegate::Options{},
                       [](AppDelegate&) { return QApplication::exec(); });
}
