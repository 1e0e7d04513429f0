/*
 * Reads a desktop entry file line by line, keeping trimmed key=value pairs only from the "[Desktop
 * Entry]" group and skipping blank lines, comments and every other group.
 */
#include "Platform/DesktopEntry.h"

#include <fstream>
#include <system_error>

namespace sashwright {

namespace {

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

} // namespace

std::optional<std::map<std::string, std::string>> readDesktopEntry(const std::filesystem::path& path) {
    // Desktop entries are small; anything larger is not one.
    constexpr std::uintmax_t largest = 256 * 1024;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A missing file, a directory or one over 256 KiB is refused before it is opened.
    if (error || size > largest) {
        return std::nullopt;
    }
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    std::map<std::string, std::string> keys;
    std::string line;
    bool inMainGroup = false;
    while (std::getline(file, line)) {
        // Trimming '\r' as well lets files with CRLF line endings parse.
        line = trimmed(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Each group header switches collection on or off, so a second "[Desktop Entry]" group
            // adds keys again.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (inMainGroup && equals != std::string::npos) {
            // emplace keeps the first value of a repeated key, lines without '=' are ignored, and
            // an empty value is stored.
            keys.emplace(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
        }
    }
    return keys;
}

} // namespace sashwright
