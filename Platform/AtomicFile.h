#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sashwright {

// Replacing a file so that a reader (or a crash) sees either the old bytes or the new ones,
// never a mixture: the bytes go to a temporary file in the same directory, are flushed to
// the disk, and the temporary file is then renamed over the target. The new file is private
// to the user (mode 0600).
class AtomicFile {
public:
    // Called after the temporary file is complete and before it is renamed; returning an
    // error abandons the write. Lets tests interrupt a write at its most delicate moment.
    using BeforeRename = std::function<std::optional<std::string>(const std::filesystem::path& temporary)>;

    // Nothing on success; otherwise the reason, with the target untouched and no temporary
    // file left behind.
    static std::optional<std::string> write(const std::filesystem::path& target, std::string_view bytes,
                                           const BeforeRename& beforeRename = {});
};

} // namespace sashwright
