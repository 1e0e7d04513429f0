#include "Platforms/Linux/XdgPaths.h"

#include <cstdlib>

namespace sashwright {

namespace {

std::optional<std::filesystem::path> absolute(const XdgPaths::Environment& environment, const char* name) {
    auto value = environment(name);
    if (!value || value->empty() || !std::filesystem::path(*value).is_absolute()) {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

} // namespace

XdgPaths::Environment XdgPaths::processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            return std::nullopt;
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
    if (auto home = XdgPaths::home(environment)) {
        return *home / ".config";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> XdgPaths::runtimeDirectory(const Environment& environment) {
    return absolute(environment, "XDG_RUNTIME_DIR");
}

} // namespace sashwright
