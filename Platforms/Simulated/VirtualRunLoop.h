#pragma once

#include "Platform/RunLoop.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace sashwright {

// A main run loop on virtual time. Nothing runs and no time passes until the test says
// so: `advance` moves the clock forward, running posted actions, due timers and delayed
// tasks in time order (ties in the order they were scheduled). Time is counted in whole
// nanoseconds, so 0.1 + 0.1 + 0.1 seconds is exactly 0.3 seconds.
//
// Single-threaded: actions and work items run on the thread that calls `advance`,
// `runPending` or `runConcurrently`. Only `post` may be called from other threads.
class VirtualRunLoop : public RunLoop {
public:
    VirtualRunLoop();
    ~VirtualRunLoop() override;

    double now() const override;
    std::shared_ptr<Timer> scheduleRepeating(double interval, std::function<void()> action) override;
    std::shared_ptr<Timer> scheduleAfter(double delay, std::function<void()> action) override;
    void post(std::function<void()> action) override;
    // Runs the items one after another, each starting at the same instant, and leaves the
    // clock at the latest instant any of them finished: time spent inside the items (see
    // `spend`) overlaps, as it would on parallel workers.
    void runConcurrently(std::vector<std::function<void()>> work) override;

    // Runs everything due up to `seconds` from now, then leaves the clock there.
    void advance(double seconds);
    // Runs posted actions (and what they post) without moving the clock.
    void runPending();
    // The calling code is blocked for `seconds` (a slow call into another application):
    // the clock moves on, nothing else runs.
    void spend(double seconds);

    // Timers and delayed tasks still waiting to run.
    std::size_t scheduledCount() const;
    // Seconds until the next timer or delayed task is due, or none.
    std::optional<double> nextDue() const;

private:
    class VirtualTimer;
    using Key = std::pair<std::int64_t, std::uint64_t>; // due nanoseconds, scheduling order

    void schedule(const std::shared_ptr<VirtualTimer>& timer, std::int64_t due);
    void unschedule(VirtualTimer& timer);
    bool runOnePosted();

    std::int64_t nowNanoseconds_ = 0;
    std::uint64_t sequence_ = 0;
    std::map<Key, std::shared_ptr<VirtualTimer>> scheduled_;
    mutable std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    std::shared_ptr<bool> alive_;
};

} // namespace sashwright
