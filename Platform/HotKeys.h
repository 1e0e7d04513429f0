#pragma once

#include "Platform/Result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sashwright {

// Result codes of the hot-key service. Anything other than `noError` is a refusal; the
// code is reported in the log as is.
namespace HotKeyStatus {
inline constexpr std::int32_t noError = 0;
// Returned by a handler for a press that is not the program's, so others may take it.
inline constexpr std::int32_t eventNotHandled = -9874;
// The combination is held by another program.
inline constexpr std::int32_t hotKeyExists = -9878;
// The key or modifier mask cannot be expressed on this system.
inline constexpr std::int32_t invalidParameter = -50;
} // namespace HotKeyStatus

// Identity of one hot key: the program's own signature and a number it chose.
struct HotKeyID {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;

    friend bool operator==(const HotKeyID&, const HotKeyID&) = default;
};

// Opaque references handed out by the service.
struct HotKeyRef {
    std::uint64_t value = 0;

    friend bool operator==(const HotKeyRef&, const HotKeyRef&) = default;
};

struct HotKeyHandlerRef {
    std::uint64_t value = 0;

    friend bool operator==(const HotKeyHandlerRef&, const HotKeyHandlerRef&) = default;
};

// Outcome of a registration: the reference, or the status that refused it (never `noError`).
template <typename Ref>
using HotKeyResult = Result<Ref, std::int32_t>;

// The status a registration answered, `noError` when it succeeded.
template <typename Ref>
std::int32_t statusOf(const HotKeyResult<Ref>& result) {
    return result ? HotKeyStatus::noError : result.error();
}

// System-wide hot keys. Every call and every handler invocation happens on the main thread.
class HotKeys {
public:
    // Called for each press of a registered hot key. The id record is absent when the
    // press could not be read. Answers `noError` when the press was the program's,
    // `eventNotHandled` otherwise.
    using Handler = std::function<std::int32_t(std::optional<HotKeyID>)>;

    virtual ~HotKeys() = default;

    // Installs the one handler presses are delivered to.
    virtual HotKeyResult<HotKeyHandlerRef> installHandler(Handler handler) = 0;
    virtual void removeHandler(HotKeyHandlerRef handler) = 0;

    // Grabs a key system-wide. `modifiers` is the hot-key modifier mask (control 0x1000,
    // option 0x800, shift 0x200, command 0x100); `keyCode` is a virtual key code 0…127.
    virtual HotKeyResult<HotKeyRef> registerHotKey(std::int32_t keyCode, std::uint32_t modifiers,
                                                   HotKeyID id) = 0;
    virtual std::int32_t unregisterHotKey(HotKeyRef ref) = 0;

    // Who most likely holds a combination refused as taken, as a phrase for the log (on X11
    // "the window manager" and its name); none when the system cannot tell.
    virtual std::optional<std::string> likelyHolder() { return std::nullopt; }
};

} // namespace sashwright

template <>
struct std::hash<sashwright::HotKeyID> {
    std::size_t operator()(const sashwright::HotKeyID& key) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{key.signature} << 32) | key.id);
    }
};

template <>
struct std::hash<sashwright::HotKeyRef> {
    std::size_t operator()(const sashwright::HotKeyRef& ref) const noexcept {
        return std::hash<std::uint64_t>{}(ref.value);
    }
};
