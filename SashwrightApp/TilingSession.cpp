#include "SashwrightApp/TilingSession.h"

#include "SashwrightCore/TilingCore.h"
#include "TestWindowsProtocol/TestWindowsChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <utility>

namespace sashwright {

namespace {

// Sizes in the learning lines read like printf's "%f": six decimals.
std::string fixed(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

std::string dimensions(const Size& size) {
    return fixed(size.width) + "×" + fixed(size.height);
}

// One dimension came out short of the asked length by less than a step, where it was put.
// The controller lets a window that does only this keep its tile; one it reports for
// another reason (larger the other way, nudged aside by the window manager) may still be a
// step short in this dimension, and that is no maximum either: it would cap every later
// tile of the application at whatever step it once hit. A shortfall within the fit
// tolerance is no refusal at all and is left to the size rules.
bool shortByAStep(double shownPosition, double shownLength, double askedPosition, double askedLength,
                  double step) {
    return std::abs(shownPosition - askedPosition) <= Size::fitTolerance &&
           askedLength - shownLength > Size::fitTolerance &&
           WindowController::shortByAStep(shownLength, askedLength, step);
}

// The frame as it speaks to size limits: a dimension that came out a step short is taken
// as having reached the asked length. None when no dimension did.
std::optional<Rect> withoutSteps(const Rect& asked, const Rect& actual, const Size& steps) {
    const bool width = shortByAStep(actual.minX(), actual.width(), asked.minX(), asked.width(), steps.width);
    const bool height =
        shortByAStep(actual.minY(), actual.height(), asked.minY(), asked.height(), steps.height);
    if (!width && !height) {
        return std::nullopt;
    }
    return Rect{actual.origin,
                Size{width ? asked.width() : actual.width(), height ? asked.height() : actual.height()}};
}

} // namespace

TilingSession::TilingSession(ManagedApps managedApps, PreferenceFor preferenceFor, IsExcluded isExcluded,
                             bool paused, TilingSettings settings, MinimumSizeStore minimums,
                             const Platform& platform)
    : paused(paused), platform_(platform), screens_(Screen::current(platform.displays)),
      preferenceFor_(std::move(preferenceFor)), minimums_(std::move(minimums)),
      log_(platform.log, "com.brindlecove.strakel", "session"), self_(this) {
    std::vector<Display> displays;
    displays.reserve(screens_.size());
    for (const auto& screen : screens_) {
        displays.push_back(screen.display);
    }
    state_ = TilingState(displays, Layout::grid, SideFraction::half, settings);

    // There are no windows yet, so the commands of these steps are empty.
    for (const auto& screen : screens_) {
        const auto preference =
            preferenceFor_ ? preferenceFor_(screen.display.id) : LayoutPreference::defaultValue();
        state_.apply(
            TilingEvent::layoutChosen(preference.layout, screen.display.id, preference.sideFraction));
    }
    state_.apply(TilingEvent::pauseChanged(paused));

    controller_ = std::make_unique<WindowController>(registry_, platform_);
    drags_ = std::make_unique<DragSwap>(registry_, *controller_, platform_);
    observer_ = std::make_unique<WindowObserver>(std::move(managedApps), registry_, platform_);
    wire(std::move(isExcluded));
}

TilingSession::~TilingSession() {
    // Callbacks still held by the platform or by the objects below answer neutrally from
    // here on.
    self_.release();
}

void TilingSession::wire(IsExcluded isExcluded) {
    const Alive alive = self_.weak();

    observer_->displayFor = [alive](const Rect& frame) -> std::optional<DisplayID> {
        auto* self = alive.get();
        return self ? Screen::displayFor(frame, self->screens_) : std::nullopt;
    };
    observer_->minimumFor = [alive](ProcessID pid) -> std::optional<Size> {
        auto* self = alive.get();
        auto bundleID = self ? self->bundleIdentifier(pid) : std::nullopt;
        return bundleID ? self->minimums_.minimum(*bundleID) : std::nullopt;
    };
    observer_->maximumFor = [alive](ProcessID pid) -> std::optional<Size> {
        auto* self = alive.get();
        auto bundleID = self ? self->bundleIdentifier(pid) : std::nullopt;
        if (!bundleID) {
            return std::nullopt;
        }
        auto found = self->maximums_.find(*bundleID);
        return found != self->maximums_.end() ? std::optional<Size>(found->second) : std::nullopt;
    };
    observer_->isExcluded = [alive, isExcluded = std::move(isExcluded)](ProcessID pid) {
        auto* self = alive.get();
        auto bundleID = self ? self->bundleIdentifier(pid) : std::nullopt;
        return bundleID && isExcluded && isExcluded(*bundleID);
    };
    observer_->emit = [alive](const std::vector<TilingEvent>& events) {
        if (auto* self = alive.get()) {
            self->handle(events);
        }
    };
    observer_->moved = [alive](WindowID id, bool resized) {
        auto* self = alive.get();
        if (self && self->drags_) {
            self->drags_->moved(id, resized);
        }
    };
    observer_->maximized = [alive](WindowID id) {
        auto* self = alive.get();
        if (self && self->drags_) {
            self->drags_->maximized(id);
        }
    };
    observer_->order = [alive] {
        auto* self = alive.get();
        return self ? self->state_.order() : std::vector<WindowID>();
    };
    observer_->changed = [alive] {
        if (auto* self = alive.get()) {
            self->notifyChanged();
        }
    };

    drags_->emit = [alive](const TilingEvent& event) {
        if (auto* self = alive.get()) {
            self->handle({event});
        }
    };
    drags_->canRestore = [alive](WindowID id) {
        auto* self = alive.get();
        return self && !self->paused && self->state_.holdsTile(id);
    };

    controller_->missed = [alive](WindowID id, const Rect& asked, const Rect& actual,
                                  const std::optional<Rect>& before, const Size& steps) {
        if (auto* self = alive.get()) {
            self->missed(id, asked, actual, before, steps);
        }
    };
}

void TilingSession::notifyChanged() {
    // The shell may replace its handler (or end the session) from inside it.
    auto handler = changed;
    if (handler) {
        handler();
    }
}

void TilingSession::handle(const std::vector<TilingEvent>& events) {
    std::unordered_map<WindowID, Rect> frames;
    std::vector<WindowID> order;
    for (const auto& event : events) {
        if (const auto* closed = std::get_if<TilingEvent::WindowClosed>(&event.value)) {
            // A frame computed earlier in the batch for a window that has since closed is
            // not written; should it come back in the same batch, it counts as new.
            frames.erase(closed->window);
        }
        for (const auto& command : state_.apply(event)) {
            auto [entry, inserted] = frames.try_emplace(command.window, command.frame);
            if (inserted) {
                std::erase(order, command.window);
                order.push_back(command.window);
            } else {
                entry->second = command.frame;
            }
        }
    }

    std::vector<FrameCommand> commands;
    commands.reserve(order.size());
    for (const auto& window : order) {
        if (auto found = frames.find(window); found != frames.end()) {
            commands.push_back(FrameCommand{window, found->second});
        }
    }
    controller_->apply(commands);
    notifyChanged();
}

void TilingSession::missed(WindowID id, const Rect& asked, const Rect& actual,
                           const std::optional<Rect>& before, const Size& steps) {
    const auto description = toString(id);

    // A window asked to move that did not move at all says nothing about its size limits:
    // its application was probably too busy to answer.
    const bool askedToMove = before && (std::abs(before->minX() - asked.minX()) > 1.0 ||
                                        std::abs(before->minY() - asked.minY()) > 1.0);
    if (askedToMove && WindowController::matches(actual, *before)) {
        log_.log(description + " did not move; its app may be busy, so nothing is learned");
        return;
    }

    const auto stepped = withoutSteps(asked, actual, steps);
    if (stepped) {
        log_.log(description + " came out a step short of " + toString(asked) + ", at " + toString(actual) +
                 "; its app sizes in steps, so no maximum is learned");
    }
    // What the window shows about a maximum; minimums are judged on what it really shows.
    const Rect& shown = stepped ? *stepped : actual;

    auto pid = registry_.pid(id);
    auto app = pid ? application(*pid) : std::nullopt;
    if (app && app->bundleIdentifier) {
        learnMinimum(id, asked, actual, *app->bundleIdentifier, app->localizedName);
        learnMaximum(id, asked, shown, *app->bundleIdentifier);
    }

    // The core judges the window's own maximum on the same frame, so a step short neither
    // caps its tile nor lays the display out again.
    FrameRefusal refusal(id, shown);
    refusal.size = actual.size;
    handle({TilingEvent::frameRefused(refusal)});
}

void TilingSession::learnMinimum(WindowID id, const Rect& asked, const Rect& actual,
                                 const std::string& bundleID, const std::optional<std::string>& name) {
    auto shown = actual.size.minimumShown(asked.size);
    if (!shown) {
        return;
    }
    auto learned = minimums_.learn(*shown, bundleID, name);
    if (learned) {
        log_.log(toString(id) + " refused to shrink; minimum for its app is now " + dimensions(*learned));
    } else {
        log_.error("could not store a learned minimum size: " + learned.error().description);
    }
}

void TilingSession::learnMaximum(WindowID id, const Rect& asked, const Rect& actual,
                                 const std::string& bundleID) {
    auto stored = maximums_.find(bundleID);
    const auto known = stored != maximums_.end() ? std::optional<Size>(stored->second) : std::nullopt;
    const auto next = actual.maximumShown(asked, known);
    if (next == known) {
        return;
    }
    if (next) {
        maximums_.insert_or_assign(bundleID, *next);
    } else {
        maximums_.erase(bundleID);
    }
    log_.log(toString(id) + " stayed smaller; maximum for its app is now " +
             dimensions(next.value_or(Size{})));
}

void TilingSession::displaysChanged() {
    auto current = Screen::current(platform_.displays);
    if (current.empty()) {
        return; // a passing state while displays are rearranged; keep what we have
    }
    std::set<DisplayID> known;
    for (const auto& screen : screens_) {
        known.insert(screen.display.id);
    }
    screens_ = std::move(current);

    std::vector<Display> displays;
    for (const auto& screen : screens_) {
        displays.push_back(screen.display);
    }
    std::vector<TilingEvent> events{TilingEvent::displaySetChanged(displays)};
    for (const auto& display : displays) {
        if (known.contains(display.id)) {
            continue;
        }
        const auto preference =
            preferenceFor_ ? preferenceFor_(display.id) : LayoutPreference::defaultValue();
        events.push_back(TilingEvent::layoutChosen(preference.layout, display.id, preference.sideFraction));
    }
    handle(events);
}

void TilingSession::setExcluded(const std::string& bundleIdentifier, bool excluded) {
    std::set<ProcessID> pids;
    for (const auto pid : registry_.pids()) {
        if (this->bundleIdentifier(pid) == bundleIdentifier) {
            pids.insert(pid);
        }
    }
    const auto windows = registry_.tiledWindows(pids);
    if (windows.empty()) {
        return;
    }

    ExclusionChange change;
    change.excluded = excluded;
    for (const auto& window : windows) {
        change.windows.push_back(window.id);
        if (auto read = platform_.windows.read(window.window)) {
            change.frames.emplace(window.id, read->frame);
        }
    }
    log_.log(std::string(excluded ? "excluding " : "tiling ") + std::to_string(windows.size()) +
             " window(s)");
    handle({TilingEvent::exclusionChanged(std::move(change))});
}

std::optional<WindowID> TilingSession::focusedWindowOfFrontmost() {
    if (!observer_ || !observer_->isRunning()) {
        return std::nullopt;
    }
    auto front = platform_.workspace.frontmostApplication();
    if (!front || !observer_->isObserving(front->pid)) {
        return std::nullopt;
    }
    return observer_->focusedWindow(front->pid);
}

void TilingSession::swap(Direction direction) {
    if (auto window = focusedWindowOfFrontmost()) {
        handle({TilingEvent::swapRequested(*window, direction)});
    }
}

void TilingSession::toggleFocus() {
    if (auto window = focusedWindowOfFrontmost()) {
        handle({TilingEvent::focusToggled(*window)});
    }
}

void TilingSession::makeMain() {
    if (auto window = focusedWindowOfFrontmost()) {
        handle({TilingEvent::mainRequested(*window)});
    }
}

std::optional<Rect> TilingSession::focusedTileFrame() {
    auto front = platform_.workspace.frontmostApplication();
    // While this program is frontmost its own menu or settings window has the focus; the
    // border stays with the window that had it before.
    if (!front || front->pid != platform_.workspace.ownProcessIdentifier()) {
        lastFocused_ = observer_ ? observer_->focusedWindow() : std::nullopt;
    }
    if (!lastFocused_ || !state_.holdsTile(*lastFocused_)) {
        return std::nullopt;
    }
    auto window = registry_.tiledWindow(*lastFocused_);
    auto read = window ? platform_.windows.read(*window) : WindowRead(WindowError::gone);
    return read ? std::optional<Rect>(read->frame) : std::nullopt;
}

std::vector<TilingSession::AppWithWindows> TilingSession::appsWithWindows() {
    std::vector<AppWithWindows> apps;
    std::set<std::string> seen;
    for (const auto pid : registry_.pids()) {
        auto app = application(pid);
        if (!app || !app->bundleIdentifier || !seen.insert(*app->bundleIdentifier).second) {
            continue;
        }
        const auto& bundleID = *app->bundleIdentifier;
        std::string name = bundleID == TestWindowsChannel::bundleID
                               ? std::string(TestWindowsChannel::displayName)
                               : app->localizedName.value_or(bundleID);
        apps.push_back(AppWithWindows{bundleID, std::move(name)});
    }
    return apps;
}

void TilingSession::stop() {
    if (observer_) {
        observer_->stop();
        observer_.reset();
    }
    if (drags_) {
        drags_->stop();
        drags_.reset();
    }
}

std::optional<RunningApplication> TilingSession::application(ProcessID pid) const {
    return platform_.workspace.application(pid);
}

std::optional<std::string> TilingSession::bundleIdentifier(ProcessID pid) const {
    auto app = application(pid);
    return app ? app->bundleIdentifier : std::nullopt;
}

} // namespace sashwright
