/*
 * String constants for the attribute names, role and subrole values and notification names of the
 * accessibility interface, typed as std::string_view to match the attribute and notification
 * parameters of element and observer calls. Being inline constexpr, each has a single definition
 * shared by every file that includes this header.
 */
#pragma once

#include <string_view>

namespace sashwright::ax {

// Attribute names, exactly as the accessibility interface spells them.
inline constexpr std::string_view role = "AXRole";
inline constexpr std::string_view subrole = "AXSubrole";
inline constexpr std::string_view title = "AXTitle";
inline constexpr std::string_view position = "AXPosition";
inline constexpr std::string_view size = "AXSize";
inline constexpr std::string_view minimizeButton = "AXMinimizeButton";
inline constexpr std::string_view zoomButton = "AXZoomButton";
inline constexpr std::string_view fullScreenButton = "AXFullScreenButton";
// These two are attribute names read on a window, not notifications; the notifications about
// minimizing are windowMiniaturized and windowDeminiaturized below.
inline constexpr std::string_view minimized = "AXMinimized";
inline constexpr std::string_view fullScreen = "AXFullScreen";
// The attribute holding an application's list of windows, as distinct from windowRole, the value
// the role attribute takes on a window.
inline constexpr std::string_view windows = "AXWindows";
inline constexpr std::string_view focusedWindow = "AXFocusedWindow";

// Role and subrole values.
inline constexpr std::string_view applicationRole = "AXApplication";
inline constexpr std::string_view windowRole = "AXWindow";
inline constexpr std::string_view buttonRole = "AXButton";
// Subroles are values of the subrole attribute, compared against it once the role has been read as
// a window.
inline constexpr std::string_view standardWindowSubrole = "AXStandardWindow";
inline constexpr std::string_view dialogSubrole = "AXDialog";
inline constexpr std::string_view floatingWindowSubrole = "AXFloatingWindow";
inline constexpr std::string_view systemDialogSubrole = "AXSystemDialog";

// Notification names.
inline constexpr std::string_view windowCreated = "AXWindowCreated";
inline constexpr std::string_view focusedWindowChanged = "AXFocusedWindowChanged";
inline constexpr std::string_view windowMiniaturized = "AXWindowMiniaturized";
inline constexpr std::string_view windowDeminiaturized = "AXWindowDeminiaturized";
inline constexpr std::string_view windowMoved = "AXWindowMoved";
inline constexpr std::string_view windowResized = "AXWindowResized";
// Unlike the other window notifications, this one keeps the interface's "AXUIElement" wording.
inline constexpr std::string_view elementDestroyed = "AXUIElementDestroyed";

} // namespace sashwright::ax
