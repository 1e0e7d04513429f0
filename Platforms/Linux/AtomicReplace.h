#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sashwright {

// Replaces a file so that a reader, or a crash, sees either the old bytes or the new ones and
// never a mixture: the bytes go to a temporary file in the same directory, are flushed to the
// disk, and the temporary file is renamed over the target. The new file is private to the user
// (mode 0600).
struct AtomicReplace {
    // Nothing on success; otherwise the reason, with the target untouched and no temporary
    // file left behind.
    static std::optional<std::string> write(const std::filesystem::path& target, std::string_view bytes);
};

} // namespace sashwright
