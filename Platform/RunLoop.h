#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace sashwright {

// A scheduled timer or delayed task. Invalidating it guarantees its action will not run
// again; invalidating twice is harmless. Dropping the handle does not cancel anything.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

// The main thread's run loop and the monotonic clock. Every action runs on the main
// thread, except the work items given to runConcurrently.
class RunLoop {
public:
    virtual ~RunLoop() = default;

    // Seconds on a monotonic clock that keeps counting while the machine sleeps.
    virtual double now() const = 0;

    // Runs `action` every `interval` seconds, first after one interval, until invalidated.
    virtual std::shared_ptr<Timer> scheduleRepeating(double interval, std::function<void()> action) = 0;

    // Runs `action` once after `delay` seconds unless invalidated first.
    virtual std::shared_ptr<Timer> scheduleAfter(double delay, std::function<void()> action) = 0;

    // Runs `action` on the main thread soon. May be called from any thread.
    virtual void post(std::function<void()> action) = 0;

    // Runs the work items concurrently on a worker pool and returns when all are done.
    virtual void runConcurrently(std::vector<std::function<void()>> work) = 0;
};

} // namespace sashwright
