#pragma once

#include "Platform/RunLoop.h"
#include "Platform/WeakOwner.h"

#include <functional>
#include <memory>
#include <utility>

namespace sashwright {

// Polls a value and reports when it changes. The program does not subscribe to changes of
// its preferences; it re-reads them on a timer, which also catches edits made by other
// programs. Main thread only.
template <typename V>
class PreferenceWatch {
public:
    using Read = std::function<V()>;
    using OnChange = std::function<void(const V&)>;

    // Reads once at once, without reporting: the owner takes `value()` as its starting point.
    PreferenceWatch(RunLoop& runLoop, Read read, OnChange onChange)
        : runLoop_(runLoop), read_(std::move(read)), onChange_(std::move(onChange)), value_(read_()) {}

    ~PreferenceWatch() { stop(); }

    PreferenceWatch(const PreferenceWatch&) = delete;
    PreferenceWatch& operator=(const PreferenceWatch&) = delete;

    const V& value() const { return value_; }
    bool isStarted() const { return timer_ != nullptr; }

    // Checks every `interval` seconds until stopped. Starting a started watch does nothing.
    void start(double interval) {
        if (timer_) {
            return;
        }
        // The timer must not keep the watch alive nor reach it once it is gone.
        WeakOwner<PreferenceWatch> weakSelf = self_.weak();
        timer_ = runLoop_.scheduleRepeating(interval, [weakSelf] {
            if (auto* self = weakSelf.get()) {
                self->check();
            }
        });
    }

    // Re-reads now; reports the new value when it differs from the last one. The value is
    // updated before the report, so a callback that checks again finds no change.
    void check() {
        V current = read_();
        if (current == value_) {
            return;
        }
        value_ = std::move(current);
        const V reported = value_;
        onChange_(reported);
    }

    void stop() {
        if (timer_) {
            timer_->invalidate();
            timer_.reset();
        }
    }

private:
    RunLoop& runLoop_;
    Read read_;
    OnChange onChange_;
    V value_;
    std::shared_ptr<Timer> timer_;
    OwnerToken<PreferenceWatch> self_{this};
};

} // namespace sashwright
