// The cost of laying out a display and of handling one event in the reducer.

#include "SashwrightCore/LayoutEngine.h"
#include "SashwrightCore/TilingCore.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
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

// A seeded stream of the events a session sees, each applied to the state the previous
// one left; one iteration is one event. At most two dozen windows are open at a time.
std::vector<TilingEvent> mixedStream(std::size_t count) {
    constexpr std::size_t mostWindows = 24;
    std::mt19937 random(20240611);
    const auto pick = [&](std::size_t below) {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
    };
    const auto length = [&](int from, int span) {
        return static_cast<double>(from + static_cast<int>(pick(span)));
    };
    const std::vector<Display> one{{"A", laptop}};
    const std::vector<Display> two{{"A", laptop}, {"B", external}};
    std::vector<TilingEvent> events{TilingEvent::displaySetChanged(two)};
    std::vector<WindowID> live;
    std::uint64_t nextWindow = 1;
    while (events.size() < count) {
        const auto kind = pick(12);
        if (live.empty() || (kind < 2 && live.size() < mostWindows)) {
            std::optional<Size> minimumSize;
            if (pick(3) == 0) {
                minimumSize = Size{length(300, 900), length(0, 2) * 500};
            }
            live.push_back(WindowID(nextWindow));
            events.push_back(
                TilingEvent::windowOpened(opened(nextWindow++, pick(3) == 0 ? "B" : "A", minimumSize)));
            continue;
        }
        const auto index = pick(live.size());
        const auto window = live[index];
        switch (kind) {
        case 0:
        case 1:
        case 2:
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
            events.push_back(TilingEvent::windowClosed(window));
            break;
        case 3:
            events.push_back(TilingEvent::windowFocused(window));
            break;
        case 4:
            events.push_back(TilingEvent::swapRequested(window, allDirections[pick(4)]));
            break;
        case 5:
            events.push_back(TilingEvent::swapRequested(window, Point{length(0, 4000), length(0, 1415)}));
            break;
        case 6:
            events.push_back(TilingEvent::mainRequested(window));
            break;
        case 7:
            events.push_back(TilingEvent::layoutChosen(allLayouts[pick(4)], pick(2) == 0 ? "A" : "B",
                                                       allSideFractions[pick(3)]));
            break;
        case 8:
            events.push_back(TilingEvent::focusToggled(window));
            break;
        case 9:
            events.push_back(
                TilingEvent::frameRefused(FrameRefusal(window, Size{length(200, 1000), length(200, 700)})));
            break;
        case 10:
            events.push_back(TilingEvent::displaySetChanged(pick(2) == 0 ? one : two));
            break;
        default:
            events.push_back(TilingEvent::settingsChanged(TilingSettings{length(0, 3) * 8}));
            break;
        }
    }
    // Close what is left, so that the stream can start over from an empty state.
    for (const auto window : live) {
        events.push_back(TilingEvent::windowClosed(window));
    }
    return events;
}

void handleMixedStream(benchmark::State& state) {
    const auto events = mixedStream(4096);
    TilingState tiling({{"A", laptop}}, Layout::grid, SideFraction::half, TilingSettings{8});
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
