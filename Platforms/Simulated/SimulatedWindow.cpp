#include "Platforms/Simulated/SimulatedWindow.h"

#include "Platform/AXNames.h"
#include "Platforms/Simulated/DesktopState.h"

#include <algorithm>

namespace sashwright {

using simulated::DesktopState;
using simulated::ElementKind;
using simulated::WindowRecord;

namespace {

WindowRecord& record(DesktopState& state, std::uint64_t number) {
    // Windows are never forgotten by the desktop, only marked destroyed.
    return *state.window(number);
}

// A window that goes away hands the application's focus to its latest other window.
void refocusAfterLoss(DesktopState& state, WindowRecord& w, bool notify) {
    auto* app = state.app(w.pid);
    if (!app || app->focusedWindow != w.number) {
        return;
    }
    app->focusedWindow.reset();
    auto remaining = state.windowsOnCurrentSpace(*app);
    if (!remaining.empty()) {
        app->focusedWindow = remaining.back();
        if (notify) {
            state.notify(w.pid, remaining.back(), ax::focusedWindowChanged);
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

AXUIElement SimulatedWindow::element() const {
    return state().element(ElementKind::window, pid(), number_);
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
    return !w.destroyed && (!w.space || *w.space == state().currentSpace);
}

std::vector<std::string> SimulatedWindow::writtenAttributes() const {
    std::vector<std::string> result;
    for (const auto& write : state().writes) {
        if (write.window == number_) {
            result.push_back(write.attribute);
        }
    }
    return result;
}

SimulatedWindow& SimulatedWindow::role(std::optional<std::string> role) {
    record(state(), number_).role = std::move(role);
    return *this;
}

SimulatedWindow& SimulatedWindow::subrole(std::optional<std::string> subrole) {
    record(state(), number_).subrole = std::move(subrole);
    return *this;
}

SimulatedWindow& SimulatedWindow::buttons(bool minimize, bool zoom, bool fullScreen) {
    auto& w = record(state(), number_);
    w.minimizeButton = minimize;
    w.zoomButton = zoom;
    w.fullScreenButton = fullScreen;
    return *this;
}

SimulatedWindow& SimulatedWindow::title(std::string title) {
    record(state(), number_).title = std::move(title);
    return *this;
}

SimulatedWindow& SimulatedWindow::minimumSize(Size size) {
    record(state(), number_).minimumSize = size;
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

SimulatedWindow& SimulatedWindow::failReads(std::string_view attribute, AXError error) {
    record(state(), number_).failingReads[std::string(attribute)] = error;
    return *this;
}

SimulatedWindow& SimulatedWindow::failAllReads(AXError error) {
    record(state(), number_).failingAllReads = error;
    return *this;
}

SimulatedWindow& SimulatedWindow::restoreReads() {
    auto& w = record(state(), number_);
    w.failingReads.clear();
    w.failingAllReads.reset();
    return *this;
}

SimulatedWindow& SimulatedWindow::focus() {
    state().focus(number_);
    return *this;
}

SimulatedWindow& SimulatedWindow::setFrameByUser(const Rect& frame) {
    auto& w = record(state(), number_);
    if (!w.destroyed) {
        state().changeFrame(w, Rect{frame.origin, w.sizeFor(frame.size)});
    }
    return *this;
}

SimulatedWindow& SimulatedWindow::minimize(bool notify) {
    auto& w = record(state(), number_);
    if (!w.destroyed && !w.minimized) {
        w.minimized = true;
        if (notify) {
            state().notify(w.pid, number_, ax::windowMiniaturized);
        }
    }
    return *this;
}

SimulatedWindow& SimulatedWindow::deminiaturize(bool notify) {
    auto& w = record(state(), number_);
    if (!w.destroyed && w.minimized) {
        w.minimized = false;
        if (notify) {
            state().notify(w.pid, number_, ax::windowDeminiaturized);
        }
    }
    return *this;
}

SimulatedWindow& SimulatedWindow::setFullScreen(bool fullScreen) {
    record(state(), number_).fullScreen = fullScreen;
    return *this;
}

SimulatedWindow& SimulatedWindow::moveToSpace(int space) {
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
    w.destroyed = true;
    state().notify(w.pid, number_, ax::elementDestroyed);
    refocusAfterLoss(state(), w, true);
}

void SimulatedWindow::vanish() {
    auto& w = record(state(), number_);
    if (w.destroyed) {
        return;
    }
    w.destroyed = true;
    refocusAfterLoss(state(), w, false);
}

} // namespace sashwright
