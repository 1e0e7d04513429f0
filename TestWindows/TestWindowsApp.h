#pragma once

#include "TestWindowsProtocol/TestWindowsRequest.h"
#include "TestWindowsProtocol/TestWindowsSnapshot.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// An X11 client that opens and manipulates its own windows on request and reports them. It
// acts the way an ordinary application does: its own windows only, through the window manager.
class TestWindowsApp {
public:
    // Connects to $DISPLAY; nullptr when no X server answers.
    static std::unique_ptr<TestWindowsApp> connect();
    ~TestWindowsApp();
    TestWindowsApp(const TestWindowsApp&) = delete;
    TestWindowsApp& operator=(const TestWindowsApp&) = delete;

    // Every window's title gets this many more bytes after " ~" (a client with a huge title
    // makes some window managers slow to carry out each frame).
    void setTitlePadding(std::size_t bytes) { titlePadding_ = bytes; }

    // Reads JSON lines from `input` and writes one snapshot line to `output` per line, until a
    // quit request or the end of input. Answers the process exit status.
    int run(int input, int output);

    // Carries out one request and reports the state afterwards.
    TestWindowsSnapshot handle(const TestWindowsRequest& request);
    // The answer to a line that is not a request.
    TestWindowsSnapshot rejected(const std::string& line);

private:
    using Kind = TestWindowState::Kind;

    struct Window {
        std::int64_t id = 0;
        xcb_window_t xid = XCB_NONE;
        Kind kind = Kind::standard;
        std::string title;
        std::uint32_t colour = 0;
    };

    struct Frame {
        std::int32_t x = 0, y = 0, width = 0, height = 0;
    };

    TestWindowsApp(xcb_connection_t* connection, int screenNumber);

    // What a request did: the id of a window it created, or what went wrong.
    struct Outcome {
        std::optional<std::int64_t> created;
        std::optional<std::string> error;
    };

    Outcome open(Kind kind, const TestWindowsRequest& request);
    Outcome close(std::int64_t id);
    Outcome focus(const Window& window);
    Outcome minimize(const Window& window);
    Outcome restore(const Window& window);
    Outcome setFullScreen(const Window& window, bool fullScreen);
    Outcome move(const Window& window, const TestWindowFrame& frame);
    void quit();

    Window* find(std::int64_t id);
    std::optional<std::int64_t> parentFor(Kind kind, const TestWindowsRequest& request);
    TestWindowsSnapshot snapshot(std::int64_t sequence, const Outcome& outcome);

    // Handles the X events that have arrived, waiting up to `timeoutSeconds` for the first.
    void pump(double timeoutSeconds);
    void handleEvent(const xcb_generic_event_t& event);
    void paint(const Window& window);
    // Processes events until `condition` holds or the time is up.
    bool waitFor(const std::function<bool()>& condition, double timeoutSeconds);
    // Waits for the configure events that follow a change made after `before` to stop coming.
    void settle(std::uint64_t before);
    // Waits until the window's outer frame stops changing.
    void settleFrame(xcb_window_t window);

    std::optional<Frame> frameOf(xcb_window_t window);
    std::vector<xcb_atom_t> atoms(xcb_window_t window, xcb_atom_t property);
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property);
    bool hasState(xcb_window_t window, xcb_atom_t state);
    bool isViewable(xcb_window_t window);
    std::optional<xcb_window_t> activeWindow();
    bool isManaged(xcb_window_t window);
    void sendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1 = 0,
                    std::uint32_t d2 = 0, std::uint32_t d3 = 0);
    xcb_atom_t atom(const char* name);
    std::uint32_t allocateColour(std::uint32_t rgb);

    xcb_connection_t* connection_;
    std::size_t titlePadding_ = 0;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    xcb_screen_t* screen_ = nullptr;
    xcb_font_t font_ = XCB_NONE;
    xcb_gcontext_t gc_ = XCB_NONE;
    xcb_atom_t deleteWindow_ = XCB_NONE;
    xcb_atom_t protocols_ = XCB_NONE;
    xcb_atom_t changeState_ = XCB_NONE;
    std::vector<Window> windows_;
    std::int64_t nextID_ = 1;
    std::uint64_t configureCount_ = 0;
};

} // namespace sashwright
