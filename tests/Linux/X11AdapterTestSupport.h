#pragma once

// A fixture with the X11 adapters (X11Desktop) on the test's display, pumped by a PollRunLoop.

#include "Platforms/Linux/X11Desktop.h"
#include "tests/Linux/PollRunLoop.h"
#include "tests/Linux/X11TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace sashwright::testing {

class X11AdapterTest : public X11Test {
protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        adapters = std::make_unique<X11Desktop>(*x11, loop, loop, pixelsPerPoint());
    }

    // The desktop's scale the adapters count points with.
    virtual double pixelsPerPoint() const { return 1; }

    void TearDown() override {
        adapters.reset();
        X11Test::TearDown();
    }

    bool pumpUntil(const std::function<bool()>& condition, double timeoutSeconds = patience) {
        return loop.runUntil(condition, timeoutSeconds);
    }

    LinuxWindows& windows() { return adapters->windows(); }

    std::vector<WindowHandle> windowList(ProcessID pid) { return windows().windowsOf(pid).value_or({}); }

    // The handle of a test window, found by its title in its application's window list.
    std::optional<WindowHandle> handleOf(const TestWindowsClient& client, std::int64_t id) {
        const std::string suffix = " " + std::to_string(id);
        std::optional<WindowHandle> found;
        pumpUntil([&] {
            for (const WindowHandle window : windowList(client.pid())) {
                auto read = windows().read(window);
                if (read && read->title.size() > suffix.size() && read->title.ends_with(suffix)) {
                    found = window;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // The frame a read shows.
    std::optional<Rect> frameOf(WindowHandle window) {
        auto read = windows().read(window);
        return read ? std::optional<Rect>(read->frame) : std::nullopt;
    }

    PollRunLoop loop;
    std::unique_ptr<X11Desktop> adapters;
};

} // namespace sashwright::testing
