/*
 * An in-memory desktop that answers the platform's window, workspace, display and process calls
 * from records of applications, windows and displays. Window calls spend time on runLoop, either
 * the application's latency or a whole timeout when it does not answer. Observer, workspace and
 * screen notifications are posted to the run loop rather than called directly. setFrame applies
 * frame halves at once or, with a slow window manager, as later run-loop tasks, and can schedule
 * reverts. Fields such as writes, spawns, openedURLs, trustPrompts and observerAttempts record
 * what was asked. Scheduled tasks hold weak_ptrs, so none acts on a state that is gone.
 */
#include "Platforms/Simulated/DesktopState.h"

#include <algorithm>
#include <cmath>

namespace sashwright::simulated {

namespace {

// How long a call waits for an application that does not answer: window calls, and the
// application-wide ones (window list, focused window).
constexpr double windowTimeout = 1.0;
// Seconds spent on runLoop before a call to an unresponsive application gives up.
constexpr double applicationTimeout = 0.5;

// One length as the window takes it: down to the step below (a step up again only where
// that fell under the minimum), within the limits.
double lengthFor(double asked, double minimum, double maximum, double increment, double base) {
    double value = asked;
    if (maximum > 0) {
        value = std::min(value, maximum);
    }
    if (minimum > 0) {
        value = std::max(value, minimum);
    }
    if (increment > 0 && value > base) {
        value = base + std::floor((value - base) / increment) * increment;
        if (minimum > 0 && value < minimum) {
            value += std::ceil((minimum - value) / increment) * increment;
        }
    }
    return value;
}

} // namespace

Size WindowRecord::sizeFor(const Size& asked) const {
    // Each axis is fitted on its own, with its own limits, increment and base.
    return Size{lengthFor(asked.width, minimumSize.width, maximumSize.width, resizeIncrements.width,
                          resizeBase.width),
                lengthFor(asked.height, minimumSize.height, maximumSize.height, resizeIncrements.height,
                          resizeBase.height)};
}

// One application's observer: alive until its subscription ends.
struct WindowObservation {
    ProcessID pid = 0;
    WindowEventHandler handler;
    bool active = true;
};

std::vector<FramePart> frameParts(const Rect& target, const std::optional<Rect>& current) {
    // Lengths and positions within one unit count as equal.
    const auto within = [](double a, double b) { return std::abs(a - b) <= 1.0; };
    if (!current) {
        // Nothing to compare with: size first so the move cannot be refused for a size
        // that would not fit there, then size again in case the move clamped it.
        return {FramePart::size, FramePart::position, FramePart::size};
    }
    // Same size: a move alone. Same origin: a resize alone. Both smaller: size first, so the
    // window fits where it goes; both larger: position first. From (0, 0, 800×600) to (400, 0,
    // 400×600) the width shrinks, so size then position.
    if (within(target.width(), current->width()) && within(target.height(), current->height())) {
        return {FramePart::position};
    }
    if (within(target.minX(), current->minX()) && within(target.minY(), current->minY())) {
        return {FramePart::size};
    }
    if (target.width() <= current->width() && target.height() <= current->height()) {
        return {FramePart::size, FramePart::position};
    }
    if (target.width() >= current->width() && target.height() >= current->height()) {
        return {FramePart::position, FramePart::size};
    }
    // Mixed, one length larger and the other smaller: size, move, then size again in case the move
    // clamped it.
    return {FramePart::size, FramePart::position, FramePart::size};
}

// The program's own application is registered first, so it leads runningApplications.
DesktopState::DesktopState() {
    AppRecord own;
    own.info =
        RunningApplication{ownPid, ownBundleID, "Sashwright", ActivationPolicy::accessory, false, false};
    apps.emplace(ownPid, own);
    launchOrder.push_back(ownPid);
}

// MARK: Window access

bool DesktopState::isTrusted() {
    return trusted;
}

void DesktopState::promptForTrust() {
    ++trustPrompts;
}

Subscription DesktopState::observeTrustChanged(std::function<void()> handler) {
    return trustHandlers.connect(std::move(handler));
}

Result<Subscription, WindowError> DesktopState::observe(ProcessID pid, WindowEventHandler handler) {
    if (!trusted) {
        return WindowError::noAccess;
    }
    auto* a = app(pid);
    if (!a || a->info.isTerminated) {
        return WindowError::gone;
    }
    // Every call past the gone check is counted; while observerRefusals is above zero each call
    // uses one of them up and fails with timedOut.
    ++a->observerAttempts;
    if (a->observerRefusals > 0) {
        --a->observerRefusals;
        return WindowError::timedOut;
    }
    auto observation = std::make_shared<WindowObservation>(WindowObservation{pid, std::move(handler), true});
    observers.push_back(observation);
    std::weak_ptr<DesktopState> weak = weak_from_this();
    std::weak_ptr<WindowObservation> watched = observation;
    // Unsubscribing deactivates the observation even when the state is already gone, and otherwise
    // also removes it from observers; after the observation itself is gone it does nothing.
    return Subscription([weak, watched] {
        auto observation = watched.lock();
        if (!observation) {
            return;
        }
        observation->active = false;
        if (auto self = weak.lock()) {
            std::erase(self->observers, observation);
        }
    });
}

// MARK: Workspace

std::vector<RunningApplication> DesktopState::runningApplications() {
    // In launch order, leaving out terminated applications.
    std::vector<RunningApplication> result;
    for (auto pid : launchOrder) {
        if (auto* a = app(pid); a && !a->info.isTerminated) {
            result.push_back(a->info);
        }
    }
    return result;
}

std::optional<RunningApplication> DesktopState::application(ProcessID pid) {
    if (auto* a = app(pid); a && !a->info.isTerminated) {
        return a->info;
    }
    return std::nullopt;
}

std::optional<RunningApplication> DesktopState::frontmostApplication() {
    // A frontmost pid whose application has terminated gives none.
    return frontmost ? application(*frontmost) : std::nullopt;
}

ProcessID DesktopState::ownProcessIdentifier() {
    return ownPid;
}

std::optional<std::string> DesktopState::ownBundleIdentifier() {
    return ownBundleID;
}

Subscription DesktopState::observe(WorkspaceNotification notification, WorkspaceHandler handler) {
    // One handler list per notification kind, indexed by the enum's value.
    return workspaceHandlers[static_cast<int>(notification)].connect(std::move(handler));
}

// Every URL is recorded and reported as opened.
bool DesktopState::open(const std::string& url) {
    openedURLs.push_back(url);
    return true;
}

std::optional<std::string> DesktopState::applicationDisplayName(const std::string& bundleIdentifier) {
    auto found = installed.find(bundleIdentifier);
    if (found == installed.end()) {
        return std::nullopt;
    }
    return found->second;
}

// MARK: Displays and input

std::vector<ScreenDescription> DesktopState::screens() {
    std::vector<ScreenDescription> result;
    for (const auto& record : displays) {
        result.push_back(record.description);
    }
    return result;
}

// The first display with that number and a known UUID; displays without one are passed over.
std::optional<std::string> DesktopState::uuidText(std::uint32_t displayNumber) {
    for (const auto& record : displays) {
        if (record.description.number == displayNumber && record.uuid) {
            return record.uuid;
        }
    }
    return std::nullopt;
}

Subscription DesktopState::observeScreenParameters(std::function<void()> handler) {
    return screenHandlers.connect(std::move(handler));
}

Point DesktopState::mouseLocation() {
    return pointer;
}

bool DesktopState::isLeftMouseButtonDown() {
    return buttonDown;
}

ModifierFlags DesktopState::modifierFlags() {
    return modifiers;
}

// MARK: Processes

std::optional<std::filesystem::path> DesktopState::ownExecutablePath() {
    return executablePath;
}

std::optional<SpawnError> DesktopState::spawnSelf(const std::vector<std::string>& arguments,
                                                  ExitHandler onExit) {
    // The arguments are recorded even when a scripted spawnFailure makes the call fail.
    spawns.push_back(arguments);
    if (spawnFailure) {
        return SpawnError{*spawnFailure};
    }
    std::weak_ptr<DesktopState> weak = weak_from_this();
    // The child exits after childRunTime of run-loop time; the weak_ptr keeps a destroyed state
    // from calling back.
    runLoop.scheduleAfter(childRunTime, [weak, onExit = std::move(onExit)] {
        auto self = weak.lock();
        if (!self || !onExit) {
            return;
        }
        // Unless a status is scripted, the child answers the one question the program
        // asks a copy of itself: whether it may use the accessibility interface.
        onExit(self->childExitStatus.value_or(self->trusted ? 0 : 1));
    });
    return std::nullopt;
}

bool DesktopState::claimSingleInstance() {
    return !anotherInstance;
}

// MARK: Window calls

bool DesktopState::spendOn(AppRecord& a, double timeout) {
    if (a.unresponsive) {
        runLoop.spend(timeout);
        return false;
    }
    runLoop.spend(a.latency);
    return true;
}

// Checked in order: access, a live window of a live application, time spent, a scripted read
// failure; only then is the record copied out.
WindowRead DesktopState::read(WindowHandle handle) {
    if (!trusted) {
        return WindowError::noAccess;
    }
    auto* w = window(handle.value);
    auto* a = w ? app(w->pid) : nullptr;
    if (!w || !a || a->info.isTerminated || w->destroyed) {
        return WindowError::gone;
    }
    if (!spendOn(*a, windowTimeout)) {
        return WindowError::timedOut;
    }
    if (w->failingReads) {
        return *w->failingReads;
    }
    WindowInfo info;
    info.pid = w->pid;
    info.kind = w->kind;
    info.buttons = w->buttons;
    info.frame = w->frame;
    info.minimized = w->minimized;
    info.fullScreen = w->fullScreen;
    info.maximized = w->maximized;
    info.title = w->title;
    // The minimum is reported only for windows set to state it; the increment is reported together
    // with its base.
    if (w->statesMinimum && (w->minimumSize.width > 0 || w->minimumSize.height > 0)) {
        info.hints.minimum = w->minimumSize;
    }
    if (w->maximumSize.width > 0 || w->maximumSize.height > 0) {
        info.hints.maximum = w->maximumSize;
    }
    if (w->resizeIncrements.width > 0 || w->resizeIncrements.height > 0) {
        info.hints.base = w->resizeBase;
        info.hints.increment = w->resizeIncrements;
    }
    // Settling shows only while frame requests are still queued on a slow window manager that
    // reports it.
    info.settling = w->unsettled > 0 && slowWindowManager && slowWindowManager->tellsSettling;
    return info;
}

void DesktopState::setFrame(WindowHandle handle, const Rect& target) {
    // Every request is recorded with its time, including those ignored below.
    writes.push_back(FrameWrite{handle.value, target, runLoop.now()});
    auto* w = window(handle.value);
    auto* a = w ? app(w->pid) : nullptr;
    if (!trusted || !w || !a || a->info.isTerminated || w->destroyed) {
        return;
    }
    if (!spendOn(*a, windowTimeout)) {
        return;
    }
    // A frame with a non-finite number cannot be expressed as a position or size.
    if (!std::isfinite(target.minX()) || !std::isfinite(target.minY()) || !std::isfinite(target.width()) ||
        !std::isfinite(target.height())) {
        return;
    }
    // A busy application answers but does nothing; minimised and full-screen windows do
    // not move either.
    if (a->busy || w->minimized || w->fullScreen) {
        return;
    }
    // Like a window manager asked for a frame of a maximised window, it leaves that state.
    w->maximized = false;
    const auto number = w->number;
    // Only one revert is pending at a time; it restores the frame from before this call after
    // revertDelay, through changeFrame so moved and resized events follow, and uses up one of
    // revertsLeft.
    if (w->revertsLeft > 0 && !w->revertPending) {
        w->revertPending = true;
        std::weak_ptr<DesktopState> weak = weak_from_this();
        runLoop.scheduleAfter(w->revertDelay, [weak, number, before = w->frame] {
            auto self = weak.lock();
            auto* w = self ? self->window(number) : nullptr;
            if (!w) {
                return;
            }
            w->revertPending = false;
            --w->revertsLeft;
            if (!w->destroyed) {
                self->changeFrame(*w, before);
            }
        });
    }
    const auto parts = frameParts(target, w->frame);
    // Without a slow window manager the parts are applied at once, in frameParts' order.
    if (!slowWindowManager) {
        for (auto part : parts) {
            applyPart(*w, part, target);
        }
        return;
    }
    // The window manager gets to the request late, and to its halves apart.
    ++w->unsettled;
    std::weak_ptr<DesktopState> weak = weak_from_this();
    // With oneAtATime a request waits until the previous one is done. Example: busy for 0.15 more,
    // parts size (delay 0.2) then position (0.1) run at 0.35 and 0.45, and the window manager is
    // free again at now + 0.45.
    double last = slowWindowManager->oneAtATime ? std::max(0.0, windowManagerFreeAt - runLoop.now()) : 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const double delay =
            parts[i] == FramePart::position ? slowWindowManager->positionDelay : slowWindowManager->sizeDelay;
        // Halves are carried out in order, each taking its own time after the one before.
        last += delay;
        const bool final = i + 1 == parts.size();
        runLoop.scheduleAfter(last, [weak, number, part = parts[i], target, final] {
            auto self = weak.lock();
            auto* w = self ? self->window(number) : nullptr;
            if (!w || w->destroyed) {
                return;
            }
            // A window minimised or put full screen meanwhile skips the part, but the final part
            // still lowers unsettled.
            if (!w->minimized && !w->fullScreen) {
                self->applyPart(*w, part, target);
            }
            if (final) {
                --w->unsettled;
            }
        });
    }
    windowManagerFreeAt = runLoop.now() + last;
}

void DesktopState::applyPart(WindowRecord& w, FramePart part, const Rect& target) {
    // Each applied part is recorded; a move keeps the size, and a resize keeps the origin and fits
    // the size through sizeFor.
    w.appliedParts.push_back(part);
    Rect next = w.frame;
    if (part == FramePart::position) {
        next.origin = target.origin;
    } else {
        next.size = w.sizeFor(target.size);
    }
    changeFrame(w, next);
}

Result<std::vector<WindowHandle>, WindowError> DesktopState::windowsOf(ProcessID pid) {
    if (!trusted) {
        return WindowError::noAccess;
    }
    auto* a = app(pid);
    if (!a || a->info.isTerminated) {
        return WindowError::gone;
    }
    if (!spendOn(*a, applicationTimeout)) {
        return WindowError::timedOut;
    }
    if (a->failingWindowList) {
        return *a->failingWindowList;
    }
    std::vector<WindowHandle> list;
    // Windows on another space are left out; those without a space are always included.
    for (auto w : windowsOnCurrentSpace(*a)) {
        list.push_back(WindowHandle{w});
    }
    return list;
}

std::optional<WindowHandle> DesktopState::focusedWindow(ProcessID pid) {
    auto* a = app(pid);
    // Access, gone and time-out failures all collapse to none here.
    if (!trusted || !a || a->info.isTerminated || !spendOn(*a, applicationTimeout)) {
        return std::nullopt;
    }
    auto* w = a->focusedWindow ? window(*a->focusedWindow) : nullptr;
    if (!w || w->destroyed) {
        return std::nullopt;
    }
    return WindowHandle{w->number};
}

// MARK: Simulation

AppRecord* DesktopState::app(ProcessID pid) {
    auto found = apps.find(pid);
    return found == apps.end() ? nullptr : &found->second;
}

WindowRecord* DesktopState::window(std::uint64_t number) {
    auto found = windows.find(number);
    return found == windows.end() ? nullptr : &found->second;
}

DisplayRecord* DesktopState::display(std::uint64_t key) {
    auto found = std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.key == key; });
    return found == displays.end() ? nullptr : &*found;
}

ProcessID DesktopState::launch(std::string bundleID, std::string name, std::optional<ProcessID> pid) {
    // A given pid replaces any record with that pid; otherwise the next free pid from nextPid is
    // chosen and nextPid moves past it. The pid goes to the end of launchOrder either way.
    auto chosen = pid.value_or(nextPid);
    while (!pid && apps.count(chosen)) {
        ++chosen;
    }
    if (!pid) {
        nextPid = chosen + 1;
    }
    AppRecord record;
    record.info = RunningApplication{
        chosen, std::move(bundleID), std::move(name), ActivationPolicy::regular, false, false};
    apps[chosen] = record;
    launchOrder.erase(std::remove(launchOrder.begin(), launchOrder.end(), chosen), launchOrder.end());
    launchOrder.push_back(chosen);
    notifyWorkspace(WorkspaceNotification::didLaunchApplication, record.info);
    return chosen;
}

std::uint64_t DesktopState::openWindow(ProcessID pid, const Rect& frame) {
    // The window opens on the current space and becomes its application's focused window; for an
    // unknown pid the record exists but belongs to no application's list.
    auto number = nextWindow++;
    WindowRecord record;
    record.number = number;
    record.pid = pid;
    record.title = "Window " + std::to_string(number);
    record.frame = frame;
    record.space = currentSpace;
    windows[number] = record;
    if (auto* a = app(pid)) {
        a->windows.push_back(number);
        a->focusedWindow = number;
    }
    notify(pid, number, WindowEventKind::created);
    notify(pid, number, WindowEventKind::focusChanged);
    return number;
}

// Moved and resized are each announced only when that half of the frame actually changed.
void DesktopState::changeFrame(WindowRecord& w, const Rect& frame) {
    auto old = w.frame;
    w.frame = frame;
    if (old.origin != frame.origin) {
        notify(w.pid, w.number, WindowEventKind::moved);
    }
    if (old.size != frame.size) {
        notify(w.pid, w.number, WindowEventKind::resized);
    }
}

// Each matching observer's event is posted, and active is checked again when it runs, so an event
// posted before unsubscribing is not delivered.
void DesktopState::notify(ProcessID pid, std::uint64_t number, WindowEventKind kind) {
    for (const auto& observation : observers) {
        if (observation->pid != pid) {
            continue;
        }
        std::weak_ptr<WindowObservation> weak = observation;
        runLoop.post([weak, event = WindowEvent{kind, WindowHandle{number}}] {
            auto observation = weak.lock();
            if (observation && observation->active && observation->handler) {
                auto handler = observation->handler;
                handler(event);
            }
        });
    }
}

void DesktopState::notifyWorkspace(WorkspaceNotification notification,
                                   const std::optional<RunningApplication>& a) {
    // Each handler hears of it on a turn of the run loop of its own, as the real ones do.
    for (auto& call : workspaceHandlers[static_cast<int>(notification)].deferred()) {
        runLoop.post([call = std::move(call), a] { call(a); });
    }
}

void DesktopState::notifyScreenParameters() {
    for (auto& call : screenHandlers.deferred()) {
        runLoop.post(std::move(call));
    }
}

// Focus changes are announced only on change, but the application is activated either way.
void DesktopState::focus(std::uint64_t number) {
    auto* w = window(number);
    auto* a = w ? app(w->pid) : nullptr;
    if (!a || w->destroyed) {
        return;
    }
    if (a->focusedWindow != number) {
        a->focusedWindow = number;
        notify(w->pid, number, WindowEventKind::focusChanged);
    }
    activate(w->pid);
}

void DesktopState::activate(ProcessID pid) {
    auto* a = app(pid);
    // Activating the frontmost application again announces nothing.
    if (!a || a->info.isTerminated || frontmost == pid) {
        return;
    }
    frontmost = pid;
    notifyWorkspace(WorkspaceNotification::didActivateApplication, a->info);
}

std::vector<std::uint64_t> DesktopState::windowsOnCurrentSpace(const AppRecord& a) const {
    std::vector<std::uint64_t> result;
    for (auto number : a.windows) {
        auto found = windows.find(number);
        if (found == windows.end() || found->second.destroyed) {
            continue;
        }
        if (!found->second.space || *found->second.space == currentSpace) {
            result.push_back(number);
        }
    }
    return result;
}

} // namespace sashwright::simulated
