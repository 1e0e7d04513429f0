/*
 * Answers control-socket requests inside the running program. `answer` reads the line with
 * `ControlProtocol::parse` and logs only the command word, then `perform` turns the request into
 * calls on the `AppDelegate` and builds the answer line. Each `ControlAnswer` carries that line
 * and may also carry an action for the caller to run, which only `quit` uses. `screens`, `display`
 * and `displayUnderPointer` pick the display a layout or side-width command applies to. `state`,
 * `windows` and `combinationText` build the snapshot that `query` answers.
 */
#include "SashwrightApp/ControlService.h"

#include "SashwrightStore/KeyNames.h"
#include "SashwrightStore/LayoutPreference.h"
#include "SashwrightStore/ShortcutAction.h"
#include "SashwrightStore/ShortcutModifiers.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace sashwright {

namespace {

using Command = ControlRequest::Command;
using nlohmann::json;

// Whole numbers print as such, so a status bar gets "1280", not "1280.0".
json number(double value) {
    // Doubles from 2^53 (about 9.007e15) upward are no longer all exact integers, so the bound
    // keeps the int64 conversion exact. For example, 1280.0 prints as 1280, 0.5 stays 0.5, and NaN
    // and infinity stay doubles.
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 9.0e15) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

json rect(const Rect& r) {
    return json{{"x", number(r.origin.x)},
                {"y", number(r.origin.y)},
                {"width", number(r.size.width)},
                {"height", number(r.size.height)}};
}

// Wrap the answer line with no action after it.
ControlAnswer ok(const json& members = json::object()) {
    return ControlAnswer{ControlProtocol::okAnswer(members), {}};
}

ControlAnswer refuse(std::string_view message) {
    return ControlAnswer{ControlProtocol::errorAnswer(message), {}};
}

// Maps stored modifier names to the labels shown in a combination, such as "control" to "Ctrl".
// Any other name passes through unchanged.
std::string_view modifierName(std::string_view name) {
    if (name == "control") {
        return "Ctrl";
    }
    if (name == "option") {
        return "Alt";
    }
    if (name == "command") {
        return "Super";
    }
    if (name == "shift") {
        return "Shift";
    }
    return name;
}

constexpr std::string_view notTiling =
    "tiling is not running: there is no window manager on this display the program can work with";

} // namespace

ControlService::ControlService(AppDelegate& delegate, const Platform& platform)
    : delegate_(delegate), platform_(platform), log_(platform.log, "com.brindlecove.strakel", "control") {}

ControlAnswer ControlService::answer(std::string_view request) {
    const auto parsed = ControlProtocol::parse(request);
    if (!parsed.request) {
        // The text came from outside: it stays out of the log.
        log_.error("refused a request that could not be read");
        // The answer still carries the parser's reason, so the client learns what was wrong even
        // though the log does not.
        return refuse(parsed.error);
    }
    log_.log("request: " + std::string(ControlProtocol::word(parsed.request->command)));
    return perform(*parsed.request);
}

// Runs one request that is already valid. Commands that need tiling refuse when there is no
// session, and the others work without one.
ControlAnswer ControlService::perform(const ControlRequest& request) {
    switch (request.command) {
    case Command::layout:
    case Command::sideWidth: {
        const auto all = screens();
        const auto target = display(request.display, all);
        // Without a display name, this fails only when no screen exists. With a name, it fails
        // when no screen matches that identifier or name.
        if (!target) {
            return refuse(request.display ? "no display is named '" + *request.display + "'"
                                          : "there is no display");
        }
        // Only one of the two is set for a valid request, matching the command. The answer names
        // the display that was chosen, which helps when the pointer picked it.
        if (request.layout) {
            delegate_.chooseLayout(*request.layout, *target);
        } else if (request.fraction) {
            delegate_.chooseSideFraction(*request.fraction, *target);
        }
        return ok({{"display", target->rawValue}});
    }
    case Command::swap:
    case Command::makeMain:
    case Command::focus:
        if (delegate_.session() == nullptr) {
            return refuse(notTiling);
        }
        if (request.command == Command::swap && request.direction) {
            delegate_.perform(ShortcutAction::swap(*request.direction));
        } else if (request.command == Command::makeMain) {
            delegate_.perform(ShortcutAction::makeMain());
        } else if (request.command == Command::focus) {
            delegate_.perform(ShortcutAction::toggleFocus());
        }
        return ok();
    case Command::pause:
    case Command::resume:
    case Command::togglePause: {
        // Pause, resume and toggle all go through the same toggle action, and only when the wanted
        // manual state differs from the current one. So `pause` while already paused by hand
        // changes nothing and still answers ok.
        const bool manual = delegate_.pause().manual;
        const bool wanted =
            request.command == Command::togglePause ? !manual : request.command == Command::pause;
        if (wanted != manual) {
            delegate_.perform(ShortcutAction::togglePause());
        }
        return ok({{"paused", delegate_.pause().paused()}});
    }
    case Command::exclude:
    case Command::include:
        // `parse` always sets `app` for these two commands, so the empty fallback is never used.
        // The second argument is true for include and false for exclude.
        delegate_.setTiled(request.app.value_or(std::string()), request.command == Command::include);
        return ok();
    case Command::forget: {
        const auto& app = request.app.value_or(std::string());
        // Forgetting a size that was never learned is refused first, so that case reads
        // differently from a store that fails to forget.
        if (!delegate_.minimums().minimum(app)) {
            return refuse("no minimum size is learned for '" + app + "'");
        }
        if (auto error = delegate_.minimums().forget(app)) {
            return refuse("could not forget the size of '" + app + "': " + error->description);
        }
        return ok();
    }
    case Command::settings:
        if (delegate_.settingsWindow() == nullptr) {
            return refuse("this build has no settings window");
        }
        delegate_.openSettings();
        return ok();
    case Command::quit: {
        // The termination is not run here: it goes back as the answer's action, and the caller
        // decides when to run it. The closure holds a reference into `platform_`.
        auto& shell = platform_.shell;
        return ControlAnswer{ControlProtocol::okAnswer(), [&shell] { shell.terminate(); }};
    }
    case Command::reopen: {
        // Trust is read before the reopen handler runs, so "opened" reports which window that
        // handler was given to open.
        const bool trusted = delegate_.trust().isTrusted();
        delegate_.applicationShouldHandleReopen();
        return ok({{"opened", trusted ? "settings" : "guidance"}});
    }
    case Command::query:
        return ok({{"state", state()}});
    }
    // Reached only for a value outside the enumerators, since every case above returns.
    return refuse("unknown command");
}

// When tiling runs, this gives the session's screens. Otherwise it gives the displays as they are
// now.
std::vector<Screen> ControlService::screens() {
    if (auto* session = delegate_.session()) {
        return session->screens();
    }
    return Screen::current(platform_.displays);
}

std::optional<DisplayID> ControlService::display(const std::optional<std::string>& name,
                                                 const std::vector<Screen>& screens) {
    if (!name) {
        return displayUnderPointer(screens);
    }
    // Identifiers are tried on all screens before any name. So a display whose identifier equals
    // the text wins over another display whose name does.
    for (const auto& screen : screens) {
        if (screen.display.id.rawValue == *name) {
            return screen.display.id;
        }
    }
    for (const auto& screen : screens) {
        if (Screen::name(screen.display.id, platform_.displays) == *name) {
            return screen.display.id;
        }
    }
    return std::nullopt;
}

// With no screens, there is no display. If screens exist but the display list is empty, the first
// screen stands in. Otherwise, the pointer is converted using the height edge (`maxY`) of the
// first described screen and located as a zero-size rectangle.
std::optional<DisplayID> ControlService::displayUnderPointer(const std::vector<Screen>& screens) {
    const auto descriptions = platform_.displays.screens();
    if (screens.empty() || descriptions.empty()) {
        return screens.empty() ? std::nullopt : std::optional(screens.front().display.id);
    }
    const auto pointer =
        Screen::converted(platform_.input.mouseLocation(), descriptions.front().frame.maxY());
    return Screen::displayFor(Rect{pointer, Size{0, 0}}, screens);
}

json ControlService::state() {
    json state = json::object();
    state["trusted"] = delegate_.trust().isTrusted();
    const auto& pause = delegate_.pause();
    state["pause"] = {
        {"paused", pause.paused()}, {"manual", pause.manual}, {"stageManager", pause.stageManager}};

    const auto all = screens();
    const auto pointer = displayUnderPointer(all);
    json displays = json::array();
    for (const auto& screen : all) {
        const auto& id = screen.display.id;
        // Starts from the stored preference, so a display that tiling does not manage still
        // reports its layout.
        auto preference = LayoutPreference::load(id, platform_.preferences);
        if (auto* session = delegate_.session()) {
            // What the tiling uses now; the stored preference is what it started from.
            if (auto index = session->state().displayIndexOf(id)) {
                const auto& shown = session->state().displays[*index];
                preference = LayoutPreference{shown.layout, shown.sideFraction};
            }
        }
        const auto name = Screen::name(id, platform_.displays);
        // "name" is JSON null when the display has no name, and "underPointer" is true for at most
        // one display.
        displays.push_back({{"id", id.rawValue},
                            {"name", name ? json(*name) : json(nullptr)},
                            {"frame", rect(screen.frame)},
                            {"usableArea", rect(screen.display.usableArea)},
                            {"layout", std::string(rawValue(preference.layout))},
                            {"sideFraction", std::string(rawValue(preference.sideFraction))},
                            {"underPointer", pointer == id}});
    }
    state["displays"] = std::move(displays);
    state["windows"] = windows();

    json shortcuts = json::array();
    const auto& refused = delegate_.refusedShortcuts();
    for (const auto& [action, combo] : delegate_.bindings().all()) {
        shortcuts.push_back({{"action", std::string(action.storageKey())},
                             {"title", std::string(action.title())},
                             {"combination", combinationText(combo)},
                             {"stored", combo.storedValue()},
                             {"refused", refused.count(action) != 0}});
    }
    state["shortcuts"] = std::move(shortcuts);

    json learned = json::array();
    const auto names = delegate_.minimums().names();
    for (const auto& [app, size] : delegate_.minimums().all()) {
        const auto name = names.find(app);
        learned.push_back({{"app", app},
                           {"name", name != names.end() ? json(name->second) : json(nullptr)},
                           {"width", number(size.width)},
                           {"height", number(size.height)}});
    }
    state["learnedSizes"] = std::move(learned);
    return state;
}

// Lists windows display by display: tiled windows in slot order, then stacked windows with the
// slot they belong to, then floating windows with no slot. Without a session, the list is empty.
json ControlService::windows() {
    json list = json::array();
    auto* session = delegate_.session();
    if (session == nullptr) {
        return list;
    }
    auto describe = [&](WindowID id, const DisplayState& display, std::string_view how,
                        std::optional<int> slot) {
        json window{
            {"id", toString(id)}, {"display", display.display.id.rawValue}, {"state", std::string(how)}};
        window["slot"] = slot ? json(*slot) : json(nullptr);
        std::optional<std::string> app;
        std::optional<std::string> title;
        std::optional<Rect> frame;
        // The window's process and handle come from the session's registry. A window missing from
        // the registry, or one that cannot be read, keeps null "app" and "frame". Its title is the
        // empty text, not null.
        for (const auto& entry : session->registry().entries()) {
            if (entry.id != id) {
                continue;
            }
            if (auto running = platform_.workspace.application(entry.pid)) {
                app = running->bundleIdentifier;
            }
            if (const auto read = platform_.windows.read(entry.window)) {
                title = read->title;
                frame = read->frame;
            }
            break;
        }
        window["app"] = app ? json(*app) : json(nullptr);
        window["title"] = title.value_or(std::string());
        window["frame"] = frame ? rect(*frame) : json(nullptr);
        window["focusMode"] = display.focusModeWindow == id;
        list.push_back(std::move(window));
    };
    for (const auto& display : session->state().displays) {
        for (std::size_t slot = 0; slot < display.windows.size(); ++slot) {
            describe(display.windows[slot], display, "tiled", static_cast<int>(slot));
        }
        for (const auto& stacked : display.stack) {
            describe(stacked.window, display, "stacked", stacked.slot);
        }
        for (const auto& floating : display.floating) {
            describe(floating, display, "floating", std::nullopt);
        }
    }
    return list;
}

// Builds a shortcut label such as "Ctrl+Shift+H", with modifiers in the order of
// `ShortcutModifiers::named()`. A key code that `KeyNames` does not know prints as its number, for
// example "Ctrl+Key 999".
std::string ControlService::combinationText(const KeyCombo& combo) {
    std::string text;
    for (const auto& modifier : ShortcutModifiers::named()) {
        if (combo.modifiers.contains(ShortcutModifiers{modifier.bit})) {
            text += modifierName(modifier.name);
            text += '+';
        }
    }
    const auto* key = KeyNames::key(combo.keyCode);
    if (key == nullptr) {
        return text + "Key " + std::to_string(combo.keyCode);
    }
    // The key's name is preferred over its label. A trailing " Arrow" is dropped, so "Left Arrow"
    // shows as "Left", and a single lowercase letter is capitalised, so "h" shows as "H".
    std::string name = key->name.value_or(key->label);
    constexpr std::string_view arrow = " Arrow";
    if (name.ends_with(arrow)) {
        name.erase(name.size() - arrow.size());
    }
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    }
    return text + name;
}

} // namespace sashwright
