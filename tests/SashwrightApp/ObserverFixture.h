#pragma once

// A window observer on a simulated desktop, with the session's side played by a small
// recorder: every emitted batch is kept (as short texts), and the tiling order the
// observer asks for is a plain list that opened windows join at the end and closed ones
// leave, which tests may reorder as a swap in the core would.

#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/Screen.h"
#include "SashwrightApp/WindowObserver.h"
#include "SashwrightApp/WindowRegistry.h"
#include "tests/SashwrightCore/Printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace sashwright {

using Batch = std::vector<std::string>;
using Batches = std::vector<Batch>;

// "open w1", "open w1 w2" (one event carrying both), "close w1", "focus w1".
inline std::string describe(const TilingEvent& event) {
    if (const auto* opened = std::get_if<OpenedWindow>(&event.value)) {
        return "open " + toString(opened->id);
    }
    if (const auto* many = std::get_if<OpenedWindows>(&event.value)) {
        std::string text = "open";
        for (const auto& window : many->windows) {
            text += " " + toString(window.id);
        }
        return text;
    }
    if (const auto* closed = std::get_if<TilingEvent::WindowClosed>(&event.value)) {
        return "close " + toString(closed->window);
    }
    if (const auto* focused = std::get_if<TilingEvent::WindowFocused>(&event.value)) {
        return "focus " + toString(focused->window);
    }
    return std::string(event.caseName());
}

class ObserverTest : public ::testing::Test {
protected:
    ObserverTest() { desktop.addDisplay({0, 0, 1440, 900}); }

    WindowObserver& make(ManagedApps apps = ManagedApps::allApps()) {
        observer.emplace(std::move(apps), registry, desktop.platform());
        observer->displayFor = [this](const Rect& frame) {
            return Screen::displayFor(frame, Screen::current(desktop.platform().displays));
        };
        observer->emit = [this](const std::vector<TilingEvent>& events) { record(events); };
        observer->order = [this] { return order; };
        observer->moved = [this](WindowID id, bool resized) { moves.emplace_back(id, resized); };
        observer->changed = [this] { ++changes; };
        return *observer;
    }

    void start(ManagedApps apps = ManagedApps::allApps()) {
        make(std::move(apps));
        observer->start();
    }

    void record(const std::vector<TilingEvent>& events) {
        raw.push_back(events);
        Batch batch;
        for (const auto& event : events) {
            batch.push_back(describe(event));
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
        batches.push_back(std::move(batch));
    }

    // The batches emitted since the last call.
    Batches take() { return std::exchange(batches, {}); }
    // The observer's log lines since the last call.
    std::vector<std::string> lines() {
        auto result = desktop.log().messages("observer");
        desktop.log().clear();
        return result;
    }

    bool isTiled(const SimulatedWindow& window) const {
        auto id = registry.id(window.handle());
        return id && registry.isTiled(*id);
    }
    bool isRegistered(const SimulatedWindow& window) const {
        return registry.id(window.handle()).has_value();
    }

    SimulatedDesktop desktop;
    WindowRegistry registry;
    std::optional<WindowObserver> observer;
    std::vector<std::vector<TilingEvent>> raw;
    Batches batches;
    std::vector<WindowID> order;
    std::vector<std::pair<WindowID, bool>> moves;
    int changes = 0;
};

} // namespace sashwright
