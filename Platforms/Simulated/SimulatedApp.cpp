/*
 * Gives a test a handle, by process id, on one application record kept in the shared desktop
 * state. Each getter and setter looks the record up anew through the shared pointer, so copies of
 * a handle see each other's changes and keep the state alive. The chaining setters store scripted
 * behaviour (observer refusals, busy, unresponsive, latency, a failing window list) in the record.
 * The workspace events update the hidden and terminated flags and the frontmost process before
 * reporting their notification through the state.
 */
#include "Platforms/Simulated/SimulatedApp.h"

#include "Platforms/Simulated/DesktopState.h"

namespace sashwright {

using simulated::AppRecord;
using simulated::DesktopState;

namespace {

// Requires a record for `pid`; `SimulatedDesktop::app` adds a terminated one for a pid that never
// ran, so handles made there can be dereferenced here.
AppRecord& record(DesktopState& state, ProcessID pid) {
    // Applications are never forgotten by the desktop, only marked terminated.
    return *state.app(pid);
}

} // namespace

SimulatedApp::SimulatedApp(std::shared_ptr<DesktopState> state, ProcessID pid)
    : state_(std::move(state)), pid_(pid) {}

DesktopState& SimulatedApp::state() const {
    return *state_;
}

RunningApplication SimulatedApp::info() const {
    return record(state(), pid_).info;
}

// Only windows not yet destroyed are listed, so after `terminate` this returns an empty list while
// the desktop's own list still holds them.
std::vector<SimulatedWindow> SimulatedApp::windows() const {
    std::vector<SimulatedWindow> result;
    for (auto number : record(state(), pid_).windows) {
        if (!state().window(number)->destroyed) {
            result.emplace_back(state_, number);
        }
    }
    return result;
}

int SimulatedApp::observerAttempts() const {
    return record(state(), pid_).observerAttempts;
}

SimulatedWindow SimulatedApp::openWindow(const Rect& frame) {
    return SimulatedWindow(state_, state().openWindow(pid_, frame));
}

SimulatedApp& SimulatedApp::bundleIdentifier(std::optional<std::string> bundleID) {
    record(state(), pid_).info.bundleIdentifier = std::move(bundleID);
    return *this;
}

SimulatedApp& SimulatedApp::activationPolicy(ActivationPolicy policy) {
    record(state(), pid_).info.activationPolicy = policy;
    return *this;
}

// Stores a count rather than adding to one, so calling it again replaces any refusals still left.
SimulatedApp& SimulatedApp::refuseObservers(int attempts) {
    record(state(), pid_).observerRefusals = attempts;
    return *this;
}

SimulatedApp& SimulatedApp::busy(bool busy) {
    record(state(), pid_).busy = busy;
    return *this;
}

SimulatedApp& SimulatedApp::unresponsive(bool unresponsive) {
    record(state(), pid_).unresponsive = unresponsive;
    return *this;
}

SimulatedApp& SimulatedApp::latency(double seconds) {
    record(state(), pid_).latency = seconds;
    return *this;
}

SimulatedApp& SimulatedApp::failWindowList(WindowError error) {
    record(state(), pid_).failingWindowList = error;
    return *this;
}

// Clears the error set by `failWindowList`, so window-list reads answer again.
SimulatedApp& SimulatedApp::restoreReads() {
    record(state(), pid_).failingWindowList.reset();
    return *this;
}

SimulatedApp& SimulatedApp::activate() {
    state().activate(pid_);
    return *this;
}

// Does nothing for a terminated or already hidden application, so repeated calls report at most
// one notification.
SimulatedApp& SimulatedApp::hide(bool notify) {
    auto& app = record(state(), pid_);
    if (app.info.isTerminated || app.info.isHidden) {
        return *this;
    }
    app.info.isHidden = true;
    // Hiding the frontmost application leaves no frontmost process; `unhide` does not restore it.
    if (state().frontmost == pid_) {
        state().frontmost.reset();
    }
    if (notify) {
        state().notifyWorkspace(WorkspaceNotification::didHideApplication, app.info);
    }
    return *this;
}

SimulatedApp& SimulatedApp::unhide(bool notify) {
    auto& app = record(state(), pid_);
    if (app.info.isTerminated || !app.info.isHidden) {
        return *this;
    }
    app.info.isHidden = false;
    if (notify) {
        state().notifyWorkspace(WorkspaceNotification::didUnhideApplication, app.info);
    }
    return *this;
}

// Unlike `hide`, this always reports its notification; the record stays with `isTerminated` set,
// so a second call returns at once.
void SimulatedApp::terminate() {
    auto& app = record(state(), pid_);
    if (app.info.isTerminated) {
        return;
    }
    app.info.isTerminated = true;
    // Every window the application ever opened is marked destroyed, including ones already
    // destroyed.
    for (auto number : app.windows) {
        state().window(number)->destroyed = true;
    }
    app.focusedWindow.reset();
    if (state().frontmost == pid_) {
        state().frontmost.reset();
    }
    state().notifyWorkspace(WorkspaceNotification::didTerminateApplication, app.info);
}

} // namespace sashwright
