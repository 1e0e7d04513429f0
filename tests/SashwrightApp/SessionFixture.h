#pragma once

// A tiling session on a simulated desktop: one 1440 × 900 display with a 25-point menu bar
// (usable area (0, 25, 1440, 875) in the global space), a gap of 8, layout preferences in
// the desktop's preference domain, and the learned-sizes file in a fresh temporary
// directory. Tests act as the user and the applications would and let virtual time run.

#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/TilingSession.h"
#include "SashwrightStore/LayoutPreference.h"
#include "SashwrightStore/MinimumSizeStore.h"
#include "tests/SashwrightCore/Printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sashwright {

// Within 1 point in x, y, width and height: the program leaves a window this close to its
// target as it is.
MATCHER_P(IsAt, frame, "is within 1 point of " + toString(frame)) {
    return WindowController::matches(arg, frame);
}

class SessionTest : public ::testing::Test {
protected:
    // The tiles of one and two windows in the grid on the usable area.
    static constexpr Rect whole{8, 33, 1424, 859};
    static constexpr Rect left{8, 33, 708, 859};
    static constexpr Rect right{724, 33, 708, 859};

    SessionTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sashwright-session-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            directory = pattern;
        }
        desktop.addDisplay({0, 0, 1440, 900}).visibleFrame({0, 0, 1440, 875});
    }

    ~SessionTest() override {
        session.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    std::filesystem::path sizesFile() const {
        return sizesPath.empty() ? directory / "minimum-sizes.json" : sizesPath;
    }
    MinimumSizeStore store() const { return MinimumSizeStore(sizesFile()); }

    // Builds the session the way the shell does, without starting its observer.
    TilingSession& make(bool paused = false) {
        session = std::make_unique<TilingSession>(
            ManagedApps::allApps(),
            [this](const DisplayID& display) {
                return LayoutPreference::load(display, desktop.preferences());
            },
            [this](const std::string& bundleID) { return excluded.count(bundleID) != 0; }, paused,
            TilingSettings{8}, store(), desktop.platform());
        session->changed = [this] { ++changes; };
        return *session;
    }

    // Builds the session, starts its observer and lets the first placement happen.
    TilingSession& start(bool paused = false) {
        make(paused);
        session->observer()->start();
        desktop.advance(0);
        return *session;
    }

    // Time for notifications to arrive and for placements to be checked (three checks
    // 150 ms apart) and corrected.
    void settle(double seconds = 1.0) { desktop.advance(seconds); }

    // Log lines of one category since the last `clearLog`.
    std::vector<std::string> lines(const std::string& category = "session") {
        return desktop.log().messages(category);
    }
    void clearLog() { desktop.log().clear(); }

    std::optional<WindowID> id(const SimulatedWindow& window) {
        return session->registry().id(window.handle());
    }
    // The identifier of a window the session tiles; fails the test when there is none.
    WindowID tiled(const SimulatedWindow& window) {
        auto found = id(window);
        EXPECT_TRUE(found && session->registry().isTiled(*found))
            << "window " << window.number() << " is not tiled";
        return found.value_or(WindowID{});
    }

    // The tiling order of the core, as windows of the desktop.
    std::vector<std::uint64_t> order() {
        std::vector<std::uint64_t> numbers;
        for (const auto& window : session->state().order()) {
            for (auto& candidate : desktop.windows()) {
                if (id(candidate) == window) {
                    numbers.push_back(candidate.number());
                }
            }
        }
        return numbers;
    }

    // The number of frame writes made to one window.
    std::size_t writesTo(const SimulatedWindow& window) const {
        std::size_t count = 0;
        for (const auto& write : desktop.writes()) {
            count += write.window == window.number() ? 1 : 0;
        }
        return count;
    }

    std::string fileText() const {
        std::ifstream in(sizesFile());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path directory;
    // Where the learned sizes are kept; a file in `directory` unless a test says otherwise.
    std::filesystem::path sizesPath;
    SimulatedDesktop desktop;
    std::set<std::string> excluded;
    std::unique_ptr<TilingSession> session;
    int changes = 0;
};

} // namespace sashwright
