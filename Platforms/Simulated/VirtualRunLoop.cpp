/*
 * Runs timers and delayed tasks on an integer nanosecond clock that moves only when a test calls
 * advance, spend or runConcurrently. Each scheduled task is a VirtualTimer in a map ordered by due
 * time and then by a sequence number, so equal due times run in scheduling order. advance drains
 * posted actions before each timer and reschedules repeating timers on a grid fixed at their
 * creation. A timer reaches back into the loop only while the loop's alive flag exists, so
 * invalidating it after the loop is destroyed does not touch the loop.
 */
#include "Platforms/Simulated/VirtualRunLoop.h"

#include <algorithm>
#include <cmath>

namespace sashwright {

namespace {

std::int64_t nanoseconds(double seconds) {
    // NaN, infinities, zero and negatives all mean no delay; 0.05 seconds becomes 50,000,000.
    if (!std::isfinite(seconds) || seconds <= 0) {
        return 0;
    }
    return std::llround(seconds * 1e9);
}

} // namespace

class VirtualRunLoop::VirtualTimer : public Timer {
public:
    VirtualTimer(VirtualRunLoop& loop, std::function<void()> action, std::int64_t interval)
        : loop_(&loop), alive_(loop.alive_), action_(std::move(action)), interval_(interval) {}

    void invalidate() override {
        if (!valid_) {
            return;
        }
        valid_ = false;
        action_ = nullptr;
        // The flag expires when the loop's destructor resets it, so a timer that outlives the loop
        // never calls into it.
        if (!alive_.expired()) {
            loop_->unschedule(*this);
        }
    }
    bool isValid() const override { return valid_; }

    VirtualRunLoop* loop_;
    std::weak_ptr<bool> alive_;
    std::function<void()> action_;
    std::int64_t interval_; // 0 for a one-shot task
    // Due times are origin plus whole multiples of the interval, so firings do not drift from the
    // grid however late an action runs.
    std::int64_t origin_ = 0;
    std::int64_t fires_ = 0;
    Key key_{};
    bool scheduled_ = false;
    bool valid_ = true;
};

VirtualRunLoop::VirtualRunLoop() : alive_(std::make_shared<bool>(true)) {}

VirtualRunLoop::~VirtualRunLoop() {
    // Resetting the flag first stops timers invalidated during teardown from calling unschedule on
    // a loop being destroyed.
    alive_.reset();
    // Actions may hold what holds their timers; let both go.
    for (auto& [key, timer] : scheduled_) {
        timer->valid_ = false;
        timer->action_ = nullptr;
    }
}

double VirtualRunLoop::now() const {
    return static_cast<double>(nowNanoseconds_) / 1e9;
}

std::shared_ptr<Timer> VirtualRunLoop::scheduleRepeating(double interval, std::function<void()> action) {
    // A zero interval would fire forever within one instant; a real run loop clamps it too.
    auto step = std::max<std::int64_t>(nanoseconds(interval), 1'000'000);
    auto timer = std::make_shared<VirtualTimer>(*this, std::move(action), step);
    timer->origin_ = nowNanoseconds_;
    schedule(timer, nowNanoseconds_ + step);
    return timer;
}

std::shared_ptr<Timer> VirtualRunLoop::scheduleAfter(double delay, std::function<void()> action) {
    auto timer = std::make_shared<VirtualTimer>(*this, std::move(action), 0);
    schedule(timer, nowNanoseconds_ + nanoseconds(delay));
    return timer;
}

void VirtualRunLoop::post(std::function<void()> action) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(action));
}

void VirtualRunLoop::runConcurrently(std::vector<std::function<void()>> work) {
    auto start = nowNanoseconds_;
    auto end = start;
    for (auto& item : work) {
        // Items spending 2 s and 3 s starting at 10 s leave the clock at 13 s, not 15 s.
        nowNanoseconds_ = start;
        item();
        end = std::max(end, nowNanoseconds_);
    }
    nowNanoseconds_ = end;
}

void VirtualRunLoop::advance(double seconds) {
    auto target = nowNanoseconds_ + nanoseconds(seconds);
    while (true) {
        runPending();
        // Posted actions run before each due timer and once more before the loop stops.
        if (scheduled_.empty() || scheduled_.begin()->first.first > target) {
            break;
        }
        auto timer = scheduled_.begin()->second;
        scheduled_.erase(scheduled_.begin());
        timer->scheduled_ = false;
        // An action that called spend may already have moved the clock past this due time; max
        // keeps the clock from going back.
        nowNanoseconds_ = std::max(nowNanoseconds_, timer->key_.first);

        // Copying the action before a one-shot clears action_ keeps the function and what it
        // captured alive while it runs; the local timer pointer likewise keeps the timer alive
        // after its map entry is erased.
        auto action = timer->action_;
        if (timer->interval_ == 0) {
            timer->valid_ = false;
            timer->action_ = nullptr;
        }
        if (action) {
            action();
        }
        // Rescheduled only if the action left it valid and it is not already waiting again.
        if (timer->interval_ != 0 && timer->valid_ && !timer->scheduled_) {
            // Firings missed while the main thread was blocked are skipped, not caught up.
            auto due = timer->origin_ + (++timer->fires_ + 1) * timer->interval_;
            while (due < nowNanoseconds_) {
                due = timer->origin_ + (++timer->fires_ + 1) * timer->interval_;
            }
            schedule(timer, due);
        }
    }
    // With nothing due, the clock still reaches the target; if an action spent past it, the clock
    // stays later.
    nowNanoseconds_ = std::max(nowNanoseconds_, target);
}

void VirtualRunLoop::runPending() {
    while (runOnePosted()) {
    }
}

void VirtualRunLoop::spend(double seconds) {
    nowNanoseconds_ += nanoseconds(seconds);
}

std::size_t VirtualRunLoop::scheduledCount() const {
    return scheduled_.size();
}

std::optional<double> VirtualRunLoop::nextDue() const {
    if (scheduled_.empty()) {
        return std::nullopt;
    }
    // Negative when spend has moved the clock past a due time that advance has not yet run.
    return static_cast<double>(scheduled_.begin()->first.first - nowNanoseconds_) / 1e9;
}

void VirtualRunLoop::schedule(const std::shared_ptr<VirtualTimer>& timer, std::int64_t due) {
    timer->key_ = {due, sequence_++};
    timer->scheduled_ = true;
    scheduled_.emplace(timer->key_, timer);
}

void VirtualRunLoop::unschedule(VirtualTimer& timer) {
    if (timer.scheduled_) {
        timer.scheduled_ = false;
        scheduled_.erase(timer.key_);
    }
}

bool VirtualRunLoop::runOnePosted() {
    std::function<void()> action;
    {
        std::lock_guard lock(postedMutex_);
        if (posted_.empty()) {
            return false;
        }
        // The action is moved out under the lock but run after it is released, so it can post more
        // work, which runPending then also runs.
        action = std::move(posted_.front());
        posted_.pop_front();
    }
    action();
    return true;
}

} // namespace sashwright
