/*
 * Runs the process over the platform in a fixed order: the trust-check switch is answered first by
 * exit status alone, then the single-instance claim, then the delegate is started and the event
 * loop runs. Each check that ends the process returns before anything later is set up.
 */
#include "SashwrightApp/Entry.h"

#include <memory>
#include <utility>

namespace sashwright {

std::vector<std::string> Entry::arguments(int argc, const char* const* argv) {
    std::vector<std::string> list;
    // Stops at argc, at a null argv, or at the first null entry, whichever comes first, so a short
    // or missing array yields a shorter or empty list.
    for (int index = 0; index < argc && argv != nullptr && argv[index] != nullptr; ++index) {
        list.emplace_back(argv[index]);
    }
    return list;
}

bool Entry::asksForTrustCheck(const std::vector<std::string>& arguments) {
    return arguments.size() >= 2 && arguments[1] == checkTrustArgument;
}

std::optional<int> Entry::trustCheckStatus(const std::vector<std::string>& arguments,
                                           const std::function<bool()>& isTrusted) {
    if (!asksForTrustCheck(arguments)) {
        return std::nullopt;
    }
    // An empty `isTrusted` function counts as untrusted and gives status 1.
    return isTrusted && isTrusted() ? trustedStatus : untrustedStatus;
}

int Entry::main(const std::vector<std::string>& arguments, const Platform& platform,
                AppDelegate::Options options, const EventLoop& eventLoop) {
    auto& accessibility = platform.windows;
    if (auto status =
            trustCheckStatus(arguments, [&accessibility] { return accessibility.isTrusted(); })) {
        return *status;
    }
    if (!platform.processes.claimSingleInstance()) {
        return anotherInstanceStatus;
    }
    // The delegate lives until the event loop returns; without an event loop the entry returns 0
    // right after launch and the delegate is destroyed with it.
    auto delegate = std::make_unique<AppDelegate>(platform, std::move(options));
    platform.shell.becomeAccessory();
    delegate->applicationDidFinishLaunching();
    return eventLoop ? eventLoop(*delegate) : 0;
}

} // namespace sashwright
