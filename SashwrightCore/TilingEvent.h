#pragma once

#include "SashwrightCore/Geometry.h"
#include "SashwrightCore/Identifiers.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sashwright {

struct TilingSettings {
    // Between tiles and between tiles and the edges of the usable area, in points.
    double gap = 0;

    friend bool operator==(const TilingSettings&, const TilingSettings&) = default;
};

// Give this window exactly this frame.
struct FrameCommand {
    WindowID window;
    Rect frame;

    friend bool operator==(const FrameCommand&, const FrameCommand&) = default;
};

// "w17 -> (0.0, 25.0, 960.0, 875.0)".
std::string toString(const FrameCommand& command);

// One window that should start being managed.
struct OpenedWindow {
    WindowID id;
    // The display the window is on when it is first reported.
    DisplayID display;
    // Limits already known for the window (for example learned for its application).
    std::optional<Size> minimumSize;
    std::optional<Size> maximumSize;
    // The window's current size; taken from `frame` when not given.
    std::optional<Size> size;
    std::optional<Rect> frame;
    // Its application is excluded from tiling: it is managed but floats.
    bool excluded = false;

    OpenedWindow() = default;
    OpenedWindow(WindowID id, DisplayID display, std::optional<Size> minimumSize = std::nullopt,
                 std::optional<Size> maximumSize = std::nullopt, std::optional<Size> size = std::nullopt,
                 std::optional<Rect> frame = std::nullopt, bool excluded = false)
        : id(id), display(std::move(display)), minimumSize(minimumSize), maximumSize(maximumSize),
          size(size    ? size
               : frame ? std::optional<Size>(frame->size)
                       : std::nullopt),
          frame(frame), excluded(excluded) {}

    friend bool operator==(const OpenedWindow&, const OpenedWindow&) = default;
};

struct OpenedWindows {
    // In the order the platform layer wants them placed.
    std::vector<OpenedWindow> windows;

    friend bool operator==(const OpenedWindows&, const OpenedWindows&) = default;
};

struct LayoutChoice {
    Layout layout = Layout::grid;
    DisplayID display;
    // When absent the display keeps its current side fraction.
    std::optional<SideFraction> sideFraction;

    friend bool operator==(const LayoutChoice&, const LayoutChoice&) = default;
};

// Where a swapped window should go: a neighbouring tile, the tile under a drop point,
// or the main tile.
struct SwapTarget {
    struct Neighbor {
        Direction direction = Direction::left;
        friend bool operator==(const Neighbor&, const Neighbor&) = default;
    };
    struct Drop {
        Point at;
        friend bool operator==(const Drop&, const Drop&) = default;
    };
    struct Main {
        friend bool operator==(const Main&, const Main&) = default;
    };

    std::variant<Neighbor, Drop, Main> value;

    static SwapTarget neighbor(Direction direction) { return {Neighbor{direction}}; }
    static SwapTarget drop(Point at) { return {Drop{at}}; }
    static SwapTarget main() { return {Main{}}; }

    friend bool operator==(const SwapTarget&, const SwapTarget&) = default;
};

struct SwapRequest {
    WindowID window;
    SwapTarget target;

    friend bool operator==(const SwapRequest&, const SwapRequest&) = default;
};

struct DisplaySet {
    // The complete current set, in platform order; the first is the primary display.
    std::vector<Display> displays;

    friend bool operator==(const DisplaySet&, const DisplaySet&) = default;
};

struct ExclusionChange {
    // Typically all windows of one application.
    std::vector<WindowID> windows;
    // True: they stop being tiled and float. False: they return to tiling.
    bool excluded = false;
    // Their current frames as far as they could be read; missing = unknown.
    std::map<WindowID, Rect> frames;

    friend bool operator==(const ExclusionChange&, const ExclusionChange&) = default;
};

// A window did not take the frame it was last given.
struct FrameRefusal {
    WindowID window;
    // The size it actually has after the placement.
    Size size;
    // The frame it actually has, when known.
    std::optional<Rect> frame;

    FrameRefusal() = default;
    FrameRefusal(WindowID window, Size size) : window(window), size(size) {}
    FrameRefusal(WindowID window, Rect frame) : window(window), size(frame.size), frame(frame) {}

    friend bool operator==(const FrameRefusal&, const FrameRefusal&) = default;
};

// Everything that changes the tiling. The cases, in dispatch order, are the alternatives
// of `value`; payloads that are bare identities or flags get a named wrapper so that
// every case is its own type.
struct TilingEvent {
    struct WindowClosed {
        WindowID window;
        friend bool operator==(const WindowClosed&, const WindowClosed&) = default;
    };
    struct WindowFocused {
        WindowID window;
        friend bool operator==(const WindowFocused&, const WindowFocused&) = default;
    };
    struct FocusToggled {
        WindowID window;
        friend bool operator==(const FocusToggled&, const FocusToggled&) = default;
    };
    struct PauseChanged {
        bool paused = false;
        friend bool operator==(const PauseChanged&, const PauseChanged&) = default;
    };
    struct SettingsChanged {
        TilingSettings settings;
        friend bool operator==(const SettingsChanged&, const SettingsChanged&) = default;
    };

    using Value = std::variant<OpenedWindow,    // windowOpened
                               OpenedWindows,   // windowsOpened
                               WindowClosed,    // windowClosed
                               WindowFocused,   // windowFocused
                               LayoutChoice,    // layoutChosen
                               SwapRequest,     // swapRequested
                               FocusToggled,    // focusToggled
                               DisplaySet,      // displaySetChanged
                               FrameRefusal,    // frameRefused
                               ExclusionChange, // exclusionChanged
                               PauseChanged,    // pauseChanged
                               SettingsChanged  // settingsChanged
                               >;

    Value value;

    static TilingEvent windowOpened(OpenedWindow window) { return {std::move(window)}; }
    static TilingEvent windowOpened(WindowID window, DisplayID on) {
        return {OpenedWindow(window, std::move(on))};
    }
    static TilingEvent windowsOpened(std::vector<OpenedWindow> windows) {
        return {OpenedWindows{std::move(windows)}};
    }
    static TilingEvent windowClosed(WindowID window) { return {WindowClosed{window}}; }
    static TilingEvent windowFocused(WindowID window) { return {WindowFocused{window}}; }
    static TilingEvent layoutChosen(LayoutChoice choice) { return {std::move(choice)}; }
    static TilingEvent layoutChosen(Layout layout, DisplayID on,
                                    std::optional<SideFraction> sideFraction = std::nullopt) {
        return {LayoutChoice{layout, std::move(on), sideFraction}};
    }
    static TilingEvent swapRequested(SwapRequest request) { return {request}; }
    static TilingEvent swapRequested(WindowID window, Direction toward) {
        return {SwapRequest{window, SwapTarget::neighbor(toward)}};
    }
    static TilingEvent swapRequested(WindowID window, Point droppedAt) {
        return {SwapRequest{window, SwapTarget::drop(droppedAt)}};
    }
    static TilingEvent mainRequested(WindowID window) { return {SwapRequest{window, SwapTarget::main()}}; }
    static TilingEvent focusToggled(WindowID window) { return {FocusToggled{window}}; }
    static TilingEvent displaySetChanged(std::vector<Display> displays) {
        return {DisplaySet{std::move(displays)}};
    }
    static TilingEvent frameRefused(FrameRefusal refusal) { return {std::move(refusal)}; }
    static TilingEvent exclusionChanged(ExclusionChange change) { return {std::move(change)}; }
    static TilingEvent pauseChanged(bool paused) { return {PauseChanged{paused}}; }
    static TilingEvent settingsChanged(TilingSettings settings) { return {SettingsChanged{settings}}; }

    // The case name ("windowOpened", "swapRequested", ...), for diagnostics.
    std::string_view caseName() const;

    friend bool operator==(const TilingEvent&, const TilingEvent&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::TilingSettings> {
    std::size_t operator()(const sashwright::TilingSettings& s) const noexcept {
        return std::hash<double>{}(s.gap);
    }
};

template <>
struct std::hash<sashwright::FrameCommand> {
    std::size_t operator()(const sashwright::FrameCommand& c) const noexcept {
        return sashwright::detail::hashCombine(std::hash<sashwright::WindowID>{}(c.window),
                                               std::hash<sashwright::Rect>{}(c.frame));
    }
};
