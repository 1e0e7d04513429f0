/*
 * Exercises QtRunLoop's repeating and one-shot timers, posting from other threads, the blocking
 * concurrent runner, the clock and readiness watches on file descriptors. Each test builds its own
 * loop and asserts that runUntil returns true before it checks any state. To show that a callback
 * did not run, a test schedules a later sentinel task, waits for it, and then checks that nothing
 * else changed in the meantime. Scheduling and watch calls return shared handles whose invalidate
 * stops further calls, and activeCount reports how many entries the loop still tracks.
 */
#include "Platforms/Qt/QtRunLoop.h"

#include "EventLoop.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sashwright {
namespace {

using testing::runUntil;

TEST(QtRunLoop, RepeatingTimerFiresUntilInvalidated) {
    QtRunLoop loop;
    int fired = 0;
    // A 5 ms period, so three firings come well within any wait runUntil allows.
    auto timer = loop.scheduleRepeating(0.005, [&] { ++fired; });
    ASSERT_TRUE(runUntil([&] { return fired >= 3; }));
    EXPECT_TRUE(timer->isValid());

    timer->invalidate();
    // A second invalidate on an already invalid timer is expected to do nothing.
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    int afterInvalidation = fired;
    bool sentinel = false;
    // 30 ms is six 5 ms periods, so a timer that was still live would have raised fired before the
    // sentinel ran.
    loop.scheduleAfter(0.03, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    EXPECT_EQ(fired, afterInvalidation);
}

// The action invalidates its own timer and drops the test's only handle while the loop is still
// inside the callback, and the test expects no crash.
TEST(QtRunLoop, RepeatingTimerMayInvalidateItselfAndDropItsLastHandle) {
    QtRunLoop loop;
    int fired = 0;
    std::shared_ptr<Timer> timer;
    timer = loop.scheduleRepeating(0.002, [&] {
        ++fired;
        timer->invalidate();
        timer.reset();
    });
    bool sentinel = false;
    loop.scheduleAfter(0.03, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    // Exactly one call despite the 2 ms period, and activeCount of 0 shows the loop stopped
    // tracking the timer once its last handle went.
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(loop.activeCount(), 0u);
}

TEST(QtRunLoop, DelayedTasksRunOnceInDeadlineOrderEvenWithoutAHandle) {
    QtRunLoop loop;
    std::vector<int> order;
    // Due at 40 ms, while the unkept task below is due at 10 ms, so deadline order gives 1 then 2
    // whatever order they were scheduled in.
    auto late = loop.scheduleAfter(0.04, [&] { order.push_back(2); });
    // Nobody keeps this handle: the task still runs.
    loop.scheduleAfter(0.01, [&] { order.push_back(1); });
    ASSERT_TRUE(runUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // A one-shot task's handle turns invalid once the task has run.
    EXPECT_FALSE(late->isValid());
    EXPECT_EQ(loop.activeCount(), 0u);

    // Another 30 ms with no new entries in order shows neither task is run a second time.
    bool sentinel = false;
    loop.scheduleAfter(0.03, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    EXPECT_EQ(order.size(), 2u);
}

TEST(QtRunLoop, InvalidatedDelayedTaskNeverRuns) {
    QtRunLoop loop;
    bool cancelledRan = false;
    bool sentinel = false;
    auto captured = std::make_shared<int>(0);
    // The closure holds a copy of captured, raising its use count to 2 until the loop lets the
    // closure go.
    auto cancelled = loop.scheduleAfter(0.01, [&, captured] { cancelledRan = true; });
    loop.scheduleAfter(0.04, [&] { sentinel = true; });
    cancelled->invalidate();
    EXPECT_FALSE(cancelled->isValid());
    // What the action held is let go at once, though the handle is still kept.
    EXPECT_EQ(captured.use_count(), 1);
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    EXPECT_FALSE(cancelledRan);
}

// Both tasks are due at 10 ms, and the first one scheduled cancels the second. second is assigned
// before runUntil starts the loop, so it is never null when the first action uses it.
TEST(QtRunLoop, ATaskCanCancelAnotherDueAtTheSameTime) {
    QtRunLoop loop;
    std::shared_ptr<Timer> second;
    bool secondRan = false;
    bool sentinel = false;
    loop.scheduleAfter(0.01, [&] { second->invalidate(); });
    second = loop.scheduleAfter(0.01, [&] { secondRan = true; });
    loop.scheduleAfter(0.04, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    EXPECT_FALSE(secondRan);
}

// The loop is destroyed with a pending timer and a pending post. Its handle outlives it and
// reports invalid, and running a different loop for 30 ms shows neither action ever ran.
TEST(QtRunLoop, NothingRunsOnceTheLoopIsGone) {
    std::shared_ptr<Timer> timer;
    bool ran = false;
    {
        QtRunLoop loop;
        timer = loop.scheduleAfter(0.005, [&] { ran = true; });
        loop.post([&] { ran = true; });
    }
    EXPECT_FALSE(timer->isValid());
    QtRunLoop other;
    bool sentinel = false;
    other.scheduleAfter(0.03, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    EXPECT_FALSE(ran);
}

// The worker is joined before the loop runs, so all 100 posts are queued first. Each action
// records whether it ran off the Qt main thread, and order is touched only by those actions.
TEST(QtRunLoop, PostFromOtherThreadsRunsOnTheMainThreadInOrder) {
    QtRunLoop loop;
    QThread* mainThread = QThread::currentThread();
    std::vector<int> order;
    std::atomic<bool> offMain{false};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            loop.post([&, i] {
                if (QThread::currentThread() != mainThread) {
                    offMain = true;
                }
                order.push_back(i);
            });
        }
    });
    worker.join();
    ASSERT_TRUE(runUntil([&] { return order.size() == 100; }));
    EXPECT_FALSE(offMain);
    for (int i = 0; i < 100; ++i) {
        // Post order must be kept: index i holds i.
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

// runConcurrently gets four items. Each one counts itself in under the mutex and waits up to 5 s
// for all four, so sawEveryone reaches 4 only if the items run at once. finished equal to count
// after the call shows that the call blocks until every item is done.
TEST(QtRunLoop, RunConcurrentlyRunsItemsAtTheSameTimeAndReturnsWhenAllAreDone) {
    QtRunLoop loop;
    constexpr int count = 4;
    std::mutex mutex;
    std::condition_variable arrived;
    int waiting = 0;
    int sawEveryone = 0;
    std::atomic<int> finished{0};
    std::vector<std::function<void()>> work;
    for (int i = 0; i < count; ++i) {
        work.push_back([&] {
            std::unique_lock lock(mutex);
            ++waiting;
            arrived.notify_all();
            // Only items running side by side can all get here together.
            if (arrived.wait_for(lock, std::chrono::seconds(5), [&] { return waiting == count; })) {
                ++sawEveryone;
            }
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++finished;
        });
    }
    loop.runConcurrently(std::move(work));
    EXPECT_EQ(finished.load(), count);
    EXPECT_EQ(sawEveryone, count);

    // An empty list and a single item are both accepted, and the single item runs once.
    loop.runConcurrently({});
    int single = 0;
    loop.runConcurrently({[&] { ++single; }});
    EXPECT_EQ(single, 1);
}

// now() is in seconds, and after a 50 ms task elapsed must be at least 0.045: 5 ms of slack below,
// and 5 s as a loose upper bound.
TEST(QtRunLoop, ClockIsMonotonicAndCountsRealTime) {
    QtRunLoop loop;
    double start = loop.now();
    bool fired = false;
    loop.scheduleAfter(0.05, [&] { fired = true; });
    ASSERT_TRUE(runUntil([&] { return fired; }));
    double elapsed = loop.now() - start;
    EXPECT_GE(elapsed, 0.045);
    EXPECT_LT(elapsed, 5.0);
}

// Wraps a POSIX pipe: fds_[0] is the read end, fds_[1] the write end, and both are closed on
// destruction. write and read move one byte at a time and check the count with gtest.
class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Pipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int readEnd() const { return fds_[0]; }
    void write(char c) { ASSERT_EQ(::write(fds_[1], &c, 1), 1); }
    char read() {
        char c = 0;
        EXPECT_EQ(::read(fds_[0], &c, 1), 1);
        return c;
    }

private:
    int fds_[2] = {-1, -1};
};

// Each call reads exactly one byte, so one write gives one character. After invalidate the byte
// 'c' stays unread in the pipe, yet no call arrives within 50 ms.
TEST(QtRunLoop, FileWatchReportsReadableDataUntilInvalidated) {
    QtRunLoop loop;
    Pipe pipe;
    std::string received;
    auto watch = loop.watchReadable(pipe.readEnd(), [&] { received += pipe.read(); });
    pipe.write('a');
    ASSERT_TRUE(runUntil([&] { return received == "a"; }));
    pipe.write('b');
    ASSERT_TRUE(runUntil([&] { return received == "ab"; }));

    watch->invalidate();
    EXPECT_FALSE(watch->isValid());
    pipe.write('c');
    bool sentinel = false;
    loop.scheduleAfter(0.05, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    EXPECT_EQ(received, "ab");
}

TEST(QtRunLoop, BufferedDataIsHandedOutBeforeTheLoopWaitsThoughTheDescriptorIsQuiet) {
    QtRunLoop loop;
    Pipe pipe;
    // A reader with a buffer of its own, like xcb: it takes what the pipe has into the buffer,
    // and sometimes the buffer fills from elsewhere while the pipe stays quiet.
    std::string buffer;
    std::string received;
    bool pipeReadable = false;
    // Besides the descriptor, the watch takes a predicate that reports buffered data. The action
    // drains both.
    auto watch = loop.watchReadableBuffered(
        pipe.readEnd(),
        [&] {
            // The pipe is read only when flagged, so a call made for the buffer alone never blocks
            // on an empty pipe.
            if (std::exchange(pipeReadable, false)) {
                buffer += pipe.read();
            }
            received += std::exchange(buffer, {});
        },
        [&] { return !buffer.empty(); });
    // Only the buffer fills here and the pipe stays quiet, so the predicate alone must lead to the
    // call.
    loop.scheduleAfter(0.01, [&] { buffer = "a"; });
    ASSERT_TRUE(runUntil([&] { return received == "a"; }));
    pipeReadable = true;
    pipe.write('b');
    ASSERT_TRUE(runUntil([&] { return received == "ab"; })) << "the descriptor still counts";

    // After invalidation the predicate would report "c" as pending, but the test expects it is
    // never asked.
    watch->invalidate();
    loop.scheduleAfter(0.01, [&] { buffer = "c"; });
    bool sentinel = false;
    loop.scheduleAfter(0.05, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    EXPECT_EQ(received, "ab") << "an invalidated watch asks nothing";
}

// The action invalidates its own watch and drops the only handle. calls stays at 1 and activeCount
// at 0.
TEST(QtRunLoop, FileWatchMayInvalidateItselfFromItsAction) {
    QtRunLoop loop;
    Pipe pipe;
    int calls = 0;
    std::shared_ptr<FileWatch> watch;
    watch = loop.watchReadable(pipe.readEnd(), [&] {
        ++calls;
        watch->invalidate();
        watch.reset();
    });
    // Left unread, the byte keeps the descriptor readable: only invalidation stops the calls.
    pipe.write('x');
    ASSERT_TRUE(runUntil([&] { return calls == 1; }));
    bool sentinel = false;
    loop.scheduleAfter(0.05, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(loop.activeCount(), 0u);
}

} // namespace
} // namespace sashwright
