#pragma once

#include "Platform/FileWatch.h"
#include "Platform/RunLoop.h"

#include <QObject>
#include <QThreadPool>

#include <memory>
#include <unordered_map>

namespace sashwright {

// The main thread's run loop on Qt's event loop. Construct and use it on the thread that
// runs the QCoreApplication; only `post`, `now` and the work items of `runConcurrently`
// may involve other threads. A scheduled timer or file watch stays active until it fires
// (one-shot timers) or is invalidated, whether or not the caller keeps its handle.
class QtRunLoop final : public RunLoop, public FileWatcher {
public:
    QtRunLoop();
    ~QtRunLoop() override;

    QtRunLoop(const QtRunLoop&) = delete;
    QtRunLoop& operator=(const QtRunLoop&) = delete;

    double now() const override;
    std::shared_ptr<Timer> scheduleRepeating(double interval, std::function<void()> action) override;
    std::shared_ptr<Timer> scheduleAfter(double delay, std::function<void()> action) override;
    void post(std::function<void()> action) override;
    void runConcurrently(std::vector<std::function<void()>> work) override;

    std::shared_ptr<FileWatch> watchReadable(int fd, std::function<void()> onReadable) override;
    // `hasBuffered` is asked whenever Qt's event dispatcher is about to block.
    std::shared_ptr<FileWatch> watchReadableBuffered(int fd, std::function<void()> onReadable,
                                                     std::function<bool()> hasBuffered) override;
    std::shared_ptr<FileWatch> watchWritable(int fd, std::function<void()> onWritable) override;

    // Timers and watches still active (for tests and diagnostics).
    std::size_t activeCount() const { return active_.size(); }

private:
    class Source;
    class QtTimer;
    class QtFileWatch;

    std::shared_ptr<Timer> schedule(double seconds, bool repeats, std::function<void()> action);
    void retain(const std::shared_ptr<Source>& source);
    void release(Source* source);

    // Parent of every timer and notifier, and the receiver of posted calls: once it is
    // gone, nothing posted or scheduled runs any more.
    std::unique_ptr<QObject> context_;
    QThreadPool workers_;
    std::unordered_map<Source*, std::shared_ptr<Source>> active_;
};

} // namespace sashwright
