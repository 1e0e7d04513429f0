// The process entry of Sashwright on Linux: X11 for other programs' windows, Qt for its own.

// The live objects come before any Qt header: Qt defines `emit` as a macro, and the live
// objects use it as a name.
#include "SashwrightApp/AppDelegate.h"
#include "SashwrightApp/CommandLine.h"
#include "SashwrightApp/ControlProtocol.h"
#include "SashwrightApp/ControlService.h"
#include "SashwrightApp/Entry.h"
#include "SashwrightStore/ShortcutBindings.h"

#include "Platform/Log.h"
#include "Platforms/Linux/ControlSocket.h"
#include "Platforms/Linux/LinuxPlatform.h"
#include "Platforms/Linux/LinuxProcesses.h"
#include "Platforms/Linux/LinuxWorkspace.h"
#include "Platforms/Linux/StderrLog.h"
#include "Platforms/Linux/X11ManagerSelection.h"
#include "Platforms/Linux/XdgPaths.h"
#include "Platforms/Qt/QtKeyEvents.h"
#include "Platforms/Qt/QtMessageLog.h"
#include "Platforms/Qt/QtRunLoop.h"
#include "Platforms/Qt/QtShell.h"
#include "SashwrightUI/Views/GuidanceView.h"
#include "SashwrightUI/Views/SettingsWindowController.h"

#include <QApplication>
#include <QByteArray>
#include <QScreen>
#include <QSystemTrayIcon>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

using namespace sashwright;

namespace {

// ---- Talking to the running copy ----------------------------------------------------------

// How long a client waits for the running copy's answer.
constexpr double controlTimeout = 10.0;

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The exchange with the copy that runs on `display` for this user.
CommandLine::Send controlSender(const std::string& display) {
    return [display](const std::string& request) -> CommandLine::Exchange {
        using Outcome = CommandLine::Exchange::Outcome;
        if (display.empty()) {
            return {Outcome::failed,
                    "DISPLAY is not set: there is no X display to find the running program on"};
        }
        std::string whyNot;
        const auto directory = ControlSocketPath::directory(XdgPaths::processEnvironment());
        const auto path = ControlSocketPath::forDisplay(directory, display, &whyNot);
        if (!path) {
            return {Outcome::failed, whyNot};
        }
        const auto result = ControlClient::exchange(*path, request, controlTimeout);
        switch (result.outcome) {
        case ControlClient::Outcome::answered:
            return {Outcome::answered, result.text};
        case ControlClient::Outcome::notRunning:
            return {Outcome::notRunning, "no running Sashwright answers on display " + display};
        case ControlClient::Outcome::failed:
            break;
        }
        return {Outcome::failed, result.text};
    };
}

// ---- Starting the program -----------------------------------------------------------------

// What the program needs before the toolkit starts: a display that answers, the display's
// claim, and the control socket. Without a display the toolkit would abort the process.
struct Start {
    std::shared_ptr<X11ManagerSelection> claim;
    std::unique_ptr<ControlServer> control;
    std::string controlProblem;
    std::optional<int> exitStatus;
};

Start prepare() {
    Start start;
    const std::string display = environmentValue("DISPLAY");
    if (display.empty()) {
        std::cerr << CommandLine::noDisplayMessage(!environmentValue("WAYLAND_DISPLAY").empty()) << "\n";
        start.exitStatus = CommandLine::failed;
        return start;
    }
    auto claim = X11ManagerSelection::claim(display);
    switch (claim.outcome) {
    case X11ManagerSelection::Outcome::noDisplay:
        std::cerr << CommandLine::unreachableDisplayMessage(display, claim.whyNot) << "\n";
        start.exitStatus = CommandLine::failed;
        return start;
    case X11ManagerSelection::Outcome::heldElsewhere:
        start.exitStatus = CommandLine::reopenRunning(display, controlSender(display), std::cout, std::cerr);
        return start;
    case X11ManagerSelection::Outcome::claimed:
        break;
    }
    start.claim = std::move(claim.selection);
    // Listening now queues clients that come before the event loop runs.
    std::string whyNot;
    const auto directory = ControlSocketPath::directory(XdgPaths::processEnvironment());
    if (const auto path = ControlSocketPath::forDisplay(directory, display, &whyNot)) {
        ControlServer::Options options;
        options.maxRequestBytes = ControlProtocol::maxRequestBytes;
        start.control = ControlServer::listen(*path, options, &whyNot);
    }
    if (!start.control) {
        start.controlProblem = whyNot;
    }
    return start;
}

} // namespace

int main(int argc, char** argv) {
    const auto arguments = Entry::arguments(argc, argv);

    // The child side of the fresh-process trust check: one question, no toolkit.
    if (auto status = Entry::trustCheckStatus(arguments, [] { return LinuxPlatform::displayIsUsable(); })) {
        return *status;
    }

    // Stock window managers keep Ctrl+Alt with the arrows and digits for themselves.
    ShortcutBindings::useDefaults(ShortcutBindings::x11Defaults());

    // A reader of our output that goes away must not end the program. And children must stay
    // to be waited for, even if whoever started this process had them reaped automatically (an
    // ignored SIGCHLD survives exec): the trust check reads its child's exit status.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGCHLD, SIG_DFL);

    const auto commandLine = CommandLine::parse(arguments);
    switch (commandLine.mode) {
    case CommandLine::Mode::help:
        std::cout << CommandLine::usage();
        return CommandLine::success;
    case CommandLine::Mode::version:
        std::cout << CommandLine::version() << "\n";
        return CommandLine::success;
    case CommandLine::Mode::invalid:
        std::cerr << "sashwright: " << commandLine.error << " (see sashwright --help)\n";
        return CommandLine::usageError;
    case CommandLine::Mode::control:
        return CommandLine::runControl(commandLine.words, controlSender(environmentValue("DISPLAY")),
                                       std::cout, std::cerr);
    case CommandLine::Mode::run:
        break;
    }

    // A second copy asks the first to show itself and ends, before it shows or connects
    // anything of its own.
    auto start = prepare();
    if (start.exitStatus) {
        return *start.exitStatus;
    }

    StderrLog log;
    Logger shellLog(log, "com.brindlecove.strakel", "shell");
    if (!start.control) {
        shellLog.error("no control socket (`sashwright msg` and a second start cannot reach this copy): " +
                       start.controlProblem);
    }
    QtMessageLog::install(log);

    // The tray, the border overlay and the windows live on the same X display as the windows
    // the program arranges.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("xcb"));
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sashwright"));
    QApplication::setDesktopFileName(QString::fromLatin1(LinuxWorkspace::ownBundleID));
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        shellLog.log("no system tray on this display: the program runs without its menu; "
                     "`sashwright msg` controls it (`sashwright msg quit` ends it)");
    }

    QtRunLoop runLoop;
    QtKeyEvents keyEvents;
    QtShell::Options shellOptions;
    shellOptions.appID = LinuxWorkspace::ownBundleID;
    shellOptions.displayName = LinuxWorkspace::ownName;
    shellOptions.executable =
        LinuxProcesses::launchExecutable(LinuxProcesses::runningExecutable(), SASHWRIGHT_INSTALLED_EXECUTABLE)
            .value_or(std::filesystem::path());
    shellOptions.texts = PlatformTexts::x11();
    shellOptions.configHome = XdgPaths::configHome(XdgPaths::processEnvironment());
    shellOptions.guidanceView = GuidanceView::factory();
    QtShell shell(std::move(shellOptions));

    LinuxPlatform::Options platformOptions;
    platformOptions.instanceClaim = start.claim;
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

    AppDelegate::Options options;
    const Platform& platform = backend->platform();
    options.settingsWindow = SettingsWindowController::factory(
        {shell, keyEvents, platform.workspace, platform.foreignPreferences});
    // Without any home directory the learned sizes are kept below the working directory.
    options.minimums = MinimumSizeStore::standard(
        XdgPaths::stateHome(XdgPaths::processEnvironment()).value_or(std::filesystem::path(".local/state")));
    return Entry::main(arguments, platform, std::move(options), [&](AppDelegate& delegate) {
        ControlService control(delegate, backend->platform());
        if (start.control) {
            start.control->serve(runLoop, runLoop, control, log);
        }
        const int status = QApplication::exec();
        // Nothing may reach the delegate once the loop is done.
        start.control.reset();
        return status;
    });
}
