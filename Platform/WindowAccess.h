#pragma once

#include "Platform/ProcessID.h"
#include "Platform/Result.h"
#include "Platform/Subscription.h"
#include "SashwrightCore/Geometry.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sashwright {

// Another application's window, as the backend names it: an X window id, a number in the
// simulated desktop, an index into a table of accessibility elements. Equal handles are the
// same window; a handle is never reused for another window while the program runs.
struct WindowHandle {
    std::uint64_t value = 0;

    friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
    friend auto operator<=>(const WindowHandle&, const WindowHandle&) = default;
};

// Why a window could not be read. The numbers are the accessibility interface's codes;
// `gone` is the one callers single out: the window no longer exists.
enum class WindowError : std::int32_t {
    failed = -25200,   // any other failure
    gone = -25202,     // the window (or its application) no longer exists
    timedOut = -25204, // the application did not answer in time
    noAccess = -25211, // the program may not read other applications' windows
};

constexpr std::int32_t rawValue(WindowError error) {
    return static_cast<std::int32_t>(error);
}

// "gone (-25202)", for diagnostics.
std::string_view name(WindowError error);

// What a window is to the user. Only `standard` windows are tiled; dialogs, sheets, tool
// palettes, splash screens and the like float.
enum class WindowKind { standard, dialog, floating, other };

// The title-bar buttons a window offers (or, on X11, the actions its window manager allows).
// A standard window offers at least one of them.
struct WindowButtons {
    bool minimize = false;
    bool zoom = false;
    bool fullScreen = false;

    bool any() const { return minimize || zoom || fullScreen; }
    friend bool operator==(const WindowButtons&, const WindowButtons&) = default;
};

// The size limits a window states itself, in points of its outer frame, where the backend
// knows them. A window that sizes in steps takes base + k × increment in each dimension.
struct SizeHints {
    std::optional<Size> minimum;
    std::optional<Size> maximum;
    std::optional<Size> base;
    std::optional<Size> increment;

    friend bool operator==(const SizeHints&, const SizeHints&) = default;
};

// Everything the program asks about one window, read at once.
struct WindowInfo {
    // The process that owns the window.
    ProcessID pid = 0;
    WindowKind kind = WindowKind::standard;
    WindowButtons buttons;
    // The outer frame, in the global space (origin at the primary display's top-left corner,
    // y growing downwards).
    Rect frame;
    bool minimized = false;
    bool fullScreen = false;
    bool maximized = false;
    std::string title;
    SizeHints hints;
    // A frame asked of the window is still being carried out: the window manager has not
    // got to it yet, so `frame` is on its way to change and says nothing about whether the
    // request will be kept. Backends that cannot tell leave it false.
    bool settling = false;

    // A window the user works with: standard, with at least one title-bar button.
    bool isStandard() const { return kind == WindowKind::standard && buttons.any(); }
    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

using WindowRead = Result<WindowInfo, WindowError>;

// What happened to a window of an observed application.
enum class WindowEventKind {
    created,
    destroyed,
    moved,
    resized,
    minimized,
    restored,
    focusChanged, // the window became its application's focused window
    stateChanged, // full screen, maximised or hidden changed (read the window to see which)
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::created;
    WindowHandle window;

    friend bool operator==(const WindowEvent&, const WindowEvent&) = default;
};

using WindowEventHandler = std::function<void(const WindowEvent& event)>;

// Reading and moving other applications' windows, and hearing what happens to them. It
// works only while the user lets the program do so ("trust").
//
// Main thread, except that a backend whose calls may block (`callsMayBlock`) allows
// `read` and `setFrame` on worker threads, concurrently for different applications.
class WindowAccess {
public:
    virtual ~WindowAccess() = default;

    // Whether this process may read and move other applications' windows now.
    virtual bool isTrusted() = 0;
    // Shows the system's request for access; the answer arrives later through `isTrusted`.
    virtual void promptForTrust() = 0;
    // Access may have changed (ask `isTrusted`). Delivered on the main thread.
    virtual Subscription observeTrustChanged(std::function<void()> handler) = 0;

    // Whether a call waits for the application that owns the window, which may be busy. Where
    // it does, placement fans out to one worker per application; where it does not (the
    // server answers, not the application), placement runs inline and `flush` sends it.
    virtual bool callsMayBlock() const = 0;

    // Everything about one window, or why not; `gone` when it no longer exists.
    virtual WindowRead read(WindowHandle window) = 0;
    // Many windows, answers in the same order. A backend may ask for all of them before it
    // waits for any answer.
    virtual std::vector<WindowRead> read(std::span<const WindowHandle> windows);

    // Asks for the window's outer frame, position and size together. Nothing is answered:
    // whether the frame held shows only when the window is read again. A backend may hold
    // the request until `flush`.
    virtual void setFrame(WindowHandle window, const Rect& frame) = 0;
    // Sends what `setFrame` held back.
    virtual void flush() {}

    // The application's windows on the current Space (virtual desktop), in its own order.
    virtual Result<std::vector<WindowHandle>, WindowError> windowsOf(ProcessID pid) = 0;
    // The application's focused window.
    virtual std::optional<WindowHandle> focusedWindow(ProcessID pid) = 0;

    // Tells `handler`, on the main thread, what happens to the windows of `pid` until the
    // subscription ends. Fails while the application is not ready to be observed (it may
    // still be starting); the caller retries.
    virtual Result<Subscription, WindowError> observe(ProcessID pid, WindowEventHandler handler) = 0;
};

inline std::vector<WindowRead> WindowAccess::read(std::span<const WindowHandle> windows) {
    std::vector<WindowRead> answers;
    answers.reserve(windows.size());
    for (const auto window : windows) {
        answers.push_back(read(window));
    }
    return answers;
}

inline std::string_view name(WindowError error) {
    switch (error) {
    case WindowError::failed:
        return "failed (-25200)";
    case WindowError::gone:
        return "gone (-25202)";
    case WindowError::timedOut:
        return "timedOut (-25204)";
    case WindowError::noAccess:
        return "noAccess (-25211)";
    }
    return "unknown";
}

} // namespace sashwright

template <>
struct std::hash<sashwright::WindowHandle> {
    std::size_t operator()(const sashwright::WindowHandle& handle) const noexcept {
        return std::hash<std::uint64_t>{}(handle.value);
    }
};
