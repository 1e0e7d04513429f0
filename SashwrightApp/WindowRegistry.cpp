/*
 * Entries sit in a vector sorted by identifier, and a hash map leads from each handle to its
 * identifier. Lookups by identifier binary-search the vector, while lookups by handle go through
 * the map. Registering and removing must therefore change both structures together, or a handle
 * could lead to an identifier with no entry.
 */
#include "SashwrightApp/WindowRegistry.h"

#include <algorithm>
#include <utility>

namespace sashwright {

std::optional<WindowID> WindowRegistry::id(WindowHandle window) const {
    auto found = byWindow_.find(window);
    if (found == byWindow_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<WindowID> WindowRegistry::registerWindow(WindowHandle window, ProcessID pid) {
    if (byWindow_.contains(window)) {
        return std::nullopt;
    }
    // The vector stays sorted because nextID_ only grows, so each new entry belongs at the end.
    WindowID id{nextID_++};
    entries_.push_back(Entry{id, window, pid, false});
    byWindow_.emplace(window, id);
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

std::optional<WindowHandle> WindowRegistry::tiledWindow(WindowID id) const {
    const auto* e = entry(id);
    if (!e || !e->tiled) {
        return std::nullopt;
    }
    return e->window;
}

std::optional<WindowHandle> WindowRegistry::window(WindowID id) const {
    const auto* e = entry(id);
    if (!e) {
        return std::nullopt;
    }
    return e->window;
}

std::vector<WindowRegistry::Window> WindowRegistry::windows(ProcessID pid) const {
    std::vector<Window> result;
    for (const auto& e : entries_) {
        if (e.pid == pid) {
            result.push_back(Window{e.id, e.window});
        }
    }
    return result;
}

std::vector<WindowRegistry::Window> WindowRegistry::tiledWindows(const std::set<ProcessID>& pids) const {
    std::vector<Window> result;
    for (const auto& e : entries_) {
        if (e.tiled && pids.count(e.pid)) {
            result.push_back(Window{e.id, e.window});
        }
    }
    return result;
}

std::vector<ProcessID> WindowRegistry::pids() const {
    std::vector<ProcessID> result;
    for (const auto& e : entries_) {
        // The linear search keeps each pid once in order of first sight, at a cost that grows with
        // the number of distinct pids times entries.
        if (std::find(result.begin(), result.end(), e.pid) == result.end()) {
            result.push_back(e.pid);
        }
    }
    return result;
}

std::vector<WindowID> WindowRegistry::removeAll(ProcessID pid) {
    std::vector<WindowID> tiled;
    for (const auto& e : entries_) {
        if (e.pid == pid) {
            if (e.tiled) {
                tiled.push_back(e.id);
            }
            // The map entries go before erase_if, because afterwards the handles of the removed
            // entries are no longer at hand.
            byWindow_.erase(e.window);
        }
    }
    std::erase_if(entries_, [&](const Entry& e) { return e.pid == pid; });
    return tiled;
}

void WindowRegistry::remove(WindowID id) {
    // For an unknown identifier neither structure changes.
    if (const auto* e = entry(id)) {
        byWindow_.erase(e->window);
    }
    std::erase_if(entries_, [&](const Entry& e) { return e.id == id; });
}

const WindowRegistry::Entry* WindowRegistry::entry(WindowID id) const {
    // Identifiers are handed out in ascending order and removal keeps the order.
    auto found = std::lower_bound(entries_.begin(), entries_.end(), id,
                                  [](const Entry& e, WindowID wanted) { return e.id < wanted; });
    // For example, with identifiers 1, 3 and 7, asking for 4 lands on 7, and the mismatch gives
    // null rather than a wrong entry.
    return found == entries_.end() || found->id != id ? nullptr : &*found;
}

WindowRegistry::Entry* WindowRegistry::entry(WindowID id) {
    // This reuses the const search, and the cast only removes the const that this non-const call
    // added.
    return const_cast<Entry*>(std::as_const(*this).entry(id));
}

} // namespace sashwright
