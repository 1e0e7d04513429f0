#include "Platforms/Qt/QtRunLoop.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <latch>
#include <time.h>

namespace sashwright {

// What timers and file watches share: the run loop keeps each alive while it is active,
// and forgets it when it is invalidated.
class QtRunLoop::Source {
public:
    explicit Source(QtRunLoop* loop) : loop_(loop) {}
    virtual ~Source() = default;

    bool active() const { return loop_ != nullptr; }

    // Stops the source for good. The last handle may be the run loop's, so the caller
    // must not touch `this` after this returns unless it holds a handle itself.
    void deactivate() {
        if (loop_ == nullptr) {
            return;
        }
        QtRunLoop* loop = loop_;
        loop_ = nullptr;
        stop();
        loop->release(this);
    }

    // Called when the run loop goes away before the source.
    void detach() {
        loop_ = nullptr;
        stop();
    }

protected:
    virtual void stop() = 0;

private:
    QtRunLoop* loop_;
};

class QtRunLoop::QtTimer final : public Source, public Timer {
public:
    QtTimer(QtRunLoop* loop, QObject* context, int milliseconds, bool repeats, std::function<void()> action)
        : Source(loop), action_(std::move(action)), repeats_(repeats), timer_(new QTimer(context)) {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(!repeats);
        timer_->setInterval(milliseconds);
        QObject::connect(timer_, &QTimer::timeout, context, [this] { fire(); });
        timer_->start();
    }

    ~QtTimer() override { stop(); }

    void invalidate() override { deactivate(); }
    bool isValid() const override { return active(); }

private:
    void fire() {
        if (!active()) {
            return;
        }
        if (repeats_) {
            // The action may invalidate this timer and drop its last handle.
            auto action = action_;
            action();
            return;
        }
        // Ending a one-shot timer may drop its last handle; run a copy of the action so
        // the action outlives the timer object if need be.
        auto action = std::move(action_);
        deactivate();
        action();
    }

    void stop() override {
        // Let go of whatever the action holds as soon as it can no longer run.
        action_ = nullptr;
        if (timer_ != nullptr) {
            timer_->stop();
            QObject::disconnect(timer_, nullptr, nullptr, nullptr);
            // The timer may be the sender of the signal being handled right now.
            timer_->deleteLater();
            timer_ = nullptr;
        }
    }

    std::function<void()> action_;
    bool repeats_;
    QPointer<QTimer> timer_;
};

class QtRunLoop::QtFileWatch final : public Source, public FileWatch {
public:
    QtFileWatch(QtRunLoop* loop, QObject* context, int fd, QSocketNotifier::Type type,
                std::function<void()> action, std::function<bool()> hasBuffered = nullptr)
        : Source(loop), action_(std::make_shared<std::function<void()>>(std::move(action))),
          notifier_(new QSocketNotifier(static_cast<qintptr>(fd), type, context)) {
        QObject::connect(notifier_, &QSocketNotifier::activated, context, [this] {
            if (active()) {
                run(action_);
            }
        });
        notifier_->setEnabled(true);
        if (hasBuffered) {
            askBeforeBlocking(context, std::move(hasBuffered));
        }
    }

    ~QtFileWatch() override { stop(); }

    void invalidate() override { deactivate(); }
    bool isValid() const override { return active(); }

private:
    using Action = std::shared_ptr<std::function<void()>>;

    // The action may invalidate this watch and drop its last handle: a copy runs.
    static void run(const Action& action) {
        if (action && *action) {
            auto keep = *action;
            keep();
        }
    }

    // What the reader has buffered does not wake the dispatcher, so it is asked each time the
    // dispatcher is about to wait; the action then runs from the queue, never from inside the
    // dispatcher's own step. Both hold the action weakly: stop() ends them.
    void askBeforeBlocking(QObject* context, std::function<bool()> hasBuffered) {
        auto* dispatcher = QAbstractEventDispatcher::instance(context->thread());
        if (dispatcher == nullptr) {
            return;
        }
        std::weak_ptr<std::function<void()>> weak = action_;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_,
                         [weak, hasBuffered = std::move(hasBuffered), context] {
                             const Action action = weak.lock();
                             if (action && *action && hasBuffered()) {
                                 QMetaObject::invokeMethod(
                                     context, [weak] { run(weak.lock()); }, Qt::QueuedConnection);
                             }
                         });
    }

    void stop() override {
        action_.reset();
        if (notifier_ != nullptr) {
            notifier_->setEnabled(false);
            QObject::disconnect(notifier_, nullptr, nullptr, nullptr);
            notifier_->deleteLater();
            notifier_ = nullptr;
        }
    }

    Action action_;
    QPointer<QSocketNotifier> notifier_;
};

QtRunLoop::QtRunLoop() : context_(std::make_unique<QObject>()) {
    workers_.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
}

QtRunLoop::~QtRunLoop() {
    for (auto& [source, handle] : active_) {
        source->detach();
    }
    active_.clear();
    workers_.waitForDone();
}

double QtRunLoop::now() const {
    timespec time{};
    if (clock_gettime(CLOCK_BOOTTIME, &time) != 0) {
        clock_gettime(CLOCK_MONOTONIC, &time);
    }
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

std::shared_ptr<Timer> QtRunLoop::scheduleRepeating(double interval, std::function<void()> action) {
    return schedule(interval, true, std::move(action));
}

std::shared_ptr<Timer> QtRunLoop::scheduleAfter(double delay, std::function<void()> action) {
    return schedule(delay, false, std::move(action));
}

std::shared_ptr<Timer> QtRunLoop::schedule(double seconds, bool repeats, std::function<void()> action) {
    // Qt counts in whole milliseconds; a repeating timer of 0 ms would spin the loop.
    double milliseconds = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 2.0e9) : 2.0e9;
    int rounded = static_cast<int>(std::lround(milliseconds));
    if (repeats) {
        rounded = std::max(rounded, 1);
    }
    auto timer = std::make_shared<QtTimer>(this, context_.get(), rounded, repeats, std::move(action));
    retain(timer);
    return timer;
}

void QtRunLoop::post(std::function<void()> action) {
    QMetaObject::invokeMethod(context_.get(), std::move(action), Qt::QueuedConnection);
}

void QtRunLoop::runConcurrently(std::vector<std::function<void()>> work) {
    if (work.empty()) {
        return;
    }
    if (work.size() == 1) {
        work.front()();
        return;
    }
    std::latch done(static_cast<std::ptrdiff_t>(work.size()));
    for (auto& item : work) {
        workers_.start([&item, &done] {
            item();
            done.count_down();
        });
    }
    done.wait();
}

std::shared_ptr<FileWatch> QtRunLoop::watchReadable(int fd, std::function<void()> onReadable) {
    auto watch =
        std::make_shared<QtFileWatch>(this, context_.get(), fd, QSocketNotifier::Read, std::move(onReadable));
    retain(watch);
    return watch;
}

std::shared_ptr<FileWatch> QtRunLoop::watchReadableBuffered(int fd, std::function<void()> onReadable,
                                                            std::function<bool()> hasBuffered) {
    auto watch = std::make_shared<QtFileWatch>(this, context_.get(), fd, QSocketNotifier::Read,
                                               std::move(onReadable), std::move(hasBuffered));
    retain(watch);
    return watch;
}

std::shared_ptr<FileWatch> QtRunLoop::watchWritable(int fd, std::function<void()> onWritable) {
    auto watch = std::make_shared<QtFileWatch>(this, context_.get(), fd, QSocketNotifier::Write,
                                               std::move(onWritable));
    retain(watch);
    return watch;
}

void QtRunLoop::retain(const std::shared_ptr<Source>& source) {
    active_.emplace(source.get(), source);
}

void QtRunLoop::release(Source* source) {
    // Moving the handle out first keeps the source alive until the map is consistent.
    auto found = active_.find(source);
    if (found == active_.end()) {
        return;
    }
    auto handle = std::move(found->second);
    active_.erase(found);
}

} // namespace sashwright
