/*
 * Gives a test a handle, by key, on one display record in the shared desktop state. Each setter
 * looks the record up anew. When the display has been removed, a setter changes nothing and
 * reports nothing, and `description` returns a default-built description. A change that lands
 * always reports a screen-parameter notification.
 */
#include "Platforms/Simulated/SimulatedDisplay.h"

#include "Platforms/Simulated/DesktopState.h"

#include <algorithm>

namespace sashwright {

SimulatedDisplay::SimulatedDisplay(std::shared_ptr<simulated::DesktopState> state, std::uint64_t key)
    : state_(std::move(state)), key_(key) {}

// A removed display answers with an empty description rather than failing.
ScreenDescription SimulatedDisplay::description() const {
    auto* record = state_->display(key_);
    return record ? record->description : ScreenDescription{};
}

SimulatedDisplay& SimulatedDisplay::frame(const Rect& frame) {
    if (auto* record = state_->display(key_)) {
        record->description.frame = frame;
        state_->notifyScreenParameters();
    }
    return *this;
}

SimulatedDisplay& SimulatedDisplay::visibleFrame(const Rect& frame) {
    if (auto* record = state_->display(key_)) {
        record->description.visibleFrame = frame;
        state_->notifyScreenParameters();
    }
    return *this;
}

SimulatedDisplay& SimulatedDisplay::name(std::string name) {
    if (auto* record = state_->display(key_)) {
        record->description.localizedName = std::move(name);
        state_->notifyScreenParameters();
    }
    return *this;
}

SimulatedDisplay& SimulatedDisplay::number(std::optional<std::uint32_t> number) {
    if (auto* record = state_->display(key_)) {
        record->description.number = number;
        state_->notifyScreenParameters();
    }
    return *this;
}

// The UUID is kept on the record itself, outside the description.
SimulatedDisplay& SimulatedDisplay::uuid(std::optional<std::string> uuid) {
    if (auto* record = state_->display(key_)) {
        record->uuid = std::move(uuid);
        state_->notifyScreenParameters();
    }
    return *this;
}

// Removing twice is harmless: the second call finds no record and reports nothing.
void SimulatedDisplay::remove() {
    auto& displays = state_->displays;
    auto found = std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.key == key_; });
    if (found != displays.end()) {
        displays.erase(found);
        state_->notifyScreenParameters();
    }
}

} // namespace sashwright
