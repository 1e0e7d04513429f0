// What the window observer's repair pass costs on a real X server: a private Xvfb display
// with openbox and windows of the test-windows client, the observer on the X11 backend. The
// pass runs every two seconds on the main thread, so its time is time the program cannot
// answer anything else. Run by hand: build/dev/bench/linux/sashwright_x11_bench.

#include "Platforms/Linux/X11Desktop.h"
#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/Screen.h"
#include "SashwrightApp/WindowObserver.h"
#include "SashwrightApp/WindowRegistry.h"
#include "tests/Linux/PollRunLoop.h"
#include "tests/support/TestWindowsClient.h"
#include "tests/support/XvfbFixture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sashwright {
namespace {

using testing::PollRunLoop;
using testing::TestWindowsClient;
using testing::XvfbDesktop;

// `count` tiled windows, observed since start.
struct ObservedDisplay {
    explicit ObservedDisplay(int count) {
        desktop = XvfbDesktop::start();
        if (!desktop) {
            throw std::runtime_error("no Xvfb with openbox");
        }
        connection = X11Connection::open(desktop->display());
        client = TestWindowsClient::launch(*desktop, SASHWRIGHT_TEST_WINDOWS);
        if (!connection || !client) {
            throw std::runtime_error("no connection or no test-windows client");
        }
        for (int i = 0; i < count; ++i) {
            client->open();
        }
        x11.emplace(*connection, loop, loop);
        const auto rest = simulated.platform();
        platform.emplace(Platform{loop, x11->windows(), x11->workspace(), x11->displays(), x11->input(),
                                  rest.processes, rest.log, rest.preferences, rest.foreignPreferences,
                                  x11->hotKeys(), rest.keyEvents, rest.shell});
        observer.emplace(ManagedApps::allApps(), registry, *platform);
        observer->displayFor = [this](const Rect& frame) {
            return Screen::displayFor(frame, Screen::current(platform->displays));
        };
        observer->start();
        loop.runUntil([&] { return registry.entries().size() >= static_cast<std::size_t>(count); }, 30);
        loop.runFor(0.5);
    }

    SimulatedDesktop simulated;
    PollRunLoop loop;
    std::unique_ptr<XvfbDesktop> desktop;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<TestWindowsClient> client;
    std::optional<X11Desktop> x11;
    std::optional<Platform> platform;
    WindowRegistry registry;
    std::optional<WindowObserver> observer;
};

void BM_RepairPassOnX11(benchmark::State& state) {
    static std::unique_ptr<ObservedDisplay> shared;
    if (!shared) {
        shared = std::make_unique<ObservedDisplay>(static_cast<int>(state.range(0)));
    }
    ObservedDisplay& world = *shared;
    std::uint64_t trips = 0;
    std::uint32_t marks = 0;
    const xcb_atom_t mark = world.connection->atom("_SASHWRIGHT_BENCH_MARK");
    const xcb_atom_t title = world.connection->ewmh()->_NET_WM_NAME;
    const xcb_atom_t utf8 = world.connection->ewmh()->UTF8_STRING;
    for (auto _ : state) {
        const auto before = world.connection->counters().roundTrips;
        world.observer->reconcile();
        trips = world.connection->counters().roundTrips - before;
        state.PauseTiming();
        // Something happens between two passes: on the desktop (a root property changes); to
        // every window, in a way that says nothing about it (a property the program does not
        // read, like user time); or to every window so that the pass must read them all (each
        // gets a new title).
        const std::uint32_t value = ++marks;
        xcb_change_property(world.connection->connection(), XCB_PROP_MODE_REPLACE, world.connection->root(),
                            mark, XCB_ATOM_CARDINAL, 32, 1, &value);
        const std::string name = "Bench title " + std::to_string(value);
        for (const auto& entry : world.registry.entries()) {
            const auto window = static_cast<xcb_window_t>(entry.window.value);
            if (state.range(1) == 1) {
                xcb_change_property(world.connection->connection(), XCB_PROP_MODE_REPLACE, window, mark,
                                    XCB_ATOM_CARDINAL, 32, 1, &value);
            } else if (state.range(1) == 2) {
                xcb_change_property(world.connection->connection(), XCB_PROP_MODE_REPLACE, window, title,
                                    utf8, 8, static_cast<std::uint32_t>(name.size()), name.data());
            }
        }
        world.connection->flush();
        world.loop.runFor(0.005);
        state.ResumeTiming();
    }
    state.counters["windows"] = static_cast<double>(world.registry.entries().size());
    state.counters["roundTripsPerPass"] = static_cast<double>(trips);
}
BENCHMARK(BM_RepairPassOnX11)
    ->ArgNames({"windows", "changed"}) // 0 the desktop, 1 something unread on every window, 2 every title
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({100, 2})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace
} // namespace sashwright
