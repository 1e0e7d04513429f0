#pragma once

// A private X display for tests: Xvfb on a display number it picks itself, a stock window manager
// (openbox, icewm, fluxbox or xfwm4, each with the configuration its package ships) in a home
// directory of its own, and optionally two monitors side by side or a declared resolution.
// Everything lives in one temporary directory that is removed at the end. Tests wait for the X
// server to report what they expect (bounded), never for a fixed time.

#include "Platforms/Linux/X11Reply.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Patience.h"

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
inline bool waitUntil(const std::function<bool()>& condition, double timeoutSeconds = patience) {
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

// The window managers the tests run on, each as its Debian package ships it.
enum class WindowManager { none, openbox, icewm, fluxbox, xfwm4 };

inline const char* nameOf(WindowManager manager) {
    switch (manager) {
    case WindowManager::none:
        return "none";
    case WindowManager::openbox:
        return "openbox";
    case WindowManager::icewm:
        return "icewm";
    case WindowManager::fluxbox:
        return "fluxbox";
    case WindowManager::xfwm4:
        return "xfwm4";
    }
    return "?";
}

// The command that starts a window manager with its stock configuration. xfwm4 reads its
// settings through a D-Bus service, so it gets a session bus of its own.
inline std::vector<std::string> commandOf(WindowManager manager) {
    switch (manager) {
    case WindowManager::openbox:
        return {"openbox", "--sm-disable"};
    case WindowManager::icewm:
        return {"icewm"};
    case WindowManager::fluxbox:
        return {"fluxbox"};
    case WindowManager::xfwm4:
        return {"dbus-run-session", "--", "xfwm4", "--sm-client-disable"};
    case WindowManager::none:
        break;
    }
    return {};
}

// Whether the programs a window manager needs are installed.
inline bool installed(WindowManager manager) {
    const std::vector<std::string> command = commandOf(manager);
    for (const std::string& program : command) {
        if (program == "--") {
            continue;
        }
        if (program.starts_with("-")) {
            break;
        }
        if (!programInstalled(program)) {
            return false;
        }
    }
    return true;
}

struct XvfbOptions {
    int width = 1600;
    int height = 1000;
    WindowManager windowManager = WindowManager::openbox;
    // False: the display starts without it; the test starts it later (`startWindowManager`).
    bool windowManagerAtStart = true;
    // Two monitors, each half of the screen: "left" (with the screen's output) and "right".
    bool twoMonitors = false;
    // The resolution the desktop declares (`Xft.dpi` in the root's resources); 0 declares none.
    int xftDpi = 0;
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
        if (options.xftDpi > 0 && !desktop->declareResolution(options.xftDpi)) {
            return fail("cannot set the root's resources");
        }
        if (options.windowManager != WindowManager::none && options.windowManagerAtStart &&
            !desktop->startWindowManager()) {
            return fail(std::string(nameOf(options.windowManager)) + " did not come up; see " +
                        desktop->windowManagerLog().string());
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
    WindowManager windowManager() const { return options_.windowManager; }
    std::filesystem::path windowManagerLog() const {
        return directory_ / (std::string(nameOf(options_.windowManager)) + ".log");
    }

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
        ChildOptions options;
        options.arguments = commandOf(options_.windowManager);
        if (options.arguments.empty()) {
            return false;
        }
        // No accessibility bus of the host for a toolkit window manager.
        options.environment = environment();
        options.environment.push_back("NO_AT_BRIDGE=1");
        options.log = windowManagerLog();
        auto child = ChildProcess::start(options);
        if (!child) {
            return false;
        }
        windowManager_ = std::make_unique<ChildProcess>(std::move(*child));
        // It names itself once it runs: its check window on the root, naming itself in turn.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(startupPatience));
        if (!waitUntil([&] { return !windowManager_->running() || windowManagerAnswers(); }, startupPatience) ||
            !windowManager_->running()) {
            return false;
        }
        // A window manager names itself before it manages windows (openbox loses map requests
        // that arrive in between): it is ready once a probe window gets managed. A probe it has
        // not listed yet may be lost or merely waiting on a busy machine, so each next probe
        // waits twice as long as the last.
        double probeWait = 0.5;
        while (std::chrono::steady_clock::now() < deadline && windowManager_->running()) {
            if (probeManagement(probeWait)) {
                dismissStartupMessage();
                return true;
            }
            probeWait = std::min(probeWait * 2, 8.0);
        }
        return false;
    }

    // fluxbox as Debian ships it sets a wallpaper at start, and where that fails (as on a
    // bare Xvfb) it says so in an ordinary window. A user clicks it away before working; so do
    // the tests, or it would be tiled among their windows. A busy machine may show it well after
    // the window manager manages windows, so it is waited for (bounded) however long it takes.
    void dismissStartupMessage() {
        if (options_.windowManager != WindowManager::fluxbox) {
            return;
        }
        xcb_connection_t* c = connection();
        xcb_window_t message = XCB_NONE;
        waitUntil(
            [&] {
                for (xcb_window_t window : managedWindows()) {
                    xcb_get_property_reply_t* reply = xcb_get_property_reply(
                        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                        nullptr);
                    const std::string wmClass =
                        reply != nullptr
                            ? std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                                          static_cast<std::size_t>(xcb_get_property_value_length(reply)))
                            : std::string();
                    std::free(reply);
                    if (wmClass.find("Xmessage") != std::string::npos) {
                        message = window;
                        return true;
                    }
                }
                return false;
            },
            startupPatience);
        if (message == XCB_NONE) {
            return;
        }
        xcb_kill_client(c, message);
        xcb_flush(c);
        waitUntil([&] {
            const auto windows = managedWindows();
            return std::find(windows.begin(), windows.end(), message) == windows.end();
        });
    }

    // Ends the window manager and waits until the display no longer names one.
    void stopWindowManager() {
        if (windowManager_) {
            windowManager_->stop();
            windowManager_.reset();
        }
        waitUntil([&] { return !windowManagerAnswers(); });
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
    std::optional<int> run(std::vector<std::string> arguments, double timeoutSeconds = patience) {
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
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::seconds(static_cast<int>(startupPatience));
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

    // Declares the desktop's resolution the way desktop settings do: `Xft.dpi` among the root
    // window's resources, read by toolkits as they start.
    bool declareResolution(int dpi) {
        xcb_connection_t* c = connection();
        if (c == nullptr) {
            return false;
        }
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        const xcb_void_cookie_t cookie = xcb_change_property_checked(
            c, XCB_PROP_MODE_REPLACE, rootWindow(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
            static_cast<std::uint32_t>(resources.size()), resources.data());
        xcb_generic_error_t* error = xcb_request_check(c, cookie);
        const bool set = error == nullptr;
        std::free(error);
        return set;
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
               waitUntil([&] { return monitorCount() == 2; });
    }

    // Maps a small dock window (it takes no focus and reserves nothing) and waits for the window
    // manager to list it; removes it again either way.
    bool probeManagement(double wait) {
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
        const bool managed = waitUntil(listed, wait);
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        return managed && waitUntil([&] { return !listed(); });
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
