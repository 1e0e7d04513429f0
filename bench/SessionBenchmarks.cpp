// What one batch of events costs the main thread: the reducer run for every event, the
// merge of their frame commands, and the placement pass that writes the frames through
// the (simulated) accessibility interface. The applications answer at once here, so this
// is the program's own share; on a real desktop the slowest application adds its time.

#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/TilingSession.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sashwright {
namespace {

// A laptop and an external display, with `count` windows of five applications spread
// over both, registered with a session as its observer would have registered them.
struct Desk {
    explicit Desk(int count) {
        desktop.addDisplay({0, 0, 1440, 900}).visibleFrame({0, 0, 1440, 875});
        desktop.addDisplay({1440, -540, 2560, 1440});
        std::vector<SimulatedApp> apps;
        for (int a = 0; a < 5; ++a) {
            apps.push_back(desktop.launch("org.example.app" + std::to_string(a), "App " + std::to_string(a)));
        }
        for (int w = 0; w < count; ++w) {
            windows.push_back(apps[static_cast<std::size_t>(w % 5)].openWindow(scattered(w)));
        }
        session = std::make_unique<TilingSession>(
            ManagedApps::allApps(), [](const DisplayID&) { return LayoutPreference::defaultValue(); },
            [](const std::string&) { return false; }, false, TilingSettings{8},
            MinimumSizeStore(std::filesystem::temp_directory_path() / "sashwright-bench-unused.json"),
            desktop.platform());
        for (const auto& window : windows) {
            auto id = session->registry().registerWindow(window.handle(), window.pid());
            session->registry().setTiled(*id, true);
            ids.push_back(*id);
        }
    }

    // Somewhere on one of the two displays, away from any tile.
    static Rect scattered(int w) {
        const double x = w % 2 == 0 ? 40.0 + 13 * w : 1500.0 + 17 * w;
        return {x, 60.0 + 11 * w, 500, 400};
    }

    OpenedWindow opened(std::size_t index) const {
        const auto frame = windows[index].frame();
        const DisplayID display = frame.minX() < 1440 ? "display-1" : "display-2";
        return OpenedWindow(ids[index], display, std::nullopt, std::nullopt, std::nullopt, frame);
    }

    // Runs the checks still pending, closes every window in the core and puts the windows
    // back where they started, so the next batch has every frame to write again.
    void reset() {
        desktop.advance(1.0);
        std::vector<TilingEvent> closed;
        for (const auto id : ids) {
            closed.push_back(TilingEvent::windowClosed(id));
        }
        session->handle(closed);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            windows[i].setFrameByUser(scattered(static_cast<int>(i)));
        }
        desktop.clearWrites();
        desktop.log().clear();
    }

    SimulatedDesktop desktop;
    std::vector<SimulatedWindow> windows;
    std::vector<WindowID> ids;
    std::unique_ptr<TilingSession> session;
};

// What a discovery pass emits for windows it finds: one opening per window and the focused
// one. Every opening re-lays out its display, so the batch commands most windows several
// times; the merge writes each once.
void sessionHandlesDiscoveryBatch(benchmark::State& state) {
    Desk desk(static_cast<int>(state.range(0)));
    std::vector<TilingEvent> batch;
    for (std::size_t i = 0; i < desk.windows.size(); ++i) {
        batch.push_back(TilingEvent::windowOpened(desk.opened(i)));
    }
    batch.push_back(TilingEvent::windowFocused(desk.ids.front()));

    for (auto _ : state) {
        state.PauseTiming();
        desk.reset();
        state.ResumeTiming();
        desk.session->handle(batch);
    }
    state.counters["writes"] = static_cast<double>(desk.desktop.writes().size());
}
BENCHMARK(sessionHandlesDiscoveryBatch)
    ->Arg(4)
    ->Arg(10)
    ->Arg(20)
    ->ArgName("windows")
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// A layout chosen on both displays: every tile moves.
void sessionHandlesLayoutChange(benchmark::State& state) {
    Desk desk(static_cast<int>(state.range(0)));
    std::vector<OpenedWindow> all;
    for (std::size_t i = 0; i < desk.windows.size(); ++i) {
        all.push_back(desk.opened(i));
    }
    desk.session->handle({TilingEvent::windowsOpened(all)});
    desk.desktop.advance(1.0);

    const std::vector<Layout> layouts{Layout::columns, Layout::rows, Layout::side, Layout::grid};
    std::size_t next = 0;
    for (auto _ : state) {
        const auto layout = layouts[next++ % layouts.size()];
        desk.session->handle({TilingEvent::layoutChosen(layout, "display-1", SideFraction::threeFifths),
                              TilingEvent::layoutChosen(layout, "display-2", SideFraction::threeFifths)});
        state.PauseTiming();
        desk.desktop.advance(1.0);
        desk.desktop.clearWrites();
        desk.desktop.log().clear();
        state.ResumeTiming();
    }
}
BENCHMARK(sessionHandlesLayoutChange)
    ->Arg(4)
    ->Arg(10)
    ->ArgName("windows")
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace sashwright
