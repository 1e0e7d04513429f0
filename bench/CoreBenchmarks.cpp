// The cost of laying out a display and of handling one event in the reducer.

#include "SashwrightCore/LayoutEngine.h"
#include "SashwrightCore/TilingCore.h"
#include "tests/SashwrightCore/MixedStream.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace sashwright;

const Rect laptop(0, 25, 1440, 875);
const Rect external(1440, 0, 2560, 1415);

SizeLimits minimum(double width, double height) {
    return SizeLimits{Size{width, height}, Size{}};
}

void tilesPlain(benchmark::State& state) {
    const auto layout = allLayouts[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        benchmark::DoNotOptimize(LayoutEngine::tiles(layout, SideFraction::threeFifths, 4, laptop, 8));
    }
}
BENCHMARK(tilesPlain)->DenseRange(0, 3)->ArgName("layout");

// A row that must give one window most of its height: the plain grid does not fit, three
// columns do not either, and the overlapping grid is the answer.
void tilesFittedWithOverlap(benchmark::State& state) {
    const std::vector<SlotLimits> limits{{}, {}, {minimum(1000, 700)}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(LayoutEngine::tiles(Layout::grid, SideFraction::half, 3, laptop, 8, limits));
    }
}
BENCHMARK(tilesFittedWithOverlap);

// Minimums and maximums that the split bends around, with windows stacked on two slots.
void tilesFittedFour(benchmark::State& state) {
    const std::vector<SlotLimits> limits{{minimum(600, 300), minimum(500, 0)},
                                         {SizeLimits{Size{}, Size{400, 0}}},
                                         {minimum(0, 500)},
                                         {minimum(300, 300), SizeLimits{Size{}, Size{700, 700}}}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(LayoutEngine::tiles(Layout::grid, SideFraction::half, 4, laptop, 8, limits));
    }
}
BENCHMARK(tilesFittedFour);

TilingState apply(TilingState state, const std::vector<TilingEvent>& events) {
    for (const auto& event : events) {
        state = TilingCore::handle(event, std::move(state)).state;
    }
    return state;
}

OpenedWindow opened(std::uint64_t id, const char* display, std::optional<Size> minimumSize = std::nullopt) {
    return OpenedWindow(WindowID(id), display, minimumSize);
}

// The laptop display full: four tiles with learned minimums, two stacked windows, a
// floating one; the external display holds two more.
TilingState busyState() {
    TilingState state({{"A", laptop}, {"B", external}}, Layout::grid, SideFraction::half, TilingSettings{8});
    return apply(std::move(state),
                 {TilingEvent::windowsOpened({opened(1, "A", Size{500, 400}), opened(2, "A"),
                                              opened(3, "A", Size{0, 300}), opened(4, "A"), opened(5, "A"),
                                              opened(6, "A")}),
                  TilingEvent::windowOpened(OpenedWindow(WindowID(7), "A", std::nullopt, std::nullopt,
                                                         std::nullopt, Rect(100, 100, 400, 300), true)),
                  TilingEvent::windowsOpened({opened(8, "B"), opened(9, "B", Size{1400, 0})}),
                  TilingEvent::windowFocused(2)});
}

void handleOpenOntoFullDisplay(benchmark::State& state) {
    const auto before = busyState();
    const auto event = TilingEvent::windowOpened(OpenedWindow(WindowID(20), "A", Size{400, 300}, std::nullopt,
                                                              std::nullopt, Rect(900, 500, 640, 480)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TilingCore::handle(event, before));
    }
}
BENCHMARK(handleOpenOntoFullDisplay);

// Four columns; the last window refuses to be narrower than 900 points, so settle evicts
// it and takes it back stacked on the third column.
void handleRefusalEvictAndTakeBack(benchmark::State& state) {
    TilingState start({{"A", laptop}}, Layout::columns, SideFraction::half, TilingSettings{8});
    const auto before =
        apply(std::move(start),
              {TilingEvent::windowsOpened({opened(1, "A"), opened(2, "A"), opened(3, "A"), opened(4, "A")})});
    const auto event = TilingEvent::frameRefused(FrameRefusal(WindowID(4), Size{900, 859}));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TilingCore::handle(event, before));
    }
}
BENCHMARK(handleRefusalEvictAndTakeBack);

// The external display goes away: its windows join the full laptop display as orphans.
void handleDisplayRemoval(benchmark::State& state) {
    TilingState start({{"A", laptop}, {"B", external}}, Layout::grid, SideFraction::half, TilingSettings{8});
    const auto before =
        apply(std::move(start),
              {TilingEvent::windowsOpened({opened(1, "A"), opened(2, "A"), opened(3, "A", Size{800, 0})}),
               TilingEvent::windowsOpened({opened(4, "B"), opened(5, "B", Size{1200, 700}), opened(6, "B"),
                                           opened(7, "B"), opened(8, "B")}),
               TilingEvent::windowOpened(OpenedWindow(WindowID(9), "B", std::nullopt, std::nullopt,
                                                      std::nullopt, Rect(2000, 200, 600, 400), true))});
    const auto event = TilingEvent::displaySetChanged({{"A", laptop}});
    for (auto _ : state) {
        benchmark::DoNotOptimize(TilingCore::handle(event, before));
    }
}
BENCHMARK(handleDisplayRemoval);

// The seeded stream whose outputs the core's tests pin with a digest; one iteration is one
// event, applied to the state the previous one left.
void handleMixedStream(benchmark::State& state) {
    const auto events = testing_support::mixedStream(4096);
    TilingState tiling(testing_support::mixedStreamDisplays(), Layout::grid, SideFraction::half,
                       TilingSettings{8});
    std::size_t next = 0;
    for (auto _ : state) {
        auto result = TilingCore::handle(events[next], std::move(tiling));
        benchmark::DoNotOptimize(result.commands);
        tiling = std::move(result.state);
        if (++next == events.size()) {
            next = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(handleMixedStream);

} // namespace
