#include "Platforms/Linux/LinuxPlatform.h"

#include "Platform/AtomicFile.h"
#include "Platform/InMemoryPreferences.h"
#include "Platforms/Linux/JsonFilePreferences.h"
#include "Platforms/Linux/X11WindowManagerCheck.h"

#include <string>

namespace sashwright {

namespace {

LinuxProcesses::Options processOptions(std::shared_ptr<X11ManagerSelection> claim, const std::string& display) {
    LinuxProcesses::Options options;
    options.instanceClaim = std::move(claim);
    options.trustAnswer = [display] { return LinuxPlatform::displayIsUsable(display); };
    return options;
}

} // namespace

std::unique_ptr<LinuxPlatform> LinuxPlatform::create(const Toolkit& toolkit, LogSink& log, Options options,
                                                     std::string* whyNot) {
    auto connection = X11Connection::open(options.display);
    if (!connection) {
        if (whyNot != nullptr) {
            *whyNot = "cannot connect to the X display " +
                      (options.display.empty() ? std::string("named by DISPLAY") : options.display);
        }
        return nullptr;
    }
    return std::unique_ptr<LinuxPlatform>(
        new LinuxPlatform(toolkit, log, std::move(connection), std::move(options)));
}

LinuxPlatform::LinuxPlatform(const Toolkit& toolkit, LogSink& log, std::unique_ptr<X11Connection> connection,
                             Options options)
    : toolkit_(toolkit), log_(log), connection_(std::move(connection)),
      desktop_(
          std::make_unique<X11Desktop>(*connection_, toolkit.runLoop, toolkit.files, options.pixelsPerPoint)),
      processes_(toolkit.runLoop, processOptions(options.instanceClaim, options.display)) {
    const auto environment = options.environment ? options.environment : XdgPaths::processEnvironment();
    if (auto file = JsonFilePreferences::standardPath(environment)) {
        // A write cut short by a crash leaves its temporary file behind; nothing else will.
        AtomicFile::removeLeftovers(*file);
        preferences_ = std::make_unique<JsonFilePreferences>(*file, &log_);
    } else {
        // Without a home there is nowhere to keep settings: they last for this run.
        Logger(log_, "com.brindlecove.strakel", "preferences")
            .error("neither XDG_CONFIG_HOME nor HOME is set; settings are kept for this run only");
        preferences_ = std::make_unique<InMemoryPreferences>();
    }
    if (auto claim = options.instanceClaim) {
        // Another client took the display's claim: a copy started with the same claim at the
        // same moment won it, and two copies must not tile one display.
        Shell& shell = toolkit.shell;
        LogSink& sink = log_;
        claim->watch(toolkit.files, [&shell, &sink] {
            Logger(sink, "com.brindlecove.strakel", "session")
                .error("another copy of the program took over this display; quitting");
            shell.terminate();
        });
    }
}

LinuxPlatform::~LinuxPlatform() {
    // What the program asked of the server over its life, for whoever measures it.
    const auto& counters = connection_->counters();
    Logger(log_, "com.brindlecove.strakel", "x11")
        .log("exit: " + std::to_string(counters.roundTrips) + " round trip(s), " +
             std::to_string(counters.frameRequests) + " frame request(s)");
}

Platform LinuxPlatform::platform() {
    return Platform{toolkit_.runLoop,
                    desktop_->windows(),
                    desktop_->workspace(),
                    desktop_->displays(),
                    desktop_->input(),
                    processes_,
                    log_,
                    *preferences_,
                    foreignPreferences_,
                    desktop_->hotKeys(),
                    toolkit_.keyEvents,
                    toolkit_.shell};
}

bool LinuxPlatform::displayIsUsable(const std::string& display) {
    return windowManagerRunsOn(display.empty() ? nullptr : display.c_str());
}

} // namespace sashwright
