/*
 * Resolves the per-user base directories through an environment lookup that callers pass in, so
 * tests can supply their own. Each accessor reads its variable through `absolute`, which treats
 * unset, empty and relative values alike as missing, and then falls back to a path under the home
 * directory. Only `processEnvironment` touches the real environment. For HOME alone it falls back
 * to the account's password-database entry.
 */
#include "Platforms/Linux/XdgPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string_view>

namespace sashwright {

namespace {

// Gives the value only when it is set, non-empty and absolute. For example "config" or "~/x" give
// nullopt, because `~` is not expanded.
std::optional<std::filesystem::path> absolute(const XdgPaths::Environment& environment, const char* name) {
    auto value = environment(name);
    if (!value || value->empty() || !std::filesystem::path(*value).is_absolute()) {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

std::optional<std::string> accountHome() {
    // sysconf may answer -1 when there is no fixed limit, and then a 16384-byte buffer is used. If
    // getpwuid_r cannot fit the entry it returns nonzero, and that ends here in nullopt.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

} // namespace

XdgPaths::Environment XdgPaths::processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            // Only HOME has a fallback. An account home that is relative is still rejected later
            // by `absolute`.
            return std::string_view(name) == "HOME" ? accountHome() : std::nullopt;
        }
        return std::string(value);
    };
}

std::optional<std::filesystem::path> XdgPaths::home(const Environment& environment) {
    return absolute(environment, "HOME");
}

std::optional<std::filesystem::path> XdgPaths::configHome(const Environment& environment) {
    if (auto config = absolute(environment, "XDG_CONFIG_HOME")) {
        return config;
    }
    // A relative XDG_CONFIG_HOME is ignored and this fallback used; e.g. HOME=/home/u gives
    // /home/u/.config.
    if (auto home = XdgPaths::home(environment)) {
        return *home / ".config";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> XdgPaths::stateHome(const Environment& environment) {
    if (auto state = absolute(environment, "XDG_STATE_HOME")) {
        return state;
    }
    if (auto home = XdgPaths::home(environment)) {
        return *home / ".local" / "state";
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> XdgPaths::dataDirectories(const Environment& environment) {
    std::vector<std::filesystem::path> directories;
    // The user directory is pushed first so it takes precedence. With neither XDG_DATA_HOME nor
    // HOME, the list starts with the system directories.
    if (auto data = absolute(environment, "XDG_DATA_HOME")) {
        directories.push_back(*data);
    } else if (auto home = XdgPaths::home(environment)) {
        directories.push_back(*home / ".local" / "share");
    }
    auto list = environment("XDG_DATA_DIRS");
    // A set XDG_DATA_DIRS replaces both defaults. For example "/opt/share::rel:/usr/share" yields
    // /opt/share and /usr/share, with the empty and relative entries dropped.
    std::istringstream entries(list && !list->empty() ? *list : "/usr/local/share:/usr/share");
    std::string directory;
    while (std::getline(entries, directory, ':')) {
        // Relative entries are invalid and ignored.
        if (!directory.empty() && directory.front() == '/') {
            directories.emplace_back(directory);
        }
    }
    return directories;
}

std::optional<std::filesystem::path> XdgPaths::runtimeDirectory(const Environment& environment) {
    return absolute(environment, "XDG_RUNTIME_DIR");
}

} // namespace sashwright
