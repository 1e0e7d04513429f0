#pragma once

#include "Platform/Subscription.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace sashwright {

// The handlers that want to hear of one kind of happening, each connected until its
// subscription ends. Handlers may connect, disconnect others or themselves, and end the life
// of the signal's owner while they run: a handler disconnected before its turn is not called,
// one connected while it is published waits for the next time, and publishing stops once the
// signal is gone. Main thread only. Not copyable; a subscription that outlives its signal ends
// quietly. (Nothing in it is called emit or slots: Qt keeps those words for itself.)
template <typename... Args>
class Signal {
public:
    using Handler = std::function<void(Args...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal() { state_->alive = false; }

    Subscription connect(Handler handler) {
        const std::uint64_t key = state_->nextKey++;
        state_->handlers.emplace(key, std::make_shared<Handler>(std::move(handler)));
        return Subscription([weak = std::weak_ptr<State>(state_), key] {
            if (auto state = weak.lock()) {
                state->handlers.erase(key);
            }
        });
    }

    void publish(const Args&... args) const {
        // Kept alive while it is published: a handler may end the signal with its owner.
        const std::shared_ptr<State> state = state_;
        const std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> snapshot(state->handlers.begin(),
                                                                                       state->handlers.end());
        for (const auto& [key, handler] : snapshot) {
            if (!state->alive) {
                return;
            }
            if (state->handlers.contains(key)) {
                (*handler)(args...);
            }
        }
    }

    // One call per connected handler, each calling it only while it is still connected: for a
    // backend that delivers every handler on a turn of its own.
    std::vector<std::function<void(Args...)>> deferred() const {
        std::vector<std::function<void(Args...)>> calls;
        calls.reserve(state_->handlers.size());
        for (const auto& [key, handler] : state_->handlers) {
            calls.emplace_back([weak = std::weak_ptr<Handler>(handler)](const Args&... args) {
                if (auto handler = weak.lock()) {
                    (*handler)(args...);
                }
            });
        }
        return calls;
    }

    bool empty() const { return state_->handlers.empty(); }
    std::size_t size() const { return state_->handlers.size(); }

private:
    struct State {
        std::uint64_t nextKey = 1;
        bool alive = true;
        std::map<std::uint64_t, std::shared_ptr<Handler>> handlers;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace sashwright
