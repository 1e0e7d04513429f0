#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace sashwright {

// The keys of a freedesktop desktop entry's main group ("[Desktop Entry]"), values as written
// (surrounding blanks trimmed, escapes left alone); the first of a repeated key wins. Nothing
// when the file cannot be read or is too large to be an entry.
std::optional<std::map<std::string, std::string>> readDesktopEntry(const std::filesystem::path& path);

} // namespace sashwright
