#pragma once

#include <cstdint>
#include <functional>

namespace sashwright {

// Identity of one of the program's own windows (settings, guidance). Key events and window
// notifications name their window by it.
struct OwnWindowID {
    std::uint64_t value = 0;

    friend bool operator==(const OwnWindowID&, const OwnWindowID&) = default;
};

// Window levels, higher floats above lower. The border overlay sits at `floating`; the
// program's own windows are layered relative to it.
namespace WindowLevel {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
} // namespace WindowLevel

// One of the program's ordinary windows as the live objects drive it. Closing by the user
// only hides it; the same window is shown again later.
class ShellWindow {
public:
    virtual ~ShellWindow() = default;

    virtual OwnWindowID id() const = 0;

    virtual int level() const = 0;
    virtual void setLevel(int level) = 0;

    virtual bool isVisible() const = 0;
    // Shows the window and gives it keyboard focus.
    virtual void makeKeyAndOrderFront() = 0;
    // Brings the window to the front even while the program is not active.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;

    // Called each time the window receives keyboard focus.
    virtual void setOnBecomeKey(std::function<void()> action) = 0;

    // The window's action is under way and the window says so: the guidance window's button
    // waits while access is checked again. Windows without such an action ignore it.
    virtual void showChecking(bool checking) { (void)checking; }
};

} // namespace sashwright

template <>
struct std::hash<sashwright::OwnWindowID> {
    std::size_t operator()(const sashwright::OwnWindowID& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.value);
    }
};
