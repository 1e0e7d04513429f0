#pragma once

#include "Platform/Platform.h"
#include "SashwrightApp/AppDelegate.h"
#include "SashwrightApp/TrustMonitor.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// The process entry, over the platform, so that it runs the same on every backend and in
// tests. The trust check switch is read first; the rest of the command line (CommandLine) is
// read by the process entry of each backend before it starts anything.
class Entry {
public:
    // Makes the process only answer, by its exit status, whether it may use the
    // accessibility interface: 0 yes, 1 no. It counts only as the first argument.
    static constexpr const char* checkTrustArgument = TrustMonitor::checkTrustArgument;
    static constexpr int trustedStatus = 0;
    static constexpr int untrustedStatus = 1;
    // A second copy ends quietly, as a successful run.
    static constexpr int anotherInstanceStatus = 0;

    // Runs the event loop until the program quits and answers the exit status.
    using EventLoop = std::function<int(AppDelegate& delegate)>;

    // The command line as given to `main`, program path first.
    static std::vector<std::string> arguments(int argc, const char* const* argv);

    // Whether the command line asks only for the trust answer.
    static bool asksForTrustCheck(const std::vector<std::string>& arguments);

    // The exit status when the command line asks only for the trust answer, else none.
    // `isTrusted` is asked only then, so a backend need not be set up for anything more.
    static std::optional<int> trustCheckStatus(const std::vector<std::string>& arguments,
                                               const std::function<bool()>& isTrusted);

    // The whole entry: the trust answer when asked for; else ends at once when another
    // instance runs; else becomes a menu-bar (accessory) program, starts the delegate and
    // runs the event loop.
    static int main(const std::vector<std::string>& arguments, const Platform& platform,
                    AppDelegate::Options options, const EventLoop& eventLoop);
};

} // namespace sashwright
