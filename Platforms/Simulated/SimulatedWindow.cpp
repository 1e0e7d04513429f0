/*
 * Scripts and inspects one window of the simulated desktop through its number, reading and writing
 * the WindowRecord that DesktopState keeps for it. Setters change the record directly and return
 * the handle for chaining. User actions also ask DesktopState to queue notifications for the
 * owning process, and frame changes go through DesktopState::changeFrame. Closing or vanishing
 * marks the record destroyed and, when it held its application's focus, hands that focus on.
 */
#include "Platforms/Simulated/SimulatedWindow.h"

#include "Platforms/Simulated/DesktopState.h"

#include <algorithm>

namespace sashwright {

using simulated::DesktopState;
using simulated::WindowRecord;

namespace {

// Dereferences without a check, so the number must be one this desktop handed out.
WindowRecord& record(DesktopState& state, std::uint64_t number) {
    // Windows are never forgotten by the desktop, only marked destroyed.
    return *state.window(number);
}

// A window that goes away hands the application's focus to its latest other window.
void refocusAfterLoss(DesktopState& state, WindowRecord& w, bool notify) {
    auto* app = state.app(w.pid);
    // Only losing the focused window moves focus; losing any other window leaves the application's
    // focus as it was.
    if (!app || app->focusedWindow != w.number) {
        return;
    }
    app->focusedWindow.reset();
    // The last window DesktopState lists for the application on the current space takes focus;
    // with none, the application is left with no focused window.
    auto remaining = state.windowsOnCurrentSpace(*app);
    if (!remaining.empty()) {
        app->focusedWindow = remaining.back();
        if (notify) {
            state.notify(w.pid, remaining.back(), WindowEventKind::focusChanged);
        }
    }
}

} // namespace

SimulatedWindow::SimulatedWindow(std::shared_ptr<DesktopState> state, std::uint64_t number)
    : state_(std::move(state)), number_(number) {}

DesktopState& SimulatedWindow::state() const {
    return *state_;
}

ProcessID SimulatedWindow::pid() const {
    return record(state(), number_).pid;
}

WindowHandle SimulatedWindow::handle() const {
    return WindowHandle{number_};
}

Rect SimulatedWindow::frame() const {
    return record(state(), number_).frame;
}

bool SimulatedWindow::isMinimized() const {
    return record(state(), number_).minimized;
}

bool SimulatedWindow::isFullScreen() const {
    return record(state(), number_).fullScreen;
}

bool SimulatedWindow::isDestroyed() const {
    return record(state(), number_).destroyed;
}

bool SimulatedWindow::isOnCurrentSpace() const {
    const auto& w = record(state(), number_);
    // A window with no space is on every space; a destroyed window is on none.
    return !w.destroyed && (!w.space || *w.space == state().currentSpace);
}

std::vector<Rect> SimulatedWindow::frameWrites() const {
    std::vector<Rect> result;
    // Writes are kept desktop-wide in order; filtering keeps that order for this window alone.
    for (const auto& write : state().writes) {
        if (write.window == number_) {
            result.push_back(write.frame);
        }
    }
    return result;
}

std::vector<FramePart> SimulatedWindow::appliedParts() const {
    return record(state(), number_).appliedParts;
}

SimulatedWindow& SimulatedWindow::kind(WindowKind kind) {
    record(state(), number_).kind = kind;
    return *this;
}

SimulatedWindow& SimulatedWindow::buttons(bool minimize, bool zoom, bool fullScreen) {
    record(state(), number_).buttons = WindowButtons{minimize, zoom, fullScreen};
    return *this;
}

SimulatedWindow& SimulatedWindow::title(std::string title) {
    record(state(), number_).title = std::move(title);
    return *this;
}

SimulatedWindow& SimulatedWindow::minimumSize(Size size, bool stated) {
    auto& w = record(state(), number_);
    w.minimumSize = size;
    w.statesMinimum = stated;
    return *this;
}

SimulatedWindow& SimulatedWindow::maximumSize(Size size) {
    record(state(), number_).maximumSize = size;
    return *this;
}

SimulatedWindow& SimulatedWindow::resizeIncrements(Size increments, Size base) {
    auto& w = record(state(), number_);
    w.resizeIncrements = increments;
    w.resizeBase = base;
    return *this;
}

SimulatedWindow& SimulatedWindow::movesBackAfterWrites(int times, double delay) {
    auto& w = record(state(), number_);
    w.revertsLeft = times;
    w.revertDelay = delay;
    return *this;
}

SimulatedWindow& SimulatedWindow::failReads(WindowError error) {
    record(state(), number_).failingReads = error;
    return *this;
}

SimulatedWindow& SimulatedWindow::restoreReads() {
    record(state(), number_).failingReads.reset();
    return *this;
}

SimulatedWindow& SimulatedWindow::focus() {
    state().focus(number_);
    return *this;
}

SimulatedWindow& SimulatedWindow::setFrameByUser(const Rect& frame) {
    auto& w = record(state(), number_);
    if (!w.destroyed) {
        // The size goes through the record's sizeFor before the frame changes, so the window's own
        // limits shape a user resize too; a destroyed window ignores it.
        state().changeFrame(w, Rect{frame.origin, w.sizeFor(frame.size)});
    }
    return *this;
}

SimulatedWindow& SimulatedWindow::minimize(bool notify) {
    auto& w = record(state(), number_);
    // Minimizing a window that is already minimized or destroyed does nothing, so repeated calls
    // report only once.
    if (!w.destroyed && !w.minimized) {
        w.minimized = true;
        if (notify) {
            state().notify(w.pid, number_, WindowEventKind::minimized);
        }
    }
    return *this;
}

SimulatedWindow& SimulatedWindow::deminiaturize(bool notify) {
    auto& w = record(state(), number_);
    if (!w.destroyed && w.minimized) {
        w.minimized = false;
        if (notify) {
            state().notify(w.pid, number_, WindowEventKind::restored);
        }
    }
    return *this;
}

SimulatedWindow& SimulatedWindow::setFullScreen(bool fullScreen, bool notify) {
    auto& w = record(state(), number_);
    // Setting the state it already has, or touching a destroyed window, changes nothing and queues
    // no notification.
    if (w.destroyed || w.fullScreen == fullScreen) {
        return *this;
    }
    w.fullScreen = fullScreen;
    if (notify) {
        state().notify(w.pid, number_, WindowEventKind::stateChanged);
    }
    return *this;
}

SimulatedWindow& SimulatedWindow::maximizeByUser(const Rect& frame) {
    auto& w = record(state(), number_);
    if (w.destroyed || w.maximized) {
        return *this;
    }
    w.maximized = true;
    // stateChanged is queued before changeFrame, so it reaches the program ahead of any
    // notifications the frame change queues.
    state().notify(w.pid, number_, WindowEventKind::stateChanged);
    state().changeFrame(w, frame);
    return *this;
}

SimulatedWindow& SimulatedWindow::moveToSpace(int space) {
    // Only the number is stored; isOnCurrentSpace compares it with the desktop's currentSpace.
    record(state(), number_).space = space;
    return *this;
}

SimulatedWindow& SimulatedWindow::showOnAllSpaces() {
    record(state(), number_).space.reset();
    return *this;
}

void SimulatedWindow::close() {
    auto& w = record(state(), number_);
    if (w.destroyed) {
        return;
    }
    // The record stays in DesktopState with only its flag changed, so this handle and its number
    // remain usable.
    w.destroyed = true;
    state().notify(w.pid, number_, WindowEventKind::destroyed);
    refocusAfterLoss(state(), w, true);
}

void SimulatedWindow::vanish() {
    auto& w = record(state(), number_);
    if (w.destroyed) {
        return;
    }
    w.destroyed = true;
    // Unlike close, no destroyed or focusChanged notification is queued, so the program learns of
    // it only by reading.
    refocusAfterLoss(state(), w, false);
}

} // namespace sashwright
