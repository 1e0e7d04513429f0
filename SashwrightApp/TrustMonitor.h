#pragma once

#include "Platform/Log.h"
#include "Platform/Platform.h"
#include "Platform/Processes.h"
#include "Platform/RunLoop.h"
#include "Platform/Subscription.h"
#include "Platform/WeakOwner.h"
#include "Platform/WindowAccess.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// Watches whether the program may use the accessibility interface ("trust") and publishes
// one answer. The system's answer inside a running process can lag behind the user's
// choice, in both directions, so a fresh copy of the program is asked too (it answers
// through its exit status): the published answer is yes only while both say yes. A no from
// this process counts at once; a yes waits for a fresh copy to agree.
//
// Main thread only. Not copyable or movable: timers and child exits refer to it and do
// nothing once it is gone.
class TrustMonitor {
public:
    // The argument that makes the program only answer whether it is trusted, by its exit
    // status: 0 yes, 1 no.
    static constexpr const char* checkTrustArgument = Processes::checkTrustArgument;
    static constexpr double pollInterval = 1.0;
    // Least time between the starts of two fresh-process checks.
    static constexpr double checkInterval = 2.0;
    // After the list of trusted programs changes, polls are forced this long after.
    static constexpr double firstForcedPoll = 0.5;
    static constexpr double secondForcedPoll = 2.0;

    // Asks the in-process answer once and takes it as the published answer and the last
    // fresh verdict. Nothing runs until `start`.
    TrustMonitor(RunLoop& runLoop, WindowAccess& accessibility, Processes& processes, LogSink& log);
    explicit TrustMonitor(const Platform& platform)
        : TrustMonitor(platform.runLoop, platform.windows, platform.processes, platform.log) {}
    ~TrustMonitor();
    TrustMonitor(const TrustMonitor&) = delete;
    TrustMonitor& operator=(const TrustMonitor&) = delete;

    // Called with the new answer after each change (never twice with the same value).
    std::function<void(bool)> onChange;

    bool isTrusted() const { return isTrusted_; }

    // Polls every second from now on and listens for changes of the list of trusted
    // programs. The first poll comes one second later.
    void start();

    // Checks again at once, for a user who has just changed what access depends on: this
    // process now, and a fresh one started now (or, when one is already running, right after
    // it: that one may have started before the change). `answered` gets the published answer
    // once that fresh check has ended, or at once when no fresh check can run.
    void checkNow(std::function<void(bool)> answered = {});

    // Inspection.
    bool freshVerdict() const { return freshVerdict_; }
    bool isCheckRunning() const { return checkRunning_; }

private:
    void poll();
    void accessibilityListChanged();
    void runFreshCheck();
    void freshCheckFinished(std::int32_t status);
    void publish(bool trusted, const std::string& reason);
    // Starts the fresh check `checkNow` asked for, or answers when none can start.
    void recheck();
    void answerPending();
    bool checkIsDue() const;

    RunLoop& runLoop_;
    WindowAccess& accessibility_;
    Processes& processes_;
    Logger log_;
    bool isTrusted_;
    std::shared_ptr<Timer> timer_;
    Subscription listChanged_;
    bool freshVerdict_;
    bool lastInProcess_;
    bool loggedStaleNo_ = false;
    bool checkRunning_ = false;
    // A fresh check was asked for while one was running: another follows it.
    bool checkAgain_ = false;
    std::vector<std::function<void(bool)>> pendingAnswers_;
    // When the last fresh-process check started; none forces one at the next poll.
    std::optional<double> lastCheck_;
    // Timers, the notification and the child's exit hold this weakly.
    OwnerToken<TrustMonitor> self_;
};

} // namespace sashwright
