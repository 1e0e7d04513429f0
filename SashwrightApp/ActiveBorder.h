#pragma once

#include "Platform/Displays.h"
#include "Platform/OverlayWindow.h"
#include "Platform/Platform.h"
#include "Platform/RunLoop.h"
#include "Platform/Shell.h"
#include "Platform/ShellWindow.h"
#include "Platform/WeakOwner.h"
#include "SashwrightCore/Geometry.h"
#include "SashwrightStore/BorderStyle.h"
#include "SashwrightStore/SashwrightSettings.h"

#include <functional>
#include <memory>
#include <optional>

namespace sashwright {

// The coloured outline around the focused tile. It lives in a click-through overlay window
// of its own that covers exactly the tile's frame, and follows the tile by re-reading the
// target twice a second while the border is on (and whenever told to refresh).
//
// Main thread only. Not copyable or movable: its timer refers to it and stops once it is
// gone.
class ActiveBorder {
public:
    // The overlay's level; the program's own windows are placed relative to it.
    static constexpr int level = WindowLevel::floating;
    static constexpr double refreshInterval = 0.5;
    // The outline: stroked 4 points wide just inside the frame, corners of radius 8.
    static constexpr double lineWidth = 4;
    static constexpr double cornerRadius = 8;

    ActiveBorder(RunLoop& runLoop, Displays& displays, Shell& shell);
    explicit ActiveBorder(const Platform& platform)
        : ActiveBorder(platform.runLoop, platform.displays, platform.shell) {}
    ~ActiveBorder();
    ActiveBorder(const ActiveBorder&) = delete;
    ActiveBorder& operator=(const ActiveBorder&) = delete;

    // The focused tile's frame in global coordinates (origin top-left of the primary
    // display, y down), or none when there is nothing to outline.
    std::function<std::optional<Rect>()> target = [] { return std::optional<Rect>(); };

    // Adopts the border style and colour; refreshes at once.
    void apply(const SashwrightSettings& settings);

    // Shows, moves or hides the outline for the current target.
    void refresh();

    // `tile` (global coordinates, y down) in platform coordinates (origin bottom-left of the
    // primary display, y up), given the primary display's platform frame.
    static Rect platformFrame(const Rect& tile, const Rect& primary);

    BorderStyle style() const { return style_; }
    const OutlineStyle& outline() const { return outline_; }
    // Whether the periodic refresh is scheduled.
    bool isRefreshing() const { return timer_ != nullptr; }

private:
    OverlayWindow& window();
    void hide();

    RunLoop& runLoop_;
    Displays& displays_;
    Shell& shell_;
    BorderStyle style_ = BorderStyle::none;
    // Starts in the default outline colour until settings arrive.
    OutlineStyle outline_{RGBA{0, 0.478, 1, 1}, lineWidth, cornerRadius};
    std::shared_ptr<Timer> timer_;
    // Made on first use, then kept for the life of the border.
    std::unique_ptr<OverlayWindow> window_;
    // The timer holds this weakly; it dies with the border.
    OwnerToken<ActiveBorder> self_;
};

} // namespace sashwright
