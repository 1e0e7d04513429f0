/*
 * Reads the platform's display list and turns it into Screens in the global top-left space by
 * flipping y against the first display's top. It also picks the display for a frame, for the
 * focused window or the pointer, and gives display names and identifiers.
 */
#include "SashwrightApp/Screen.h"


namespace sashwright {

std::vector<Screen> Screen::current(Displays& displays) {
    auto descriptions = displays.screens();
    if (descriptions.empty()) {
        return {};
    }
    // The first description's maximum y is the flip line for every display, so all screens share
    // one origin.
    auto top = descriptions.front().frame.maxY();
    std::vector<Screen> result;
    result.reserve(descriptions.size());
    for (const auto& description : descriptions) {
        result.push_back(
            Screen{Display{identifier(description, displays), converted(description.visibleFrame, top)},
                   converted(description.frame, top)});
    }
    return result;
}

std::optional<DisplayID> Screen::displayFor(const Rect& frame, const std::vector<Screen>& screens) {
    if (screens.empty()) {
        return std::nullopt;
    }
    // The frame's centre decides the display: a frame at (0, 0) sized 100×50 has centre (50, 25).
    auto cx = frame.minX() + frame.width() * 0.5;
    auto cy = frame.minY() + frame.height() * 0.5;
    for (const auto& screen : screens) {
        const auto& f = screen.frame;
        if (f.minX() <= cx && cx < f.maxX() && f.minY() <= cy && cy < f.maxY()) {
            return screen.display.id;
        }
    }
    // A centre outside every display falls back to the first one.
    return screens.front().display.id;
}

std::optional<DisplayID> Screen::target(const std::vector<Screen>& screens, const Platform& platform) {
    if (auto app = platform.workspace.frontmostApplication()) {
        if (auto window = platform.windows.focusedWindow(app->pid)) {
            if (auto read = platform.windows.read(*window)) {
                return displayFor(read->frame, screens);
            }
        }
    }
    auto descriptions = platform.displays.screens();
    if (!descriptions.empty()) {
        // The pointer is flipped with the same top as `current` uses; as a zero-size rect its
        // centre is the point itself.
        auto pointer = converted(platform.input.mouseLocation(), descriptions.front().frame.maxY());
        return displayFor(Rect{pointer, Size{0, 0}}, screens);
    }
    if (screens.empty()) {
        return std::nullopt;
    }
    return screens.front().display.id;
}

std::optional<std::string> Screen::name(const DisplayID& id, Displays& displays) {
    for (const auto& description : displays.screens()) {
        if (identifier(description, displays) == id) {
            return description.localizedName;
        }
    }
    return std::nullopt;
}

DisplayID Screen::identifier(const ScreenDescription& screen, Displays& displays) {
    // A description without a number is treated as number 0, both for the UUID lookup and for the
    // fallback text.
    auto number = screen.number.value_or(0);
    if (auto uuid = displays.uuidText(number); uuid && !uuid->empty()) {
        return DisplayID{*uuid};
    }
    return DisplayID{"display-" + std::to_string(number)};
}

Rect Screen::converted(const Rect& platformRect, double top) {
    // Top-left y is the top minus the rect's upper edge: with top 1080, a rect at y 0 of height
    // 100 becomes y 980.
    return Rect{platformRect.minX(), top - (platformRect.minY() + platformRect.height()),
                platformRect.width(), platformRect.height()};
}

Point Screen::converted(Point platformPoint, double top) {
    return Point{platformPoint.x, top - platformPoint.y};
}

} // namespace sashwright
