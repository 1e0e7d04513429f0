/*
 * Checks a virtual run loop whose clock moves only when a test calls advance or spend. Work queued
 * by post, scheduleAfter and scheduleRepeating runs in time order as the clock passes each
 * deadline. Timers can be invalidated at any point, including from inside a running action.
 * runConcurrently models several threads spending time from the same start while the main thread
 * is blocked, so timers due meanwhile fire late on the next advance.
 */
#include "Platforms/Simulated/VirtualRunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sashwright {
namespace {

TEST(VirtualRunLoop, RunsTimersAndTasksInTimeOrderAndOnlyWhenTimeAdvances) {
    VirtualRunLoop loop;
    std::vector<std::string> ran;
    auto repeating =
        loop.scheduleRepeating(0.25, [&] { ran.push_back("tick@" + std::to_string(loop.now())); });
    loop.scheduleAfter(0.3, [&] { ran.push_back("task@" + std::to_string(loop.now())); });
    // A posted task runs first, at the current time, before any timer due later.
    loop.post([&] { ran.push_back("posted"); });
    EXPECT_TRUE(ran.empty());

    loop.advance(0.6);

    // The 0.25 timer fires at 0.25 and 0.5; its next firing, at 0.75, lies past 0.6.
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "tick@0.250000", "task@0.300000", "tick@0.500000"}));
    EXPECT_DOUBLE_EQ(loop.now(), 0.6);
    repeating->invalidate();
    loop.advance(10);
    EXPECT_EQ(ran.size(), 4u);
}

TEST(VirtualRunLoop, CountsTimeExactlySoRepeatedSmallStepsReachADeadline) {
    VirtualRunLoop loop;
    bool fired = false;
    loop.scheduleAfter(0.3, [&] { fired = true; });
    // The deadline is reached on the third 0.1 step and not before.
    loop.advance(0.1);
    loop.advance(0.1);
    EXPECT_FALSE(fired);
    loop.advance(0.1);
    EXPECT_TRUE(fired);
}

TEST(VirtualRunLoop, InvalidatedTasksNeverRunEvenFromInsideAnotherAction) {
    VirtualRunLoop loop;
    bool lateRan = false;
    auto late = loop.scheduleAfter(0.2, [&] { lateRan = true; });
    loop.scheduleAfter(0.1, [&] { late->invalidate(); });
    // A timer that stops itself from its own action.
    int ticks = 0;
    std::shared_ptr<Timer> self;
    self = loop.scheduleRepeating(0.05, [&] {
        if (++ticks == 3) {
            self->invalidate();
        }
    });
    loop.advance(1);
    EXPECT_FALSE(lateRan);
    EXPECT_FALSE(late->isValid());
    EXPECT_EQ(ticks, 3);
    // The invalidated task and the self-stopped timer both leave the schedule empty.
    EXPECT_EQ(loop.scheduledCount(), 0u);
}

TEST(VirtualRunLoop, ConcurrentWorkOverlapsInTimeAndTimersWaitForTheBlockedThread) {
    VirtualRunLoop loop;
    double firedAt = -1;
    loop.scheduleAfter(0.1, [&] { firedAt = loop.now(); });
    std::vector<double> finished;
    loop.runConcurrently({[&] {
                              // Each branch spends time from the same start, so each finishes at
                              // its own cost and the clock ends at the longest, 0.5.
                              loop.spend(0.3);
                              finished.push_back(loop.now());
                          },
                          [&] {
                              loop.spend(0.5);
                              finished.push_back(loop.now());
                          },
                          [&] {
                              loop.spend(0.2);
                              finished.push_back(loop.now());
                          }});

    EXPECT_EQ(finished, (std::vector<double>{0.3, 0.5, 0.2}));
    EXPECT_DOUBLE_EQ(loop.now(), 0.5);
    EXPECT_EQ(firedAt, -1); // the main thread was blocked: the task is late, not lost
    loop.advance(0);
    EXPECT_DOUBLE_EQ(firedAt, 0.5);
}

TEST(VirtualRunLoop, RepeatingTimerSkipsFiringsMissedWhileBlocked) {
    VirtualRunLoop loop;
    std::vector<double> ticks;
    auto timer = loop.scheduleRepeating(1.0, [&] {
        ticks.push_back(loop.now());
        if (ticks.size() == 1) {
            // Spending 2.5 inside the first tick moves the clock to 3.5, so the firings at 2 and 3
            // are skipped and the timer next fires at 4, then 5.
            loop.spend(2.5);
        }
    });
    loop.advance(5.0);
    EXPECT_EQ(ticks, (std::vector<double>{1.0, 4.0, 5.0}));
}

} // namespace
} // namespace sashwright
