#pragma once

// A private X display for tests: Xvfb on a display number it picks itself, openbox with its own
// configuration and home directory, and optionally two monitors side by side. Everything lives
// in one temporary directory that is removed at the end. Tests wait for the X server to report
// what they expect (bounded), never for a fixed time.

#include "Platforms/Linux/X11Reply.h"
#include "tests/support/ChildProcess.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sashwright::testing {

// Polls `condition` until it holds or `timeoutSeconds` pass; answers whether it held.
inline bool waitUntil(const std::function<bool()>& condition, double timeoutSeconds = 5) {
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(timeoutSeconds));
    while (true) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline bool programInstalled(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (::access((std::filesystem::path(directory) / name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

struct XvfbOptions {
    int width = 1600;
    int height = 1000;
    bool windowManager = true;
    // Two monitors, each half of the screen: "left" (with the screen's output) and "right".
    bool twoMonitors = false;
    // openbox's rc.xml; empty: a copy of the system's default.
    std::string openboxConfig;
};

class XvfbDesktop {
public:
    // Starts the display (and window manager). nullptr on failure, with the reason in `whyNot`.
    static std::unique_ptr<XvfbDesktop> start(const XvfbOptions& options = {},
                                              std::string* whyNot = nullptr) {
        auto fail = [&](const std::string& reason) -> std::unique_ptr<XvfbDesktop> {
            if (whyNot != nullptr) {
                *whyNot = reason;
            }
            return nullptr;
        };
        std::unique_ptr<XvfbDesktop> desktop(new XvfbDesktop(options));
        if (desktop->directory_.empty()) {
            return fail("cannot create a temporary directory");
        }
        if (!desktop->startServer()) {
            return fail("Xvfb did not start; see " + (desktop->directory_ / "xvfb.log").string());
        }
        if (options.twoMonitors && !desktop->splitMonitors()) {
            return fail("xrandr --setmonitor failed");
        }
        if (options.windowManager && !desktop->startWindowManager()) {
            return fail("openbox did not come up; see " + (desktop->directory_ / "openbox.log").string());
        }
        return desktop;
    }

    ~XvfbDesktop() {
        probe_.reset();
        children_.clear();
        windowManager_.reset();
        server_.reset();
        if (!directory_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory_, ignored);
        }
    }

    XvfbDesktop(const XvfbDesktop&) = delete;
    XvfbDesktop& operator=(const XvfbDesktop&) = delete;

    const std::string& display() const { return display_; }
    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path home() const { return directory_ / "home"; }
    int width() const { return options_.width; }
    int height() const { return options_.height; }

    // What a program started on this display should see: DISPLAY, HOME and the XDG folders,
    // all inside the temporary directory.
    std::vector<std::string> environment() const {
        return {
            "DISPLAY=" + display_,
            "HOME=" + home().string(),
            "XDG_CONFIG_HOME=" + (home() / ".config").string(),
            "XDG_STATE_HOME=" + (home() / ".local/state").string(),
            "XDG_DATA_HOME=" + (home() / ".local/share").string(),
            "XDG_CACHE_HOME=" + (home() / ".cache").string(),
            "XDG_RUNTIME_DIR=" + (directory_ / "runtime").string(),
        };
    }

    // Starts a program on this display; it is stopped when the desktop goes away (or earlier
    // through the returned reference). nullptr when it cannot be started.
    ChildProcess* launch(ChildOptions options, const std::string& logName = {}) {
        const std::vector<std::string> own = environment();
        options.environment.insert(options.environment.begin(), own.begin(), own.end());
        if (options.log.empty()) {
            const std::string name = logName.empty()
                                         ? std::filesystem::path(options.arguments.at(0)).filename().string()
                                         : logName;
            options.log = directory_ / (name + ".log");
        }
        auto child = ChildProcess::start(options);
        if (!child) {
            return nullptr;
        }
        children_.push_back(std::make_unique<ChildProcess>(std::move(*child)));
        return children_.back().get();
    }

    bool windowManagerRunning() { return windowManager_ && windowManager_->running(); }

    bool startWindowManager() {
        if (windowManagerRunning()) {
            return true;
        }
        const std::filesystem::path config = home() / ".config/openbox/rc.xml";
        std::filesystem::create_directories(config.parent_path());
        if (!options_.openboxConfig.empty()) {
            std::ofstream(config) << options_.openboxConfig;
        } else {
            std::error_code ignored;
            std::filesystem::copy_file("/etc/xdg/openbox/rc.xml", config,
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        }
        ChildOptions options;
        options.arguments = {"openbox", "--sm-disable", "--config-file", config.string()};
        options.environment = environment();
        options.log = directory_ / "openbox.log";
        auto child = ChildProcess::start(options);
        if (!child) {
            return false;
        }
        windowManager_ = std::make_unique<ChildProcess>(std::move(*child));
        if (!waitUntil([&] { return !windowManager_->running() || windowManagerAnswers(); }, 10) ||
            !windowManager_->running()) {
            return false;
        }
        // openbox names itself before it manages windows, and loses map requests that arrive in
        // between: it is ready once a probe window gets managed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && windowManager_->running()) {
            if (probeManagement()) {
                return true;
            }
        }
        return false;
    }

    // Ends the window manager and waits until the display no longer names one.
    void stopWindowManager() {
        if (windowManager_) {
            windowManager_->stop();
            windowManager_.reset();
        }
        waitUntil([&] { return !windowManagerAnswers(); }, 5);
    }

    // The window manager's check window names itself.
    bool windowManagerAnswers() {
        xcb_connection_t* c = connection();
        if (c == nullptr) {
            return false;
        }
        auto supportingWindow = [&](xcb_window_t window) -> xcb_window_t {
            const X11Reply<xcb_intern_atom_reply_t> atom(
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr));
            if (!atom) {
                return XCB_NONE;
            }
            const X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
            xcb_window_t found = XCB_NONE;
            if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
                found = *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
            }
            return found;
        };
        const xcb_window_t check = supportingWindow(rootWindow());
        return check != XCB_NONE && supportingWindow(check) == check;
    }

    // The windows the window manager lists as managed (`_NET_CLIENT_LIST`).
    std::vector<xcb_window_t> managedWindows() {
        xcb_connection_t* c = connection();
        if (c == nullptr) {
            return {};
        }
        const X11Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 16, "_NET_CLIENT_LIST"), nullptr));
        if (!atom) {
            return {};
        }
        const X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, rootWindow(), atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        std::vector<xcb_window_t> windows;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
            const auto count =
                static_cast<std::size_t>(std::max(0, xcb_get_property_value_length(reply.get()) / 4));
            windows.assign(data, data + count);
        }
        return windows;
    }

    // Monitors as the X server reports them (RandR), for waiting on changes.
    int monitorCount() {
        xcb_connection_t* c = connection();
        if (c == nullptr) {
            return 0;
        }
        const X11Reply<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, rootWindow(), 1), nullptr));
        return reply ? static_cast<int>(reply->nMonitors) : 0;
    }

    // Runs a command-line tool on this display and answers its exit status.
    std::optional<int> run(std::vector<std::string> arguments, double timeoutSeconds = 10) {
        ChildOptions options;
        options.arguments = std::move(arguments);
        options.environment = environment();
        options.log = directory_ / "tools.log";
        auto child = ChildProcess::start(options);
        if (!child) {
            return std::nullopt;
        }
        return child->wait(timeoutSeconds);
    }

private:
    explicit XvfbDesktop(const XvfbOptions& options) : options_(options) {
        std::string pattern = (std::filesystem::temp_directory_path() / "sashwright-x11-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            directory_ = pattern;
            std::filesystem::create_directories(home() / ".config");
            std::filesystem::create_directories(home() / ".local/state");
            std::filesystem::create_directories(directory_ / "runtime");
            ::chmod((directory_ / "runtime").c_str(), 0700);
        }
    }

    bool startServer() {
        int displayPipe[2];
        if (::pipe2(displayPipe, O_CLOEXEC) != 0) {
            return false;
        }
        ChildOptions options;
        options.arguments = {
            "Xvfb",      "-screen",
            "0",         std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24",
            "-nolisten", "tcp",
            "-noreset",  "-displayfd",
            "3"};
        options.log = directory_ / "xvfb.log";
        options.passFd = displayPipe[1];
        auto child = ChildProcess::start(options);
        ::close(displayPipe[1]);
        if (!child) {
            ::close(displayPipe[0]);
            return false;
        }
        server_ = std::make_unique<ChildProcess>(std::move(*child));
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd watch{displayPipe[0], POLLIN, 0};
            if (::poll(&watch, 1, 100) <= 0) {
                if (!server_->running()) {
                    break;
                }
                continue;
            }
            char chunk[32];
            const ssize_t got = ::read(displayPipe[0], chunk, sizeof(chunk));
            if (got <= 0) {
                break;
            }
            number.append(chunk, static_cast<std::size_t>(got));
        }
        ::close(displayPipe[0]);
        if (number.find('\n') == std::string::npos) {
            return false;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        return connection() != nullptr;
    }

    bool splitMonitors() {
        const int half = options_.width / 2;
        // Physical sizes in millimetres at about 96 dots per inch.
        const auto millimetres = [](int pixels) { return std::to_string(pixels * 254 / 960); };
        const std::string left = std::to_string(half) + "/" + millimetres(half) + "x" +
                                 std::to_string(options_.height) + "/" + millimetres(options_.height) +
                                 "+0+0";
        const std::string right = std::to_string(options_.width - half) + "/" +
                                  millimetres(options_.width - half) + "x" + std::to_string(options_.height) +
                                  "/" + millimetres(options_.height) + "+" + std::to_string(half) + "+0";
        // Naming the screen's output replaces its automatic monitor instead of adding a third.
        return run({"xrandr", "--setmonitor", "left", left, "screen"}) == 0 &&
               run({"xrandr", "--setmonitor", "right", right, "none"}) == 0 &&
               waitUntil([&] { return monitorCount() == 2; }, 5);
    }

    // Maps a small dock window (it takes no focus and reserves nothing) and waits for the window
    // manager to list it; removes it again either way.
    bool probeManagement() {
        xcb_connection_t* c = connection();
        if (c == nullptr) {
            return false;
        }
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, rootWindow(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        auto intern = [&](const char* name) {
            const X11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
            return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        };
        const xcb_atom_t dock = intern("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, intern("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                            1, &dock);
        xcb_map_window(c, probe);
        xcb_flush(c);
        auto listed = [&] {
            const auto windows = managedWindows();
            return std::find(windows.begin(), windows.end(), probe) != windows.end();
        };
        const bool managed = waitUntil(listed, 0.5);
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        return managed && waitUntil([&] { return !listed(); }, 5);
    }

    xcb_connection_t* connection() {
        if (probe_ == nullptr && !display_.empty()) {
            xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
            if (xcb_connection_has_error(c) != 0) {
                xcb_disconnect(c);
                return nullptr;
            }
            probe_.reset(c);
        }
        return probe_.get();
    }

    xcb_window_t rootWindow() { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root; }

    struct Disconnect {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };

    XvfbOptions options_;
    std::filesystem::path directory_;
    std::string display_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
    std::vector<std::unique_ptr<ChildProcess>> children_;
    std::unique_ptr<xcb_connection_t, Disconnect> probe_;
};

} // namespace sashwright::testing
