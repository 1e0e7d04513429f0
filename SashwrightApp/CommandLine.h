#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// The command line of `sashwright`: run the program (no arguments), answer --help and
// --version, or talk to the running program (`msg …`, `query`). The trust check switch is
// the entry's own business (Entry) and is read before this.
struct CommandLine {
    enum class Mode { run, help, version, control, invalid };

    // Exit statuses, the same for every mode.
    static constexpr int success = 0;
    // The command failed: the running program refused it, gave no answer, or the program
    // cannot run here (no usable X display).
    static constexpr int failed = 1;
    // The command line itself is wrong: unknown option, command or argument.
    static constexpr int usageError = 2;
    // No running program answers on this display.
    static constexpr int notRunning = 3;

    Mode mode = Mode::run;
    // For `control`: the command's words (`layout columns`, `query`).
    std::vector<std::string> words;
    // For `invalid`: what is wrong.
    std::string error;

    // `arguments` as given to main, program path first.
    static CommandLine parse(const std::vector<std::string>& arguments);

    static std::string usage();
    static std::string version();

    // The one line on standard error for a program that cannot run: no DISPLAY at all
    // (`waylandDisplay` tells a Wayland session without X from no session), or a display
    // that does not answer.
    static std::string noDisplayMessage(bool waylandDisplay);
    static std::string unreachableDisplayMessage(const std::string& display, const std::string& reason);

    // One exchange with the running program: its answer, or why there is none.
    struct Exchange {
        enum class Outcome { answered, notRunning, failed };
        Outcome outcome = Outcome::failed;
        // The answer line, or the reason.
        std::string text;
    };
    using Send = std::function<Exchange(const std::string& request)>;

    // Runs `sashwright msg …` / `sashwright query`: builds the request from the words, sends
    // it, and prints what the user should see (the state for `query`, nothing for a command
    // that worked, one line on `err` otherwise). Answers the exit status.
    static int runControl(const std::vector<std::string>& words, const Send& send, std::ostream& out,
                          std::ostream& err);

    // The second start of the program: asks the running copy to reopen and says so in one
    // line on `out` (or on `err` when it does not answer). Answers the exit status.
    static int reopenRunning(const std::string& display, const Send& send, std::ostream& out,
                             std::ostream& err);
};

} // namespace sashwright
