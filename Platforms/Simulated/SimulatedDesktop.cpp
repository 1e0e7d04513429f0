/*
 * Owns the shared desktop state and gives the test its controls over it. The handles it returns
 * (applications, windows, displays) hold the same shared pointer, so they stay usable on their
 * own. `platform` hands the objects under test references into that state. Most of the controls
 * only store a scripted value or read a record; the desktop state and run loop act on them.
 */
#include "Platforms/Simulated/SimulatedDesktop.h"

namespace sashwright {

SimulatedDesktop::SimulatedDesktop() : state_(std::make_shared<simulated::DesktopState>()) {}

SimulatedDesktop::~SimulatedDesktop() = default;

Platform SimulatedDesktop::platform() {
    auto& s = *state_;
    // The state object itself fills five of the slots, so those services read and write the same
    // records the test drives.
    return Platform{s.runLoop, s,           s,      s, s, s, s.log, s.preferences, s.foreignPreferences,
                    s.hotKeys, s.keyEvents, s.shell};
}

double SimulatedDesktop::now() const {
    return state_->runLoop.now();
}

void SimulatedDesktop::advance(double seconds) {
    state_->runLoop.advance(seconds);
}

VirtualRunLoop& SimulatedDesktop::runLoop() {
    return state_->runLoop;
}

SimulatedApp SimulatedDesktop::launch(std::string bundleID, std::string name, std::optional<ProcessID> pid) {
    return SimulatedApp(state_, state_->launch(std::move(bundleID), std::move(name), pid));
}

// `emplace` never replaces an existing record. Example: `app(42)` for a pid never launched adds a
// record with pid 42 and `isTerminated` set, so `info()` reports it terminated and `hide` or
// `terminate` do nothing.
SimulatedApp SimulatedDesktop::app(ProcessID pid) {
    if (!state_->app(pid)) {
        // A handle on a process that never ran: it answers as terminated.
        simulated::AppRecord record;
        record.info.pid = pid;
        record.info.isTerminated = true;
        state_->apps.emplace(pid, record);
    }
    return SimulatedApp(state_, pid);
}

SimulatedApp SimulatedDesktop::self() {
    return SimulatedApp(state_, state_->ownPid);
}

std::optional<RunningApplication> SimulatedDesktop::frontmost() {
    return state_->frontmostApplication();
}

void SimulatedDesktop::activateSelf() {
    state_->activate(state_->ownPid);
}

void SimulatedDesktop::install(std::string bundleID, std::string displayName) {
    state_->installed[std::move(bundleID)] = std::move(displayName);
}

// Lists every window record, destroyed ones included, unlike `SimulatedApp::windows`.
std::vector<SimulatedWindow> SimulatedDesktop::windows() {
    std::vector<SimulatedWindow> result;
    for (const auto& [number, record] : state_->windows) {
        result.emplace_back(state_, number);
    }
    return result;
}

SimulatedWindow SimulatedDesktop::window(std::uint64_t number) {
    return SimulatedWindow(state_, number);
}

// The key that identifies the record and the display number come from separate counters. A number
// changed later through `SimulatedDisplay::number` therefore leaves the key unchanged. The visible
// frame starts equal to the frame. The name is built from the number, e.g. number 2 gives "Display
// 2".
SimulatedDisplay SimulatedDesktop::addDisplay(const Rect& platformFrame) {
    simulated::DisplayRecord record;
    record.key = state_->nextDisplay++;
    auto number = state_->nextDisplayNumber++;
    record.description =
        ScreenDescription{number, platformFrame, platformFrame, "Display " + std::to_string(number)};
    state_->displays.push_back(record);
    state_->notifyScreenParameters();
    return SimulatedDisplay(state_, record.key);
}

std::vector<SimulatedDisplay> SimulatedDesktop::displays() {
    std::vector<SimulatedDisplay> result;
    for (const auto& record : state_->displays) {
        result.emplace_back(state_, record.key);
    }
    return result;
}

int SimulatedDesktop::currentSpace() const {
    return state_->currentSpace;
}

// The Space is set even when it equals the current one, and the notification names no application.
void SimulatedDesktop::switchToSpace(int space, bool notify) {
    state_->currentSpace = space;
    if (notify) {
        state_->notifyWorkspace(WorkspaceNotification::activeSpaceDidChange, std::nullopt);
    }
}

void SimulatedDesktop::movePointer(Point platformPoint) {
    state_->pointer = platformPoint;
}

void SimulatedDesktop::pressButton() {
    state_->buttonDown = true;
}

void SimulatedDesktop::releaseButton() {
    state_->buttonDown = false;
}

void SimulatedDesktop::holdModifiers(ModifierFlags flags) {
    state_->modifiers = flags;
}

void SimulatedDesktop::setTrusted(bool trusted) {
    state_->trusted = trusted;
}

// Each call from the trust handlers is posted to the run loop rather than run here, so handlers
// run on the next `advance`.
void SimulatedDesktop::postTrustListChanged() {
    for (auto& call : state_->trustHandlers.deferred()) {
        state_->runLoop.post(std::move(call));
    }
}

int SimulatedDesktop::trustPrompts() const {
    return state_->trustPrompts;
}

const std::vector<std::vector<std::string>>& SimulatedDesktop::spawns() const {
    return state_->spawns;
}

// Only stores the script; nothing runs until the program spawns a child.
void SimulatedDesktop::scriptChildren(std::optional<std::int32_t> exitStatus, double runTime) {
    state_->childExitStatus = exitStatus;
    state_->childRunTime = runTime;
}

void SimulatedDesktop::failSpawns(std::optional<std::string> description) {
    state_->spawnFailure = std::move(description);
}

void SimulatedDesktop::setExecutablePath(std::optional<std::filesystem::path> path) {
    state_->executablePath = std::move(path);
}

void SimulatedDesktop::setAnotherInstanceRunning(bool running) {
    state_->anotherInstance = running;
}

void SimulatedDesktop::setCallsMayBlock(bool mayBlock) {
    state_->mayBlock = mayBlock;
}

void SimulatedDesktop::slowWindowManager(double positionDelay, double sizeDelay, bool tellsSettling,
                                         bool oneAtATime) {
    state_->slowWindowManager =
        simulated::SlowWindowManager{positionDelay, sizeDelay, tellsSettling, oneAtATime};
}

int SimulatedDesktop::flushes() const {
    return state_->flushes;
}

const std::vector<FrameWrite>& SimulatedDesktop::writes() const {
    return state_->writes;
}

// Empties the record so a test can check only the writes made after this point.
void SimulatedDesktop::clearWrites() {
    state_->writes.clear();
}

RecordingLog& SimulatedDesktop::log() {
    return state_->log;
}

const std::vector<std::string>& SimulatedDesktop::openedURLs() const {
    return state_->openedURLs;
}

InMemoryPreferences& SimulatedDesktop::preferences() {
    return state_->preferences;
}

InMemoryForeignPreferences& SimulatedDesktop::foreignPreferences() {
    return state_->foreignPreferences;
}

SimulatedHotKeys& SimulatedDesktop::hotKeys() {
    return state_->hotKeys;
}

SimulatedKeyEvents& SimulatedDesktop::keyEvents() {
    return state_->keyEvents;
}

RecordingShell& SimulatedDesktop::shell() {
    return state_->shell;
}

} // namespace sashwright
