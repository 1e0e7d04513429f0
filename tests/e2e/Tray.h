#pragma once

// A tray on the test display: a tint2 panel that holds nothing but a system tray, and what a
// test needs to find the program's icon in it and its pop-up menu on the screen.

#include "tests/e2e/XProbe.h"
#include "tests/support/XvfbFixture.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace sashwright::testing {

// A tint2 panel holding nothing but a tray, in the bottom right corner; it reserves no space,
// so the tiles are those of the whole screen.
inline constexpr const char* trayPanel = R"(panel_items = S
panel_position = bottom right horizontal
panel_size = 120 30
panel_margin = 0 0
panel_padding = 4 2 4
panel_background_id = 0
strut_policy = none
panel_layer = top
systray_padding = 2 2 4
systray_icon_size = 22
)";

// Starts the panel on the desktop; false when it cannot be started.
inline bool startTrayPanel(XvfbDesktop& desktop) {
    const auto config = desktop.directory() / "tint2rc";
    std::ofstream(config) << trayPanel;
    ChildOptions panel;
    panel.arguments = {"tint2", "-c", config.string()};
    return desktop.launch(panel, "tint2") != nullptr;
}

// The program's windows that are direct children of the root, in stacking order.
inline std::vector<xcb_window_t> programTopLevels(const XvfbDesktop& desktop, XProbe& x) {
    std::vector<xcb_window_t> found;
    xcb_connection_t* c = xcb_connect(desktop.display().c_str(), nullptr);
    if (xcb_connection_has_error(c) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                if (x.windowClass(children[i]).find("ashwright") != std::string::npos) {
                    found.push_back(children[i]);
                }
            }
            std::free(tree);
        }
    }
    xcb_disconnect(c);
    return found;
}

// Whether `window` is mapped (and not override-redirect, unless `popUp`).
inline bool viewable(const XvfbDesktop& desktop, xcb_window_t window, bool popUp) {
    xcb_connection_t* c = xcb_connect(desktop.display().c_str(), nullptr);
    bool result = false;
    if (xcb_connection_has_error(c) == 0) {
        if (auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)) {
            result = attributes->map_state == XCB_MAP_STATE_VIEWABLE && (attributes->override_redirect != 0) == popUp;
            std::free(attributes);
        }
    }
    xcb_disconnect(c);
    return result;
}

// The program's pop-up menu is mapped: an override-redirect window of its own class.
inline bool trayMenuShown(const XvfbDesktop& desktop, XProbe& x) {
    for (xcb_window_t window : programTopLevels(desktop, x)) {
        if (viewable(desktop, window, true)) {
            if (const auto frame = x.frame(window); frame && frame->height > 100) {
                return true;
            }
        }
    }
    return false;
}

// The tray icon's window once the panel has embedded it and shows it: the program's small
// window inside the panel.
inline std::optional<XFrame> embeddedTrayIcon(const XvfbDesktop& desktop, XProbe& x) {
    xcb_connection_t* c = xcb_connect(desktop.display().c_str(), nullptr);
    std::optional<XFrame> found;
    if (xcb_connection_has_error(c) == 0) {
        std::vector<xcb_window_t> pending = {xcb_setup_roots_iterator(xcb_get_setup(c)).data->root};
        std::vector<xcb_window_t> panels;
        while (!pending.empty() && !found) {
            const xcb_window_t window = pending.back();
            pending.pop_back();
            const std::string windowClass = x.windowClass(window);
            const bool inPanel = !panels.empty();
            if (windowClass == "tint2" || windowClass == "Tint2") {
                panels.push_back(window);
            } else if (inPanel && windowClass.find("ashwright") != std::string::npos) {
                // Mapped, not merely reparented: the panel shows it once it has embedded it.
                if (auto frame = x.viewableGeometry(window); frame && frame->width > 0 && frame->width <= 64) {
                    found = frame;
                }
            }
            if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
                const xcb_window_t* children = xcb_query_tree_children(tree);
                for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                    pending.push_back(children[i]);
                }
                std::free(tree);
            }
        }
    }
    xcb_disconnect(c);
    return found;
}

} // namespace sashwright::testing
