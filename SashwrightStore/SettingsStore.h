#pragma once

#include "Platform/Preferences.h"
#include "SashwrightCore/Identifiers.h"
#include "SashwrightStore/ExcludedApps.h"
#include "SashwrightStore/LayoutPreference.h"
#include "SashwrightStore/SashwrightSettings.h"
#include "SashwrightStore/ShortcutBindings.h"

#include <functional>
#include <optional>

namespace sashwright {

// The one way the program reads and writes its preferences domain. Nothing is cached:
// every read goes to the domain, so changes made by another process are seen at once.
// Every field is validated on its own; a missing or malformed value takes its default.
class SettingsStore {
public:
    static constexpr const char* gapKey = "gap";
    static constexpr const char* borderKey = "border";
    static constexpr const char* borderColorKey = "borderColor";
    static constexpr const char* appearanceKey = "appearance";
    static constexpr const char* pausedKey = "paused";
    static constexpr const char* shortcutsKey = "shortcuts";

    explicit SettingsStore(Preferences& defaults) : defaults_(&defaults) {}

    Preferences& defaults() const { return *defaults_; }

    SashwrightSettings read() const;
    void write(const SashwrightSettings& settings) const;
    // Reads, lets `change` edit the record, writes the result.
    void update(const std::function<void(SashwrightSettings&)>& change) const;

    // Mirrors the manual pause for other programs to see; never read back.
    void setPausedMirror(bool paused) const;

    LayoutPreference layout(const DisplayID& display) const;
    void setLayout(const LayoutPreference& preference, const DisplayID& display) const;
    ExcludedApps excludedApps() const { return ExcludedApps(*defaults_); }

    // Complete bindings: every action not stored (or stored unusably) has its default.
    ShortcutBindings shortcuts() const;
    // Stores only the bindings that differ from their defaults; none at all removes the key.
    void setShortcuts(const ShortcutBindings& bindings) const;

    friend bool operator==(const SettingsStore&, const SettingsStore&) = default;

private:
    // The stored gap when it is a number (or a numeric text) that rounds into the gap range.
    std::optional<int> gap() const;

    Preferences* defaults_;
};

} // namespace sashwright
