#pragma once

#include "SashwrightStore/KeyCombo.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

namespace sashwright {

// The outcome of recording one shortcut: the combination the user typed, or nothing
// because the user pressed Escape, switched away or closed the window.
struct KeyCapture {
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    using Case = std::variant<KeyCombo, Cancelled>;

    Case value;

    static KeyCapture combo(const KeyCombo& combo) { return {combo}; }
    static KeyCapture cancelled() { return {Cancelled{}}; }

    // The captured combination; none when the recording was cancelled.
    std::optional<KeyCombo> capturedCombo() const {
        if (const auto* combo = std::get_if<KeyCombo>(&value)) {
            return *combo;
        }
        return std::nullopt;
    }
    bool isCancelled() const { return std::holds_alternative<Cancelled>(value); }

    friend bool operator==(const KeyCapture&, const KeyCapture&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::KeyCapture> {
    std::size_t operator()(const sashwright::KeyCapture& capture) const noexcept {
        if (auto combo = capture.capturedCombo()) {
            return std::hash<sashwright::KeyCombo>{}(*combo) * 2 + 1;
        }
        return 0;
    }
};
