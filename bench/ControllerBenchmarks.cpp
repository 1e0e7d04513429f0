// The cost of one placement pass: a batch of frame commands turned into reads and writes on
// the simulated desktop's windows, grouped per application.

#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/WindowController.h"
#include "SashwrightApp/WindowRegistry.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sashwright;

// Two displays with a desktop's worth of applications: browsers, terminals, an editor,
// mail and chat, some with several windows.
class Desk {
public:
    explicit Desk(std::size_t windowCount) {
        desktop.addDisplay({0, 0, 1440, 900});
        desktop.addDisplay({1440, 0, 2560, 1440});
        const std::vector<std::string> bundles{"com.example.browser", "com.example.terminal",
                                               "com.example.editor", "com.example.mail", "com.example.chat"};
        std::vector<SimulatedApp> apps;
        for (const auto& bundle : bundles) {
            apps.push_back(desktop.launch(bundle, bundle));
        }
        for (std::size_t i = 0; i < windowCount; ++i) {
            auto window = apps[i % apps.size()].openWindow({40.0 + 10 * i, 40.0 + 10 * i, 900, 700});
            auto id = registry.registerWindow(window.handle(), window.pid());
            registry.setTiled(*id, true);
            ids.push_back(*id);
        }
        controller.emplace(registry, desktop.platform());
    }

    // Columns or rows of four per display, so consecutive layouts move and resize every
    // window.
    std::vector<FrameCommand> layout(bool columns) const {
        const std::vector<Rect> areas{{0, 25, 1440, 875}, {1440, 0, 2560, 1415}};
        std::vector<FrameCommand> commands;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto& area = areas[(i / 4) % areas.size()];
            const double slot = static_cast<double>(i % 4);
            const Rect frame = columns ? Rect{area.minX() + slot * area.width() / 4, area.minY(),
                                              area.width() / 4, area.height()}
                                       : Rect{area.minX(), area.minY() + slot * area.height() / 4,
                                              area.width(), area.height() / 4};
            commands.push_back({ids[i], frame});
        }
        return commands;
    }

    SimulatedDesktop desktop;
    WindowRegistry registry;
    std::optional<WindowController> controller;
    std::vector<WindowID> ids;
};

// Every window is moved and resized; the pass is the call to `apply`.
void placementPass(benchmark::State& state) {
    Desk desk(static_cast<std::size_t>(state.range(0)));
    const auto columns = desk.layout(true);
    const auto rows = desk.layout(false);
    bool flip = false;
    for (auto _ : state) {
        desk.controller->apply(flip ? columns : rows);
        flip = !flip;
        state.PauseTiming();
        desk.desktop.advance(1.0); // the checks, and the notifications of the writes
        desk.desktop.clearWrites();
        desk.desktop.log().clear();
        state.ResumeTiming();
    }
}
BENCHMARK(placementPass)->Arg(8)->Arg(16)->ArgName("windows");

// Every window is already in place: the pass only reads frames.
void placementPassInPlace(benchmark::State& state) {
    Desk desk(static_cast<std::size_t>(state.range(0)));
    const auto columns = desk.layout(true);
    desk.controller->apply(columns);
    desk.desktop.advance(1.0);
    for (auto _ : state) {
        desk.controller->apply(columns);
        state.PauseTiming();
        desk.desktop.advance(1.0);
        desk.desktop.log().clear();
        state.ResumeTiming();
    }
}
BENCHMARK(placementPassInPlace)->Arg(8)->ArgName("windows");

// A pass and the check that reads every frame back 150 ms later.
void placementPassAndCheck(benchmark::State& state) {
    Desk desk(static_cast<std::size_t>(state.range(0)));
    const auto columns = desk.layout(true);
    const auto rows = desk.layout(false);
    bool flip = false;
    for (auto _ : state) {
        desk.controller->apply(flip ? columns : rows);
        flip = !flip;
        desk.desktop.advance(WindowController::verificationDelay);
        state.PauseTiming();
        desk.desktop.advance(1.0);
        desk.desktop.clearWrites();
        desk.desktop.log().clear();
        state.ResumeTiming();
    }
}
BENCHMARK(placementPassAndCheck)->Arg(8)->ArgName("windows");

} // namespace
