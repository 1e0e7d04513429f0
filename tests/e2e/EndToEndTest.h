#pragma once

// The end-to-end fixture: a private display (Xvfb and a window manager as its package ships it,
// openbox unless a test picks another), the real `sashwright` program and
// the test-windows client on it, each test in its own HOME, XDG folders and runtime directory.
// Tests act the way a user does (the client opens, moves and closes its windows; xdotool types
// shortcuts and drags) and wait, polling, until the X server reports the frames they expect.

#include "tests/e2e/ProgramRun.h"
#include "tests/e2e/XProbe.h"
#include "tests/support/TestWindowsClient.h"
#include "tests/support/XvfbFixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sashwright::testing {

// The tiles of the default 1600 × 1000 screen with the default gap of 8: the inner area is
// (8, 8, 1584, 984); two columns of 788 with a gap between them, two rows of 488.
namespace tiles {
inline constexpr XFrame full{8, 8, 1584, 984};
inline constexpr XFrame left{8, 8, 788, 984};
inline constexpr XFrame right{804, 8, 788, 984};
inline constexpr XFrame topLeft{8, 8, 788, 488};
inline constexpr XFrame topRight{804, 8, 788, 488};
inline constexpr XFrame bottomRight{804, 504, 788, 488};
inline constexpr XFrame bottomLeft{8, 504, 788, 488};
} // namespace tiles

// Polls every 20 ms until `condition` holds or `timeoutSeconds` pass.
inline bool eventually(const std::function<bool()>& condition, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class EndToEndTest : public ::testing::Test {
protected:
    // The bundle identifier the test-windows client gives its windows (WM_CLASS class).
    static constexpr const char* testWindowsApp = "com.brindlecove.strakel.testwindows";

    // openbox as its package ships it, unless a test says otherwise.
    virtual XvfbOptions desktopOptions() const { return {}; }
    // Tests that arrange windows before the program starts say false and call startProgram().
    virtual bool startsProgramAtOnce() const { return true; }
    // Arguments of the test-windows client.
    virtual std::vector<std::string> clientArguments() const { return {}; }

    void SetUp() override {
#if !defined(SASHWRIGHT_EXECUTABLE) || !defined(SASHWRIGHT_TEST_WINDOWS)
        GTEST_SKIP() << "sashwright and sashwright-test-windows are not built";
#else
        const XvfbOptions options = desktopOptions();
        for (const char* tool : {"Xvfb", "xdotool", "xrandr"}) {
            if (!programInstalled(tool)) {
                GTEST_SKIP() << tool << " is needed (scripts/setup installs it)";
            }
        }
        if (!installed(options.windowManager)) {
            GTEST_SKIP() << nameOf(options.windowManager) << " is needed (scripts/setup installs it)";
        }
        std::string whyNot;
        desktop = XvfbDesktop::start(options, &whyNot);
        ASSERT_TRUE(desktop) << whyNot;
        x = XProbe::connect(desktop->display());
        ASSERT_TRUE(x) << "cannot connect to " << desktop->display();
        client = TestWindowsClient::launch(*desktop, SASHWRIGHT_TEST_WINDOWS, clientArguments());
        ASSERT_TRUE(client) << "sashwright-test-windows did not start";
        if (startsProgramAtOnce()) {
            startProgram();
        }
#endif
    }

    void TearDown() override {
        // SASHWRIGHT_E2E_VERBOSE=1 prints the evidence after passing tests too.
        if (desktop && (HasFailure() || std::getenv("SASHWRIGHT_E2E_VERBOSE") != nullptr)) {
            std::cerr << describeDesktop();
        }
        client.reset();
        x.reset();
        desktop.reset();
    }

    void startProgram() {
#ifdef SASHWRIGHT_EXECUTABLE
        ChildOptions options;
        options.arguments = {SASHWRIGHT_EXECUTABLE};
        // Qt on the private display only: no session bus, no accessibility bridge of the host.
        options.environment = {"QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=disabled:", "NO_AT_BRIDGE=1"};
        program = desktop->launch(options, "sashwright");
        ASSERT_TRUE(program) << "sashwright did not start";
        // The trust monitor starts last, once the session observes windows and the shortcuts
        // are registered: from then on what the test does is seen.
        ASSERT_TRUE(expectLogLine("start: trusted=true", startupPatience));
#endif
    }

    // ---- windows ----------------------------------------------------------------------------

    // Opens a standard test window (with a minimum size when given; where the window manager
    // puts it, or at `at`) and answers its id.
    std::int64_t open(std::optional<TestWindowSize> minimum = std::nullopt,
                      std::optional<TestWindowFrame> at = std::nullopt) {
        auto snapshot = client->send(TestWindowsRequest::Action::open, std::nullopt, minimum, at);
        const auto id = snapshot ? snapshot->created : std::nullopt;
        EXPECT_TRUE(id) << "the test client opened no window: " << lastError();
        return id.value_or(0);
    }

    void act(TestWindowsRequest::Action action, std::int64_t id,
             std::optional<TestWindowFrame> frame = std::nullopt) {
        auto snapshot = client->send(action, id, std::nullopt, frame);
        ASSERT_TRUE(snapshot) << "no answer from the test client";
        EXPECT_FALSE(snapshot->error) << *snapshot->error;
    }

    std::string lastError() const {
        return client->last() && client->last()->error ? *client->last()->error : std::string("no answer");
    }

    // The X window of test window `id`: the client's window whose title ends in " <id>".
    xcb_window_t xid(std::int64_t id) {
        if (auto known = xids_.find(id); known != xids_.end()) {
            return known->second;
        }
        const std::string suffix = " " + std::to_string(id);
        for (xcb_window_t window : x->clients()) {
            // Padding a client may add to its titles follows " ~".
            std::string title = x->title(window);
            title = title.substr(0, title.find(" ~"));
            if (x->pid(window).value_or(0) == static_cast<std::uint32_t>(client->pid()) &&
                title.size() > suffix.size() && title.ends_with(suffix)) {
                xids_[id] = window;
                return window;
            }
        }
        return XCB_NONE;
    }

    std::optional<XFrame> frame(std::int64_t id) {
        const xcb_window_t window = xid(id);
        return window == XCB_NONE ? std::nullopt : x->frame(window);
    }

    // Waits until every listed test window has exactly its frame; reports the difference.
    bool expectFrames(std::initializer_list<std::pair<std::int64_t, XFrame>> expected, double timeout = patience) {
        const std::vector<std::pair<std::int64_t, XFrame>> wanted(expected);
        auto matches = [&] {
            for (const auto& [id, want] : wanted) {
                if (frame(id) != want) {
                    return false;
                }
            }
            return true;
        };
        if (eventually(matches, timeout)) {
            return true;
        }
        std::ostringstream report;
        for (const auto& [id, want] : wanted) {
            const auto have = frame(id);
            report << "\n  window " << id << ": expected " << want << ", X reports ";
            if (have) {
                report << *have;
            } else {
                report << "nothing";
            }
        }
        ADD_FAILURE() << "frames not reached within " << timeout << " s:" << report.str();
        return false;
    }

    // Holds for `seconds` while every listed window keeps its frame: for what must NOT happen.
    bool framesStay(std::initializer_list<std::pair<std::int64_t, XFrame>> expected, double seconds) {
        const std::vector<std::pair<std::int64_t, XFrame>> wanted(expected);
        std::optional<std::string> moved;
        eventually(
            [&] {
                for (const auto& [id, want] : wanted) {
                    const auto have = frame(id);
                    if (have != want) {
                        std::ostringstream out;
                        out << "window " << id << " moved from " << want << " to ";
                        if (have) {
                            out << *have;
                        } else {
                            out << "nothing";
                        }
                        moved = out.str();
                        return true;
                    }
                }
                return false;
            },
            seconds);
        if (moved) {
            ADD_FAILURE() << *moved;
        }
        return !moved;
    }

    // Starts another program on the display (an X client such as xterm); it ends with the test.
    ChildProcess* launchClient(std::vector<std::string> command) {
        ChildOptions options;
        options.arguments = std::move(command);
        // Toolkit clients stay off the host's session and accessibility buses.
        options.environment = {"DBUS_SESSION_BUS_ADDRESS=disabled:", "NO_AT_BRIDGE=1"};
        ChildProcess* child = desktop->launch(options);
        EXPECT_NE(child, nullptr) << options.arguments.front() << " did not start";
        return child;
    }

    // Waits until the window manager manages a window of `windowClass` (WM_CLASS class).
    xcb_window_t awaitClient(const std::string& windowClass, double timeout = patience) {
        xcb_window_t found = XCB_NONE;
        eventually(
            [&] {
                found = x->clientOfClass(windowClass);
                return found != XCB_NONE;
            },
            timeout);
        EXPECT_NE(found, XCB_NONE) << "no " << windowClass << " window appeared";
        return found;
    }

    // ---- input ------------------------------------------------------------------------------

    // Keysyms of the modifiers a drag holds.
    static constexpr xcb_keysym_t superKey = 0xffeb; // Super_L
    static constexpr xcb_keysym_t altKey = 0xffe9;   // Alt_L

    // Runs xdotool on the display with the given arguments (for example {"key", "ctrl+alt+super+2"}).
    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        EXPECT_EQ(desktop->run(arguments, 20), 0)
            << "xdotool failed: see " << desktop->directory() / "tools.log";
    }
    void key(const std::string& combo) {
        xdotool({"key", combo});
    }

    // Drags `window` by its middle with `modifier` held (a keysym such as Super_L or Alt_L, or 0
    // for none) until its middle rests at (toX, toY), and drops it there. The pointer travels in
    // steps as a hand does, and each step waits until the window manager has carried the window
    // along, so no step outruns it however busy the machine is; the drop is done once the window
    // manager has let go of the pointer.
    void dragWindow(xcb_window_t window, xcb_keysym_t modifier, int toX, int toY) {
        const auto start = x->frame(window);
        ASSERT_TRUE(start) << "no window to drag";
        const int fromX = start->x + start->width / 2;
        const int fromY = start->y + start->height / 2;
        // The press lands on the window only where nothing stands above it.
        ASSERT_TRUE(eventually([&] { return x->topLevelAt(fromX, fromY) == x->topLevelOf(window); }, patience))
            << "another window covers the middle of the one to drag\n"
            << describeDesktop();
        const std::size_t holds = handHolds();
        x->movePointer(fromX, fromY);
        if (modifier != 0) {
            ASSERT_TRUE(x->key(modifier, true)) << "the keyboard has no key for " << std::hex << modifier;
        }
        x->button(1, true);
        // Small moves until the window manager has taken the drag: the first few pixels can pass
        // for a click's jitter. A move keeps the size and goes the pointer's way.
        int nudge = 0;
        const bool taken = eventually(
            [&] {
                x->movePointer(fromX + 12 + nudge++ % 2, fromY);
                const auto now = x->frame(window);
                return now && now->x > start->x && now->width == start->width && now->height == start->height;
            },
            patience);
        if (!taken) {
            ADD_FAILURE() << "the window manager did not take the drag";
        }
        constexpr int steps = 4;
        // Within this many pixels of the pointer: window managers resist at edges they pass.
        constexpr int resistance = 40;
        for (int step = 1; step <= steps && taken; ++step) {
            const int px = fromX + (toX - fromX) * step / steps;
            const int py = fromY + (toY - fromY) * step / steps;
            x->movePointer(px, py);
            const bool followed = eventually(
                [&] {
                    const auto now = x->frame(window);
                    return now && std::abs(now->x + now->width / 2 - px) <= resistance &&
                           std::abs(now->y + now->height / 2 - py) <= resistance;
                },
                patience);
            if (!followed) {
                ADD_FAILURE() << "the window did not follow the pointer to " << px << ", " << py;
            }
        }
        awaitHandHold(holds);
        x->button(1, false);
        if (modifier != 0) {
            x->key(modifier, false);
        }
        awaitPointerReleased();
    }

    // How often the program has logged that it saw the button held on a window it follows: it
    // counts a move or resize as the hand's only then, so a test lets go after that.
    std::size_t handHolds() const { return logLines("held with the button down").size(); }
    void awaitHandHold(std::size_t before) {
        EXPECT_TRUE(eventually([&] { return handHolds() > before; }, patience))
            << "the program never saw the button held during the drag";
    }

    // Waits until no client holds the pointer any more: whoever moved or resized a window with
    // it has carried out the drop.
    void awaitPointerReleased() {
        EXPECT_TRUE(eventually([&] { return !x->pointerGrabbedElsewhere(); }, patience))
            << "the pointer is still held after the button went up";
    }

    // ---- the program's command line --------------------------------------------------------

    ProgramRun sashwright(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extra = {}) {
        std::vector<std::string> environment = desktop->environment();
        environment.insert(environment.end(), extra.begin(), extra.end());
        return runProgram(arguments, environment, desktop->directory() / "cli.log");
    }

    // `sashwright msg ...`, which must succeed.
    bool msg(std::vector<std::string> words) {
        words.insert(words.begin(), "msg");
        const ProgramRun run = sashwright(words);
        EXPECT_EQ(run.status, 0) << words[1] << ": " << run.err;
        return run.status == 0;
    }

    // `sashwright query`: what the program holds, as JSON.
    nlohmann::json query() {
        const ProgramRun run = sashwright({"query"});
        EXPECT_EQ(run.status, 0) << run.err;
        auto state = nlohmann::json::parse(run.out, nullptr, false);
        EXPECT_TRUE(state.is_object()) << run.out;
        return state;
    }

    // ---- the program's files and log ------------------------------------------------------

    std::filesystem::path preferencesFile() const {
        return desktop->home() / ".config/Strakel/preferences.json";
    }
    std::filesystem::path learnedSizesFile() const {
        return desktop->home() / ".local/state/Strakel/minimum-sizes.json";
    }
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }

    std::string programLog() const {
        return contents(desktop->directory() / "sashwright.log");
    }

    // The program's log lines that contain `text`.
    std::vector<std::string> logLines(const std::string& text) const {
        std::vector<std::string> lines;
        std::istringstream log(programLog());
        for (std::string line; std::getline(log, line);) {
            if (line.find(text) != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    bool expectLogLine(const std::string& text, double timeout = patience) {
        if (eventually([&] { return !logLines(text).empty(); }, timeout)) {
            return true;
        }
        ADD_FAILURE() << "the program did not log \"" << text << "\" within " << timeout << " s";
        return false;
    }

    // Waits until the program has written no frame for `quiet` seconds (at most `timeout`);
    // answers whether it came to rest. Writes are its placement and re-applying log lines.
    bool writesStop(double quiet, double timeout = startupPatience) {
        auto writes = [&] { return logLines("placed ").size() + logLines("re-applying").size(); };
        std::size_t seen = writes();
        auto since = std::chrono::steady_clock::now();
        return eventually(
            [&] {
                const std::size_t now = writes();
                if (now != seen) {
                    seen = now;
                    since = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - since >=
                       std::chrono::milliseconds(static_cast<long>(quiet * 1000));
            },
            timeout);
    }

    // Every managed window with its frame, and the end of the program's log: printed when a test
    // fails, as the evidence of what the program did.
    std::string describeDesktop() {
        std::ostringstream out;
        out << "---- windows on " << desktop->display() << " (desktop " << x->currentDesktop().value_or(0)
            << ")\n";
        for (xcb_window_t window : x->clients()) {
            const auto f = x->frame(window);
            out << "  0x" << std::hex << window << std::dec << " \"" << x->title(window) << "\" desktop "
                << x->desktop(window).value_or(0) << (x->hidden(window) ? " hidden " : " ");
            if (f) {
                out << *f;
            }
            out << "\n";
        }
        std::vector<std::string> lines;
        std::istringstream log(programLog());
        for (std::string line; std::getline(log, line);) {
            lines.push_back(line);
        }
        out << "---- end of the sashwright log\n";
        for (std::size_t i = lines.size() > 120 ? lines.size() - 120 : 0; i < lines.size(); ++i) {
            out << lines[i] << "\n";
        }
        out << "----\n";
        return out.str();
    }

    std::unique_ptr<XvfbDesktop> desktop;
    std::unique_ptr<XProbe> x;
    std::unique_ptr<TestWindowsClient> client;
    ChildProcess* program = nullptr;

private:
    std::map<std::int64_t, xcb_window_t> xids_;
};

} // namespace sashwright::testing
