#include "SashwrightApp/WindowRegistry.h"

#include <algorithm>

namespace sashwright {

std::optional<WindowID> WindowRegistry::id(const AXUIElement& element) const {
    auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.element == element; });
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found->id;
}

std::optional<WindowID> WindowRegistry::registerElement(const AXUIElement& element, ProcessID pid) {
    if (id(element)) {
        return std::nullopt;
    }
    WindowID id{nextID_++};
    entries_.push_back(Entry{id, element, pid, false});
    return id;
}

std::optional<ProcessID> WindowRegistry::pid(WindowID id) const {
    const auto* e = entry(id);
    if (!e) {
        return std::nullopt;
    }
    return e->pid;
}

bool WindowRegistry::isTiled(WindowID id) const {
    const auto* e = entry(id);
    return e && e->tiled;
}

void WindowRegistry::setTiled(WindowID id, bool tiled) {
    if (auto* e = entry(id)) {
        e->tiled = tiled;
    }
}

std::optional<AXUIElement> WindowRegistry::tiledElement(WindowID id) const {
    const auto* e = entry(id);
    if (!e || !e->tiled) {
        return std::nullopt;
    }
    return e->element;
}

std::vector<WindowRegistry::Window> WindowRegistry::windows(ProcessID pid) const {
    std::vector<Window> result;
    for (const auto& e : entries_) {
        if (e.pid == pid) {
            result.push_back(Window{e.id, e.element});
        }
    }
    return result;
}

std::vector<WindowRegistry::Window> WindowRegistry::tiledWindows(const std::set<ProcessID>& pids) const {
    std::vector<Window> result;
    for (const auto& e : entries_) {
        if (e.tiled && pids.count(e.pid)) {
            result.push_back(Window{e.id, e.element});
        }
    }
    return result;
}

std::vector<ProcessID> WindowRegistry::pids() const {
    std::vector<ProcessID> result;
    for (const auto& e : entries_) {
        if (std::find(result.begin(), result.end(), e.pid) == result.end()) {
            result.push_back(e.pid);
        }
    }
    return result;
}

std::vector<WindowID> WindowRegistry::removeAll(ProcessID pid) {
    std::vector<WindowID> tiled;
    for (const auto& e : entries_) {
        if (e.pid == pid && e.tiled) {
            tiled.push_back(e.id);
        }
    }
    std::erase_if(entries_, [&](const Entry& e) { return e.pid == pid; });
    return tiled;
}

void WindowRegistry::remove(WindowID id) {
    std::erase_if(entries_, [&](const Entry& e) { return e.id == id; });
}

const WindowRegistry::Entry* WindowRegistry::entry(WindowID id) const {
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
    return found == entries_.end() ? nullptr : &*found;
}

WindowRegistry::Entry* WindowRegistry::entry(WindowID id) {
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
    return found == entries_.end() ? nullptr : &*found;
}

} // namespace sashwright
