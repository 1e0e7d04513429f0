#pragma once

#include "Platform/LoginItemService.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sashwright {

// Launch at login as an XDG autostart entry, `<config>/autostart/<id>.desktop`, where
// <config> is the per-user configuration directory it is handed. The entry is written
// atomically; an entry the user disabled (Hidden=true, or autostart switched off for the
// desktop) counts as not registered.
class XdgAutostart final : public LoginItemService {
public:
    // `executable` is the absolute path the entry starts; without `configHome` there is
    // nowhere to put the entry.
    XdgAutostart(std::string id, std::string displayName, std::filesystem::path executable,
                 std::optional<std::filesystem::path> configHome);

    LoginItemStatus status() const override;
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;
    // Desktops keep no single settings page for autostart entries: nothing to open.
    void openSystemSettings() override {}

    // Where the entry lives; absent without a configuration directory.
    std::optional<std::filesystem::path> entryPath() const;

    // The text of the entry.
    std::optional<std::string> entryText() const;

    // The Exec value that starts `executable` with no arguments, quoted and escaped as
    // desktop entries require; absent when the path cannot be expressed (relative, or
    // holding control characters).
    static std::optional<std::string> execValue(const std::filesystem::path& executable);

private:
    std::string id_;
    std::string displayName_;
    std::filesystem::path executable_;
    std::optional<std::filesystem::path> configHome_;
};

} // namespace sashwright
