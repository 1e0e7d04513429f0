// The window observer's repair pass runs every two seconds on the main thread and a Space
// change re-reads every application three times; these measure what they cost the program
// itself. On a real desktop the calls into other applications dominate, so the repair
// pass also counts them: every call costs one virtual millisecond there, and the virtual
// time a pass spends is its number of calls.

#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/Screen.h"
#include "SashwrightApp/WindowObserver.h"
#include "SashwrightApp/WindowRegistry.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

namespace sashwright {
namespace {

constexpr double callLatency = 0.001;

// `apps` applications with `windows` tiled windows each, observed since start.
struct ObservedDesktop {
    ObservedDesktop(int apps, int windows, double latency) {
        desktop.addDisplay({0, 0, 1440, 900});
        for (int a = 0; a < apps; ++a) {
            auto app = desktop.launch("org.example.app" + std::to_string(a), "App " + std::to_string(a));
            for (int w = 0; w < windows; ++w) {
                app.openWindow({10.0 * w, 10.0 * w, 600, 400});
            }
            app.latency(latency);
        }
        desktop.advance(0);
        observer.emplace(ManagedApps::allApps(), registry, desktop.platform());
        observer->displayFor = [this](const Rect& frame) {
            return Screen::displayFor(frame, Screen::current(desktop.platform().displays));
        };
        observer->emit = [this](const std::vector<TilingEvent>& events) {
            for (const auto& event : events) {
                if (const auto* opened = std::get_if<OpenedWindow>(&event.value)) {
                    order.push_back(opened->id);
                } else if (const auto* many = std::get_if<OpenedWindows>(&event.value)) {
                    for (const auto& window : many->windows) {
                        order.push_back(window.id);
                    }
                } else if (const auto* closed = std::get_if<TilingEvent::WindowClosed>(&event.value)) {
                    std::erase(order, closed->window);
                }
            }
        };
        observer->order = [this] { return order; };
        observer->start();
        desktop.advance(2.0);
    }

    SimulatedDesktop desktop;
    WindowRegistry registry;
    std::optional<WindowObserver> observer;
    std::vector<WindowID> order;
};

void BM_RepairPass(benchmark::State& state) {
    ObservedDesktop world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), callLatency);
    double calls = 0;
    for (auto _ : state) {
        // Up to the pass's own instant: whatever the clock moves beyond it, the pass spent.
        const double due = world.desktop.runLoop().nextDue().value_or(0);
        const double before = world.desktop.now();
        world.desktop.advance(due);
        calls = (world.desktop.now() - before - due) / callLatency;
    }
    state.counters["windows"] = static_cast<double>(world.registry.entries().size());
    state.counters["callsPerPass"] = calls;
}
BENCHMARK(BM_RepairPass)->Args({5, 4})->Args({20, 5})->Args({50, 8});

// One Space switch (all windows leave, or all come back) with its three resyncs, plus the
// one repair pass that falls into the same two seconds.
void BM_SpaceSwitch(benchmark::State& state) {
    ObservedDesktop world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0);
    int space = 1;
    for (auto _ : state) {
        space = 3 - space;
        world.desktop.switchToSpace(space);
        world.desktop.advance(WindowObserver::reconcileInterval);
    }
    state.counters["windows"] = static_cast<double>(world.registry.entries().size());
}
BENCHMARK(BM_SpaceSwitch)->Args({5, 4})->Args({20, 5})->Args({50, 8});

} // namespace
} // namespace sashwright
