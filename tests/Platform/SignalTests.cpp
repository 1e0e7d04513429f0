/*
 * Checks Signal, its Subscription handles and the WeakOwner/OwnerToken pair. Handlers run in the
 * order they connected, and they stop hearing emissions once their Subscription is cancelled or
 * overwritten. A handler may cancel another handler, connect a new one or destroy the signal
 * partway through an emission. deferred() hands out one callable per handler, and each callable
 * still skips a handler cancelled after the snapshot was taken. A WeakOwner answers its owner only
 * while the owner is alive and has not called release().
 */
#include "Platform/Signal.h"
#include "Platform/WeakOwner.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright::testing {
namespace {

TEST(SignalTest, HandlersHearEachEmissionUntilTheirSubscriptionEnds) {
    Signal<int> signal;
    std::vector<std::string> heard;
    auto a = signal.connect([&](int value) { heard.push_back("a" + std::to_string(value)); });
    auto b = signal.connect([&](int value) { heard.push_back("b" + std::to_string(value)); });
    signal.publish(1);
    a.cancel();
    signal.publish(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1", "b2"}));
    EXPECT_EQ(signal.size(), 1u);
    // Overwriting a Subscription with an empty one ends its connection just as cancel() does, so
    // no handlers remain.
    b = Subscription();
    EXPECT_TRUE(signal.empty());
}

TEST(SignalTest, HandlersChangingTheSignalWhileItEmits) {
    Signal<> signal;
    std::vector<std::string> heard;
    Subscription second;
    Subscription late;
    // The first ends the second before its turn and connects a third, which waits for the
    // next emission.
    auto first = signal.connect([&] {
        heard.push_back("first");
        // second is cancelled before its turn in this same emission, so "second" is never heard.
        second.cancel();
        // The guard makes late connect only once. On the second emission late is already active,
        // so no further handler is connected.
        if (!late.isActive()) {
            late = signal.connect([&] { heard.push_back("late"); });
        }
    });
    second = signal.connect([&] { heard.push_back("second"); });
    signal.publish();
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
    signal.publish();
    // Second emission: first runs again, and cancelling the already-ended second does nothing.
    // Then late runs, because it was connected during the first emission.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "first", "late"}));
}

TEST(SignalTest, AnEmissionStopsWhenAHandlerEndsTheSignal) {
    std::optional<Signal<>> signal(std::in_place);
    int calls = 0;
    auto ender = signal->connect([&] {
        ++calls;
        // The signal is destroyed from inside its own handler. publish must then stop before
        // after's handler, which keeps calls at 1.
        signal.reset();
    });
    auto after = signal->connect([&] { ++calls; });
    signal->publish();
    EXPECT_EQ(calls, 1);
    // Subscriptions that outlive their signal end quietly.
    ender.cancel();
    after.cancel();
}

TEST(SignalTest, DeferredCallsReachOnlyHandlersStillConnected) {
    Signal<int> signal;
    std::vector<int> heard;
    auto kept = signal.connect([&](int value) { heard.push_back(value); });
    auto dropped = signal.connect([&](int value) { heard.push_back(-value); });
    // The snapshot holds two callables. Cancelling dropped afterwards still stops its callable, so
    // call(7) yields only 7 and never -7.
    auto calls = signal.deferred();
    ASSERT_EQ(calls.size(), 2u);
    dropped.cancel();
    for (const auto& call : calls) {
        call(7);
    }
    EXPECT_EQ(heard, (std::vector<int>{7}));
}

TEST(WeakOwnerTest, AnswersTheOwnerOnlyWhileItLivesAndHasNotLetGo) {
    struct Owner {
        // The token holds the owner's address and hands out weak handles through weak().
        OwnerToken<Owner> token{this};
    };
    WeakOwner<Owner> none;
    EXPECT_EQ(none.get(), nullptr);

    auto owner = std::make_unique<Owner>();
    auto weak = owner->token.weak();
    EXPECT_EQ(weak.get(), owner.get());
    // release() clears every handle before the owner is destroyed, and later weak() calls also
    // answer null.
    owner->token.release();
    EXPECT_EQ(weak.get(), nullptr) << "released before its parts go";
    EXPECT_EQ(owner->token.weak().get(), nullptr);

    auto other = std::make_unique<Owner>();
    auto otherWeak = other->token.weak();
    // Destroying the owner without release() expires its handles as well.
    other.reset();
    EXPECT_TRUE(otherWeak.expired());
    EXPECT_EQ(otherWeak.get(), nullptr);
}

} // namespace
} // namespace sashwright::testing
