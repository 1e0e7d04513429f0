#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// The per-user directories of the freedesktop base-directory conventions. A variable that is
// unset, empty or not an absolute path counts as unset, as the conventions require.
struct XdgPaths {
    // Reads one environment variable; nothing when unset.
    using Environment = std::function<std::optional<std::string>(const char* name)>;

    // The environment of this process. Without $HOME, the home directory of the account the
    // process runs as stands in for it, as a login would have set it.
    static Environment processEnvironment();

    // $HOME, when absolute.
    static std::optional<std::filesystem::path> home(const Environment& environment);
    // $XDG_CONFIG_HOME, else ~/.config.
    static std::optional<std::filesystem::path> configHome(const Environment& environment);
    // $XDG_STATE_HOME, else ~/.local/state: state that outlives a run but is no setting.
    static std::optional<std::filesystem::path> stateHome(const Environment& environment);
    // $XDG_DATA_HOME (else ~/.local/share), then each of $XDG_DATA_DIRS (else /usr/local/share
    // and /usr/share), most important first.
    static std::vector<std::filesystem::path> dataDirectories(const Environment& environment);
    // $XDG_RUNTIME_DIR; it has no fallback of its own.
    static std::optional<std::filesystem::path> runtimeDirectory(const Environment& environment);
};

} // namespace sashwright
