/*
 * Keeps the published trust answer in step with two sources: this process's answer, read at each
 * one-second poll, and the exit status of a fresh copy of the program, started no sooner than a
 * check interval after the last start. Timer ticks, list-change notifications, `checkNow` and a
 * finished child all end in `poll`, which decides what to publish. Callbacks reach the monitor
 * weakly through `self_`.
 */
#include "SashwrightApp/TrustMonitor.h"

#include <cmath>
#include <utility>
#include <vector>

namespace sashwright {

namespace {

const char* spelled(bool value) {
    return value ? "true" : "false";
}

// Spans are compared in whole nanoseconds, the clock's own unit, so a poll exactly one
// check interval after the last start cannot miss it by rounding.
std::int64_t nanoseconds(double seconds) {
    // Rounds rather than truncates: 1.9999999999 s and 2.0 s both give 2000000000 ns.
    return std::llround(seconds * 1e9);
}

} // namespace

TrustMonitor::TrustMonitor(RunLoop& runLoop, WindowAccess& accessibility, Processes& processes, LogSink& log)
    : runLoop_(runLoop), accessibility_(accessibility), processes_(processes),
      log_(log, "com.brindlecove.strakel", "trust"), isTrusted_(accessibility.isTrusted()),
      freshVerdict_(isTrusted_), lastInProcess_(isTrusted_), self_(this) {}

TrustMonitor::~TrustMonitor() {
    if (timer_) {
        timer_->invalidate();
    }
}

void TrustMonitor::start() {
    log_.log(std::string("start: trusted=") + spelled(isTrusted_));

    WeakOwner<TrustMonitor> weak = self_.weak();
    // A second `start` replaces the earlier timer instead of running two.
    if (timer_) {
        timer_->invalidate();
    }
    timer_ = runLoop_.scheduleRepeating(pollInterval, [weak] {
        if (auto* self = weak.get()) {
            self->poll();
        }
    });
    listChanged_ = accessibility_.observeTrustChanged([weak] {
        if (auto* self = weak.get()) {
            self->accessibilityListChanged();
        }
    });
}

bool TrustMonitor::checkIsDue() const {
    // Example: a check started at t=10 is not due at the poll at t=11 (1 s), but is at t=12 (2 s ≥
    // 2 s).
    return !lastCheck_ || nanoseconds(runLoop_.now() - *lastCheck_) >= nanoseconds(checkInterval);
}

void TrustMonitor::poll() {
    const bool inProcess = accessibility_.isTrusted();
    if (inProcess != lastInProcess_) {
        log_.log(std::string("in-process check now says ") + spelled(inProcess));
        lastInProcess_ = inProcess;
        // A flip here forces a fresh check on this very poll, so a new yes is confirmed without
        // waiting out the interval.
        lastCheck_.reset();
    }

    if (!checkRunning_ && checkIsDue()) {
        runFreshCheck();
    }

    // Yes needs both sources to agree; a no from this process wins at once, whatever the fresh
    // verdict.
    if (inProcess) {
        loggedStaleNo_ = false;
        publish(freshVerdict_, std::string("fresh-process check says ") + spelled(freshVerdict_));
    } else {
        if (freshVerdict_ && !loggedStaleNo_) {
            log_.log("fresh-process check says yes but this process still says no");
        }
        // Logs the disagreement once per stretch of fresh yes; this resets when the fresh verdict
        // turns no or this process says yes.
        loggedStaleNo_ = freshVerdict_;
        publish(false, "in-process check says no");
    }
}

void TrustMonitor::accessibilityListChanged() {
    log_.log("accessibility list changed notification");
    WeakOwner<TrustMonitor> weak = self_.weak();
    for (double delay : {firstForcedPoll, secondForcedPoll}) {
        runLoop_.scheduleAfter(delay, [weak] {
            if (auto* self = weak.get()) {
                // Clearing `lastCheck_` makes this poll start a fresh check unless one is already
                // running.
                self->lastCheck_.reset();
                self->poll();
            }
        });
    }
}

void TrustMonitor::checkNow(std::function<void(bool)> answered) {
    if (answered) {
        pendingAnswers_.push_back(std::move(answered));
    }
    // The running child may have started before the user's change, so another check is queued to
    // follow it.
    if (checkRunning_) {
        checkAgain_ = true;
        return;
    }
    recheck();
}

void TrustMonitor::recheck() {
    lastCheck_.reset();
    poll();
    // No check could start (no executable path, or the start failed), so waiting callers get the
    // current answer now.
    if (!checkRunning_) {
        answerPending();
    }
}

void TrustMonitor::answerPending() {
    // Taken first: an answer may ask again.
    auto answers = std::move(pendingAnswers_);
    pendingAnswers_.clear();
    for (auto& answered : answers) {
        answered(isTrusted_);
    }
}

void TrustMonitor::runFreshCheck() {
    // `lastCheck_` stays unset, so every following poll tries again.
    if (!processes_.ownExecutablePath()) {
        return;
    }
    checkRunning_ = true;
    // Stamped at the start: `checkInterval` spaces starts, not ends.
    lastCheck_ = runLoop_.now();

    WeakOwner<TrustMonitor> weak = self_.weak();
    auto failure = processes_.startTrustCheck([weak](std::int32_t status) {
        if (auto* self = weak.get()) {
            self->freshCheckFinished(status);
        }
    });
    // `lastCheck_` stays set, so the next attempt waits out the check interval.
    if (failure) {
        checkRunning_ = false;
        log_.error("fresh-process check failed to start: " + failure->description);
    }
}

void TrustMonitor::freshCheckFinished(std::int32_t status) {
    checkRunning_ = false;
    // Only 0 (yes) and 1 (no) count; any other status leaves `freshVerdict_` as it was.
    if (status != 0 && status != 1) {
        log_.error("fresh-process check exited " + std::to_string(status) + "; keeping the last answer");
    } else {
        freshVerdict_ = status == 0;
        poll();
    }
    // The follow-up check runs before anyone is answered, so queued callers hear a verdict begun
    // after their request.
    if (checkAgain_) {
        checkAgain_ = false;
        recheck();
        return;
    }
    answerPending();
}

void TrustMonitor::publish(bool trusted, const std::string& reason) {
    // Equal answers are dropped, so `onChange` never sees the same value twice in a row.
    if (trusted == isTrusted_) {
        return;
    }
    isTrusted_ = trusted;
    log_.log(std::string("trusted=") + spelled(trusted) + ": " + reason);
    if (onChange) {
        // A copy: the callback may replace itself.
        auto callback = onChange;
        callback(trusted);
    }
}

} // namespace sashwright
