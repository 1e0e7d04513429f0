#include "Platforms/Simulated/DesktopState.h"

#include "Platform/AXNames.h"

#include <algorithm>
#include <cmath>

namespace sashwright::simulated {

namespace {

// What a simulated application's calls cost when it does not answer and no time-out was
// set on the element: the platform's own default.
constexpr double defaultMessagingTimeout = 6.0;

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
    return Size{lengthFor(asked.width, minimumSize.width, maximumSize.width, resizeIncrements.width,
                          resizeBase.width),
                lengthFor(asked.height, minimumSize.height, maximumSize.height, resizeIncrements.height,
                          resizeBase.height)};
}

// The handle's backend: names an element by what it is, never by where it lives, so two
// handles obtained separately for one window compare equal.
class SimulatedElement : public AXElementBackend {
public:
    SimulatedElement(std::weak_ptr<DesktopState> desktop, const DesktopState* identity, ElementKind kind,
                     ProcessID pid, std::uint64_t window, int button)
        : desktop_(std::move(desktop)), identity_(identity), kind_(kind), pid_(pid), window_(window),
          button_(button) {}

    bool isEqual(const AXElementBackend& other) const override {
        const auto* o = dynamic_cast<const SimulatedElement*>(&other);
        return o && o->identity_ == identity_ && o->kind_ == kind_ && o->pid_ == pid_ &&
               o->window_ == window_ && o->button_ == button_;
    }

    std::size_t hash() const override {
        auto seed = std::hash<int>{}(static_cast<int>(kind_));
        seed = detail::hashCombine(seed, std::hash<ProcessID>{}(pid_));
        seed = detail::hashCombine(seed, std::hash<std::uint64_t>{}(window_));
        return detail::hashCombine(seed, std::hash<int>{}(button_));
    }

    AXResult<AXAttributeValue> copyAttributeValue(std::string_view attribute) const override {
        auto desktop = desktop_.lock();
        if (!desktop) {
            return AXError::invalidUIElement;
        }
        return desktop->read(kind_, pid_, window_, button_, timeout_, attribute);
    }

    AXError setAttributeValue(std::string_view attribute, const AXAttributeValue& value) const override {
        auto desktop = desktop_.lock();
        if (!desktop) {
            return AXError::invalidUIElement;
        }
        return desktop->write(kind_, pid_, window_, timeout_, attribute, value);
    }

    AXResult<ProcessID> pid() const override {
        auto desktop = desktop_.lock();
        if (!desktop) {
            return AXError::invalidUIElement;
        }
        return desktop->pidOf(kind_, pid_, window_);
    }

    void setMessagingTimeout(double seconds) const override { timeout_ = seconds; }

    const DesktopState* identity() const { return identity_; }
    ElementKind kind() const { return kind_; }
    ProcessID owner() const { return pid_; }
    std::uint64_t window() const { return window_; }

private:
    std::weak_ptr<DesktopState> desktop_;
    const DesktopState* identity_;
    ElementKind kind_;
    ProcessID pid_;
    std::uint64_t window_;
    int button_;
    mutable double timeout_ = 0;
};

class SimulatedObserver : public AXObserver {
public:
    SimulatedObserver(std::weak_ptr<DesktopState> desktop, ProcessID pid, AXObserverCallback callback)
        : pid_(pid), desktop_(std::move(desktop)), callback_(std::move(callback)) {}

    AXError addNotification(const AXUIElement& element, std::string_view notification) override {
        auto desktop = desktop_.lock();
        return desktop ? desktop->addRegistration(*this, element, notification, true)
                       : AXError::invalidUIElement;
    }
    AXError removeNotification(const AXUIElement& element, std::string_view notification) override {
        auto desktop = desktop_.lock();
        return desktop ? desktop->addRegistration(*this, element, notification, false)
                       : AXError::invalidUIElement;
    }
    void attachToMainRunLoop() override { attached_ = true; }
    void detachFromMainRunLoop() override { attached_ = false; }

    bool matches(const AXUIElement& subject, const AXUIElement& application, std::string_view name) const {
        return std::any_of(registrations_.begin(), registrations_.end(), [&](const auto& registration) {
            return registration.second == name &&
                   (registration.first == subject || registration.first == application);
        });
    }

    ProcessID pid_;
    bool attached_ = false;
    std::vector<std::pair<AXUIElement, std::string>> registrations_;

    void deliver(const AXUIElement& element, const std::string& name) {
        if (attached_ && callback_) {
            auto callback = callback_;
            callback(element, name);
        }
    }

private:
    std::weak_ptr<DesktopState> desktop_;
    AXObserverCallback callback_;
};

DesktopState::DesktopState() {
    AppRecord own;
    own.info =
        RunningApplication{ownPid, ownBundleID, "Sashwright", ActivationPolicy::accessory, false, false};
    apps.emplace(ownPid, own);
    launchOrder.push_back(ownPid);
}

// MARK: Accessibility

bool DesktopState::isProcessTrusted() {
    return trusted;
}

void DesktopState::promptForTrust() {
    ++trustPrompts;
}

AXUIElement DesktopState::applicationElement(ProcessID pid) {
    return element(ElementKind::application, pid);
}

AXResult<std::shared_ptr<AXObserver>> DesktopState::createObserver(ProcessID pid,
                                                                   AXObserverCallback callback) {
    if (!trusted) {
        return AXError::apiDisabled;
    }
    auto* a = app(pid);
    if (!a || a->info.isTerminated) {
        return AXError::cannotComplete;
    }
    ++a->observerAttempts;
    if (a->observerRefusals > 0) {
        --a->observerRefusals;
        return AXError::cannotComplete;
    }
    auto observer = std::make_shared<SimulatedObserver>(weak_from_this(), pid, std::move(callback));
    observers.push_back(observer);
    return std::shared_ptr<AXObserver>(observer);
}

Subscription DesktopState::observeTrustListChanged(std::function<void()> handler) {
    return subscribe(trustHandlers, std::move(handler));
}

// MARK: Workspace

std::vector<RunningApplication> DesktopState::runningApplications() {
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
    return frontmost ? application(*frontmost) : std::nullopt;
}

ProcessID DesktopState::ownProcessIdentifier() {
    return ownPid;
}

std::optional<std::string> DesktopState::ownBundleIdentifier() {
    return ownBundleID;
}

Subscription DesktopState::observe(WorkspaceNotification notification, WorkspaceHandler handler) {
    return subscribe(workspaceHandlers[static_cast<int>(notification)], std::move(handler));
}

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

std::optional<std::string> DesktopState::uuidText(std::uint32_t displayNumber) {
    for (const auto& record : displays) {
        if (record.description.number == displayNumber && record.uuid) {
            return record.uuid;
        }
    }
    return std::nullopt;
}

Subscription DesktopState::observeScreenParameters(std::function<void()> handler) {
    return subscribe(screenHandlers, std::move(handler));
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
    spawns.push_back(arguments);
    if (spawnFailure) {
        return SpawnError{*spawnFailure};
    }
    std::weak_ptr<DesktopState> weak = weak_from_this();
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

// MARK: Element calls

double DesktopState::spendOn(AppRecord& a, double timeout) {
    if (a.unresponsive) {
        auto waited = timeout > 0 ? timeout : defaultMessagingTimeout;
        runLoop.spend(waited);
        return waited;
    }
    runLoop.spend(a.latency);
    return 0;
}

AXResult<AXAttributeValue> DesktopState::read(ElementKind kind, ProcessID pid, std::uint64_t number,
                                              int /*button*/, double timeout, std::string_view attribute) {
    if (!trusted) {
        return AXError::apiDisabled;
    }
    auto* a = app(pid);
    if (!a || a->info.isTerminated) {
        return AXError::invalidUIElement;
    }
    if (spendOn(*a, timeout) > 0) {
        return AXError::cannotComplete;
    }

    if (kind == ElementKind::application) {
        if (auto failing = a->failingReads.find(attribute); failing != a->failingReads.end()) {
            return failing->second;
        }
        if (attribute == ax::role) {
            return AXAttributeValue(std::string(ax::applicationRole));
        }
        if (attribute == ax::title) {
            if (!a->info.localizedName) {
                return AXError::noValue;
            }
            return AXAttributeValue(*a->info.localizedName);
        }
        if (attribute == ax::windows) {
            std::vector<AXUIElement> list;
            for (auto w : windowsOnCurrentSpace(*a)) {
                list.push_back(element(ElementKind::window, pid, w));
            }
            return AXAttributeValue(std::move(list));
        }
        if (attribute == ax::focusedWindow) {
            auto* w = a->focusedWindow ? window(*a->focusedWindow) : nullptr;
            if (!w || w->destroyed) {
                return AXError::noValue;
            }
            return AXAttributeValue(element(ElementKind::window, pid, w->number));
        }
        return AXError::attributeUnsupported;
    }

    auto* w = window(number);
    if (!w || w->destroyed) {
        return AXError::invalidUIElement;
    }
    if (kind == ElementKind::button) {
        if (attribute == ax::role) {
            return AXAttributeValue(std::string(ax::buttonRole));
        }
        return AXError::attributeUnsupported;
    }
    if (w->failingAllReads) {
        return *w->failingAllReads;
    }
    if (auto failing = w->failingReads.find(attribute); failing != w->failingReads.end()) {
        return failing->second;
    }
    auto optionalText = [](const std::optional<std::string>& text) -> AXResult<AXAttributeValue> {
        if (!text) {
            return AXError::noValue;
        }
        return AXAttributeValue(*text);
    };
    auto buttonElement = [&](bool present, int index) -> AXResult<AXAttributeValue> {
        if (!present) {
            return AXError::noValue;
        }
        return AXAttributeValue(element(ElementKind::button, pid, w->number, index));
    };
    if (attribute == ax::role) {
        return optionalText(w->role);
    }
    if (attribute == ax::subrole) {
        return optionalText(w->subrole);
    }
    if (attribute == ax::title) {
        return AXAttributeValue(w->title);
    }
    if (attribute == ax::position) {
        return AXAttributeValue(w->frame.origin);
    }
    if (attribute == ax::size) {
        return AXAttributeValue(w->frame.size);
    }
    if (attribute == ax::minimizeButton) {
        return buttonElement(w->minimizeButton, 1);
    }
    if (attribute == ax::zoomButton) {
        return buttonElement(w->zoomButton, 2);
    }
    if (attribute == ax::fullScreenButton) {
        return buttonElement(w->fullScreenButton, 3);
    }
    if (attribute == ax::minimized) {
        return AXAttributeValue(w->minimized);
    }
    if (attribute == ax::fullScreen) {
        return AXAttributeValue(w->fullScreen);
    }
    return AXError::attributeUnsupported;
}

AXError DesktopState::write(ElementKind kind, ProcessID pid, std::uint64_t number, double timeout,
                            std::string_view attribute, const AXAttributeValue& value) {
    writes.push_back(
        AXWrite{kind == ElementKind::window ? number : 0, std::string(attribute), value, runLoop.now()});
    if (!trusted) {
        return AXError::apiDisabled;
    }
    auto* a = app(pid);
    if (!a || a->info.isTerminated) {
        return AXError::invalidUIElement;
    }
    if (spendOn(*a, timeout) > 0) {
        return AXError::cannotComplete;
    }
    if (kind != ElementKind::window) {
        return AXError::attributeUnsupported;
    }
    auto* w = window(number);
    if (!w || w->destroyed) {
        return AXError::invalidUIElement;
    }

    Rect target = w->frame;
    if (attribute == ax::position) {
        const auto* point = value.as<Point>();
        if (!point) {
            return AXError::illegalArgument;
        }
        target.origin = *point;
    } else if (attribute == ax::size) {
        const auto* size = value.as<Size>();
        if (!size) {
            return AXError::illegalArgument;
        }
        target.size = w->sizeFor(*size);
    } else {
        return AXError::attributeUnsupported;
    }

    // A busy application answers but does nothing; minimised and full-screen windows do
    // not move either.
    if (a->busy || w->minimized || w->fullScreen) {
        return AXError::success;
    }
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
    changeFrame(*w, target);
    return AXError::success;
}

AXResult<ProcessID> DesktopState::pidOf(ElementKind kind, ProcessID pid, std::uint64_t number) {
    if (!trusted) {
        return AXError::apiDisabled;
    }
    if (kind != ElementKind::application) {
        auto* w = window(number);
        if (!w || w->destroyed) {
            return AXError::invalidUIElement;
        }
    }
    return pid;
}

AXUIElement DesktopState::element(ElementKind kind, ProcessID pid, std::uint64_t window, int button) {
    return AXUIElement(std::make_shared<SimulatedElement>(weak_from_this(), this, kind, pid, window, button));
}

AXError DesktopState::addRegistration(SimulatedObserver& observer, const AXUIElement& element,
                                      std::string_view name, bool add) {
    if (!trusted) {
        return AXError::apiDisabled;
    }
    const auto* backend = dynamic_cast<const SimulatedElement*>(element.backend());
    if (!backend || backend->identity() != this || backend->owner() != observer.pid_) {
        return AXError::illegalArgument;
    }
    auto* a = app(backend->owner());
    if (!a || a->info.isTerminated) {
        return AXError::invalidUIElement;
    }
    if (backend->kind() != ElementKind::application) {
        auto* w = window(backend->window());
        if (!w || w->destroyed) {
            return AXError::invalidUIElement;
        }
    }
    auto& list = observer.registrations_;
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const auto& r) { return r.first == element && r.second == name; });
    if (add) {
        if (found != list.end()) {
            return AXError::notificationAlreadyRegistered;
        }
        list.emplace_back(element, std::string(name));
    } else {
        if (found == list.end()) {
            return AXError::notificationNotRegistered;
        }
        list.erase(found);
    }
    return AXError::success;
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
    notify(pid, number, ax::windowCreated);
    notify(pid, number, ax::focusedWindowChanged);
    return number;
}

void DesktopState::changeFrame(WindowRecord& w, const Rect& frame) {
    auto old = w.frame;
    w.frame = frame;
    if (old.origin != frame.origin) {
        notify(w.pid, w.number, ax::windowMoved);
    }
    if (old.size != frame.size) {
        notify(w.pid, w.number, ax::windowResized);
    }
}

void DesktopState::notify(ProcessID pid, std::optional<std::uint64_t> number, std::string_view name) {
    auto subject =
        number ? element(ElementKind::window, pid, *number) : element(ElementKind::application, pid);
    auto application = element(ElementKind::application, pid);
    std::erase_if(observers, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : observers) {
        auto observer = weak.lock();
        if (!observer || observer->pid_ != pid || !observer->matches(subject, application, name)) {
            continue;
        }
        runLoop.post([weak, subject, name = std::string(name)] {
            if (auto observer = weak.lock()) {
                observer->deliver(subject, name);
            }
        });
    }
}

void DesktopState::notifyWorkspace(WorkspaceNotification notification,
                                   const std::optional<RunningApplication>& a) {
    for (const auto& [key, handler] : workspaceHandlers[static_cast<int>(notification)].handlers) {
        std::weak_ptr<WorkspaceHandler> weak = handler;
        runLoop.post([weak, a] {
            if (auto handler = weak.lock()) {
                (*handler)(a);
            }
        });
    }
}

void DesktopState::notifyScreenParameters() {
    for (const auto& [key, handler] : screenHandlers.handlers) {
        std::weak_ptr<std::function<void()>> weak = handler;
        runLoop.post([weak] {
            if (auto handler = weak.lock()) {
                (*handler)();
            }
        });
    }
}

void DesktopState::focus(std::uint64_t number) {
    auto* w = window(number);
    auto* a = w ? app(w->pid) : nullptr;
    if (!a || w->destroyed) {
        return;
    }
    if (a->focusedWindow != number) {
        a->focusedWindow = number;
        notify(w->pid, number, ax::focusedWindowChanged);
    }
    activate(w->pid);
}

void DesktopState::activate(ProcessID pid) {
    auto* a = app(pid);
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

template <typename Handler>
Subscription DesktopState::subscribe(HandlerList<Handler>& list, Handler handler) {
    auto key = list.nextKey++;
    list.handlers.emplace(key, std::make_shared<Handler>(std::move(handler)));
    std::weak_ptr<DesktopState> weak = weak_from_this();
    return Subscription([weak, list = &list, key] {
        if (auto self = weak.lock()) {
            list->handlers.erase(key);
        }
    });
}

} // namespace sashwright::simulated
