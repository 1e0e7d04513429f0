/*
 * Turns the process arguments into a mode (help, version, a control command, an error, or the
 * default when no arguments are given), and runs the client side of talking to a copy that is
 * already running. runControl sends a parsed request and maps the result to an exit status.
 * reopenRunning asks the running copy to open its window. The Send function passed in by the
 * caller does the actual exchange. All messages are prefixed with the program name.
 */
#include "SashwrightApp/CommandLine.h"

#include "SashwrightApp/ControlProtocol.h"

#include <ostream>

#ifndef SASHWRIGHT_VERSION
// Used when the build does not define a version.
#define SASHWRIGHT_VERSION "unknown"
#endif

namespace sashwright {

namespace {

constexpr const char* programName = "sashwright";

bool isOneOf(const std::string& argument, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (argument == name) {
            return true;
        }
    }
    return false;
}

CommandLine invalid(std::string error) {
    CommandLine line;
    line.mode = CommandLine::Mode::invalid;
    line.error = std::move(error);
    return line;
}

} // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
    CommandLine line;
    // arguments[0] is the program's own path, so with nothing after it the default-constructed
    // line is returned.
    if (arguments.size() <= 1) {
        return line;
    }
    const std::string& first = arguments[1];
    // Safe because at least two arguments exist here. For example, {"sashwright", "msg", "layout",
    // "grid"} gives control mode with words {"layout", "grid"}.
    const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
    // Help and version ignore any further arguments.
    if (isOneOf(first, {"--help", "-h", "help"})) {
        line.mode = Mode::help;
    } else if (isOneOf(first, {"--version", "-V", "version"})) {
        line.mode = Mode::version;
    } else if (first == "msg") {
        if (rest.empty()) {
            return invalid("'msg' needs a command");
        }
        line.mode = Mode::control;
        line.words = rest;
    } else if (first == "query") {
        if (!rest.empty()) {
            return invalid("'query' takes no arguments");
        }
        line.mode = Mode::control;
        // Stored as the single word "query", so runControl parses it the same way as words given
        // after msg.
        line.words = {"query"};
    } else {
        // A leading dash picks the wording: "--foo" gives "unknown option '--foo'", and "foo"
        // gives "unknown command 'foo'".
        return invalid((first.starts_with("-") ? "unknown option '" : "unknown command '") + first + "'");
    }
    return line;
}

std::string CommandLine::version() {
    return std::string(programName) + " " + SASHWRIGHT_VERSION;
}

std::string CommandLine::usage() {
    return R"(Usage: sashwright               run (one copy per X display; a second start opens the settings)
       sashwright msg COMMAND    tell the running copy to do something
       sashwright query          print the running copy's state as JSON
       sashwright --help | --version

Sashwright keeps the ordinary windows of an X11 desktop tiled, per monitor, in a grid,
columns, rows, or a main tile beside a column. It runs beside the window manager with an
icon in the system tray.

Commands (sashwright msg ...):
  layout grid|columns|rows|side [DISPLAY]   lay out a display (default: under the pointer)
  side-width half|threeFifths|twoThirds [DISPLAY]
                                            share of the main tile; switches to side
  swap left|right|up|down                   swap the focused window with its neighbour
  make-main                                 make the focused window the main tile
  focus                                     toggle focus mode (one window fills the display)
  pause | resume | toggle-pause             stop or restart tiling
  exclude APP | include APP                 leave an application's windows alone, or tile them
  forget APP                                forget the minimum size learned for an application
  settings                                  open the settings window
  quit                                      end the running copy

DISPLAY is a display's identifier or name and APP an application's identifier (its
WM_CLASS class), both as `sashwright query` prints them.

Exit status: 0 done; 1 the command failed or the program cannot run here (no usable X
display); 2 the command line is wrong; 3 no running copy answers on this X display.

Settings: ~/.config/Strakel/preferences.json. See sashwright(1).
)";
}

std::string CommandLine::noDisplayMessage(bool waylandDisplay) {
    if (waylandDisplay) {
        return std::string(programName) +
               ": this is a Wayland session without an X display (DISPLAY is not set); Sashwright "
               "arranges X11 windows only";
    }
    return std::string(programName) + ": no X display: DISPLAY is not set";
}

std::string CommandLine::unreachableDisplayMessage(const std::string& display, const std::string& reason) {
    return std::string(programName) + ": cannot use the X display \"" + display + "\": " + reason;
}

int CommandLine::runControl(const std::vector<std::string>& words, const Send& send, std::ostream& out,
                            std::ostream& err) {
    const auto parsed = ControlProtocol::fromWords(words);
    // Words that do not form a request end with the usage status before anything is sent.
    if (!parsed.request) {
        err << programName << ": " << parsed.error << " (see sashwright --help)\n";
        return usageError;
    }
    const auto exchange = send(ControlProtocol::text(*parsed.request));
    // When no copy answers, or the exchange fails, the exchange's own text is printed as the
    // error.
    switch (exchange.outcome) {
    case Exchange::Outcome::notRunning:
        err << programName << ": " << exchange.text << "\n";
        return notRunning;
    case Exchange::Outcome::failed:
        err << programName << ": " << exchange.text << "\n";
        return failed;
    case Exchange::Outcome::answered:
        break;
    }
    const auto reply = ControlProtocol::reply(exchange.text);
    // A reply that arrives but reports an error also ends with the failed status.
    if (!reply.ok) {
        err << programName << ": " << reply.error << "\n";
        return failed;
    }
    // Only query prints anything: its "state" member, indented by 2, or {} when the reply has
    // none.
    if (parsed.request->command == ControlRequest::Command::query) {
        const auto state = reply.body.find("state");
        out << ControlProtocol::dump(state != reply.body.end() ? *state : nlohmann::json::object(), 2)
            << "\n";
    }
    return success;
}

int CommandLine::reopenRunning(const std::string& display, const Send& send, std::ostream& out,
                               std::ostream& err) {
    ControlRequest request;
    request.command = ControlRequest::Command::reopen;
    const auto exchange = send(ControlProtocol::text(request));
    const std::string running = std::string(programName) + ": already running on display " + display;
    // Any outcome other than an answer, including no running copy, is reported as a failure,
    // because the caller already knows a copy is running.
    if (exchange.outcome != Exchange::Outcome::answered) {
        err << running << ", but it does not answer: " << exchange.text << "\n";
        return failed;
    }
    const auto reply = ControlProtocol::reply(exchange.text);
    if (!reply.ok) {
        err << running << ", but it refused to open: " << reply.error << "\n";
        return failed;
    }
    const auto opened = reply.body.find("opened");
    // The guidance window is named only when "opened" is the string "guidance"; any other reply is
    // reported as the settings.
    const bool guidance = opened != reply.body.end() && opened->is_string() && *opened == "guidance";
    out << running << "; asked it to open its " << (guidance ? "guidance window" : "settings") << "\n";
    return success;
}

} // namespace sashwright
