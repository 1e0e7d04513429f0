/*
 * Implements RunLoop and FileWatcher by polling descriptors. Each runOnce runs posted actions and
 * due timers, gives buffered watches their turn, then polls the watched descriptors for up to a
 * timeout and runs the ready ones, then runs posted actions and timers again. runUntil and runFor
 * repeat runOnce against a steady-clock deadline. Timers and watches are shared objects that the
 * loop holds in vectors; invalidating one drops its action, and the loop erases it on a later
 * pass. Only the posted queue is guarded by a mutex, so everything except post must happen on the
 * pumping thread.
 */
#pragma once

// A run loop for tests of the X11 adapters without a toolkit: timers, posted actions and
// readable descriptors, all run on the thread that pumps it; work items on real threads.

#include "Platform/FileWatch.h"
#include "Platform/RunLoop.h"
#include "tests/support/Patience.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sashwright::testing {

class PollRunLoop final : public RunLoop, public FileWatcher {
public:
    // Seconds from the monotonic steady clock; its epoch is unspecified, so only differences
    // between values mean anything.
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // The interval is both the first delay and the repeat period.
    std::shared_ptr<Timer> scheduleRepeating(double interval, std::function<void()> action) override {
        return schedule(interval, true, std::move(action));
    }

    std::shared_ptr<Timer> scheduleAfter(double delay, std::function<void()> action) override {
        return schedule(delay, false, std::move(action));
    }

    void post(std::function<void()> action) override {
        std::lock_guard<std::mutex> guard(postedLock_);
        posted_.push_back(std::move(action));
    }

    // Each item gets its own thread, and all are joined before returning, so the call blocks until
    // every item has finished.
    void runConcurrently(std::vector<std::function<void()>> work) override {
        std::vector<std::thread> threads;
        for (auto& item : work) {
            threads.emplace_back(std::move(item));
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }

    std::shared_ptr<FileWatch> watchReadable(int fd, std::function<void()> onReadable) override {
        return watch(fd, POLLIN, std::move(onReadable));
    }

    std::shared_ptr<FileWatch> watchReadableBuffered(int fd, std::function<void()> onReadable,
                                                     std::function<bool()> hasBuffered) override {
        // watch() has just appended the new watch, so back() is the one returned.
        auto made = watch(fd, POLLIN, std::move(onReadable));
        watches_.back()->hasBuffered = std::move(hasBuffered);
        return made;
    }

    std::shared_ptr<FileWatch> watchWritable(int fd, std::function<void()> onWritable) override {
        return watch(fd, POLLOUT, std::move(onWritable));
    }

    // Runs whatever is due, waiting for at most `seconds` for something to happen.
    void runOnce(double seconds = 0.005) {
        runPosted();
        runTimers();
        // Watches invalidated since the last pass are dropped before the poll set is built.
        std::erase_if(watches_, [](const auto& watch) { return !watch->valid; });
        // A copy, so actions that add or invalidate watches do not disturb the loops below; fds[i]
        // always belongs to watched[i].
        std::vector<std::shared_ptr<Watch>> watched = watches_;
        // What a reader buffered does not show on its descriptor: asked before waiting.
        for (const auto& watch : watched) {
            if (watch->valid && watch->hasBuffered && watch->hasBuffered()) {
                // The action is copied before the call, because invalidate() clears it and the
                // action may invalidate its own watch.
                auto action = watch->action;
                action();
                // Handled buffered data means there may be more work, so poll does not block this
                // pass.
                seconds = 0;
            }
        }
        std::vector<pollfd> fds;
        for (const auto& watch : watched) {
            fds.push_back(pollfd{watch->fd, watch->events, 0});
        }
        // Truncates to milliseconds: the default 0.005 gives 5, and 0 makes poll return at once.
        const int milliseconds = static_cast<int>(seconds * 1000);
        if (!fds.empty() && ::poll(fds.data(), fds.size(), milliseconds) > 0) {
            for (std::size_t i = 0; i < fds.size(); ++i) {
                // POLLHUP and POLLERR also run the action, so a reader sees end of input or an
                // error. valid is checked again because an earlier action in this pass may have
                // invalidated this watch.
                if ((fds[i].revents & (watched[i]->events | POLLHUP | POLLERR)) != 0 && watched[i]->valid) {
                    // The action may invalidate its own watch.
                    auto action = watched[i]->action;
                    action();
                }
            }
        } else if (fds.empty()) {
            // With nothing to watch, sleeping stands in for the poll timeout. When poll returns 0
            // or fails, nothing runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        }
        // A second round picks up work that the descriptor actions posted or made due.
        runPosted();
        runTimers();
    }

    // Pumps until `condition` holds or `timeoutSeconds` pass; answers whether it held.
    bool runUntil(const std::function<bool()>& condition, double timeoutSeconds = patience) {
        // The condition is first checked after one pass, so even a timeout of 0 pumps once before
        // answering.
        const double deadline = now() + timeoutSeconds;
        while (true) {
            runOnce();
            if (condition()) {
                return true;
            }
            if (now() >= deadline) {
                return false;
            }
        }
    }

    // Pumps for a while, for checking that something does not happen.
    void runFor(double seconds) {
        const double deadline = now() + seconds;
        // Keeps pumping in slices of at most the default 5 ms until the deadline, whatever happens
        // meanwhile.
        while (now() < deadline) {
            runOnce();
        }
    }

private:
    // A watch stays in watches_ until it is invalidated; invalidate also releases the callbacks
    // and whatever they captured.
    struct Watch final : FileWatch {
        int fd = -1;
        short events = POLLIN;
        std::function<void()> action;
        std::function<bool()> hasBuffered;
        bool valid = true;
        void invalidate() override {
            valid = false;
            action = nullptr;
            hasBuffered = nullptr;
        }
        bool isValid() const override { return valid; }
    };

    std::shared_ptr<FileWatch> watch(int fd, short events, std::function<void()> action) {
        auto watch = std::make_shared<Watch>();
        watch->fd = fd;
        watch->events = events;
        watch->action = std::move(action);
        watches_.push_back(watch);
        return watch;
    }

    // due is an absolute time on the now() clock; interval is only used again when repeats is set.
    struct Scheduled final : Timer {
        double due = 0;
        double interval = 0;
        bool repeats = false;
        bool valid = true;
        std::function<void()> action;
        void invalidate() override {
            valid = false;
            action = nullptr;
        }
        bool isValid() const override { return valid; }
    };

    // A delay of zero or less is due on the next runTimers.
    std::shared_ptr<Timer> schedule(double seconds, bool repeats, std::function<void()> action) {
        auto timer = std::make_shared<Scheduled>();
        timer->due = now() + seconds;
        timer->interval = seconds;
        timer->repeats = repeats;
        timer->action = std::move(action);
        timers_.push_back(timer);
        return timer;
    }

    void runPosted() {
        std::vector<std::function<void()>> actions;
        {
            std::lock_guard<std::mutex> guard(postedLock_);
            // Swapped out under the lock and run outside it, so actions may post again without
            // deadlock; their posts wait for the next batch.
            actions.swap(posted_);
        }
        for (auto& action : actions) {
            action();
        }
    }

    void runTimers() {
        const double current = now();
        std::vector<std::shared_ptr<Scheduled>> due;
        // Due timers are collected first, so timers scheduled by these actions wait for a later
        // pass.
        for (const auto& timer : timers_) {
            if (timer->valid && timer->due <= current) {
                due.push_back(timer);
            }
        }
        for (const auto& timer : due) {
            // An earlier action in this batch may have invalidated this timer.
            if (!timer->valid) {
                continue;
            }
            auto action = timer->action;
            if (timer->repeats) {
                // Rescheduled from the current time, not from the old due time, so late runs do
                // not pile up. For example, interval 1, due at 10, run at 10.3 gives a next due
                // time of 11.3.
                timer->due = current + timer->interval;
            } else {
                timer->valid = false;
            }
            action();
        }
        // One-shot timers that ran and invalidated timers are removed here.
        std::erase_if(timers_, [](const auto& timer) { return !timer->valid; });
    }

    std::mutex postedLock_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::shared_ptr<Scheduled>> timers_;
    std::vector<std::shared_ptr<Watch>> watches_;
};

} // namespace sashwright::testing
